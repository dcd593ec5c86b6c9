#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// Why a port operation failed; each value asks the user for a different remedy.
enum class SerialError { None, NotFound, PermissionDenied, Busy, Unplugged, TimedOut, Io, NotOpen };

// The time the link's reader waits for the first byte of a read; the caller passes it to Read.
inline constexpr std::chrono::milliseconds kReadTimeout{50};
// A write has this long in total to hand over its bytes and see them leave the driver.
inline constexpr std::chrono::milliseconds kWriteTimeout{1000};

// One serial port to the unit: 115200 baud, 8 data bits, no parity, one stop bit, no flow control,
// opened exclusively. Open and Close must not run while another thread is inside Read or Write;
// one thread may read while another writes.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    // name: as listed ("ttyACM0" -> <dev dir>/ttyACM0) or a device path ("/dev/pts/5").
    virtual SerialError Open(const std::string& name) = 0;
    virtual void Close() = 0;  // harmless when closed
    virtual bool IsOpen() const = 0;
    // Waits up to `timeout` for the first byte, then returns what is there (at most `size`).
    // >0 bytes read, 0 on time-out, -1 on error (see LastError()).
    virtual int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) = 0;
    // Writes all bytes and waits until they left the driver, within the 1000 ms total limit.
    virtual bool Write(const std::uint8_t* data, int size) = 0;
    // Discards unsent output; only after a failed write (a no-op after a complete one).
    virtual void PurgeTransmit() = 0;
    virtual void ClearError() = 0;  // forgets LastError(); the driver keeps no error state
    virtual SerialError LastError() const = 0;
};

// The platform's backend (serial_port_posix.cpp, serial_port_win32.cpp).
std::unique_ptr<SerialPort> CreateSerialPort();
// Where the platform finds a port: on POSIX "ttyACM0" -> "$VEK_DEV_DIR or /dev" + "/ttyACM0" and a
// name with '/' as it is; on Windows "COM7" -> "\\.\COM7".
std::string SerialDevicePath(const std::string& name);
// Short English text for logs and the command line.
const char* DescribeSerialError(SerialError);
// What the user can do about the error on this platform, naming the port as given ("COM7",
// "ttyACM0"); empty when there is nothing to suggest. Implemented by the platform's backend.
std::string SerialErrorHint(SerialError error, const std::string& portName);
// The number a port name ends in ("ttyACM7" and "COM7" -> 7), -1 if none.
int PortNumberOf(const std::string& name);
