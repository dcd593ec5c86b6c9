#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// Why a port operation failed; each value asks the user for a different remedy.
enum class SerialError { None, NotFound, PermissionDenied, Busy, Unplugged, TimedOut, Io, NotOpen };

// How long the link's reader waits for input in one go; the caller passes it to WaitForInput.
inline constexpr std::chrono::milliseconds kReadTimeout{50};
// A write has this long in total to hand over its bytes and see them leave the driver.
inline constexpr std::chrono::milliseconds kWriteTimeout{1000};

// One serial port to the unit: 115200 baud, 8 data bits, no parity, one stop bit, no flow control,
// opened exclusively. Open and Close must not run while another thread is inside WaitForInput,
// Read or Write; one thread may wait and read while another writes.
//
// A read that waits may hold the port: on Windows the I/O of a synchronous handle is serialised,
// so a write from another thread would wait until that read returned, up to its whole time-out
// for every frame of a transfer. Waiting for input is therefore WaitForInput's job, which holds
// nothing on any backend, and the link's reader calls Read only with a zero time-out, for what is
// already queued. bench/serialising_port.h measures the link through a port whose Read holds the
// port for its whole wait.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    // name: as listed ("ttyACM0" -> <dev dir>/ttyACM0) or a device path ("/dev/pts/5").
    virtual SerialError Open(const std::string& name) = 0;
    virtual void Close() = 0;  // harmless when closed
    virtual bool IsOpen() const = 0;
    // Waits up to `timeout` until input is queued, without taking any of it and without keeping a
    // Write on another thread waiting (longer than a look at the driver's queue). True when a Read
    // would return at once: bytes are queued, or the port failed (Read then reports why). False
    // when the time-out passed, or a little earlier.
    virtual bool WaitForInput(std::chrono::milliseconds timeout) = 0;
    // Returns what is queued, at most `size` bytes; with nothing queued it waits up to `timeout`
    // for the first byte and may hold the port meanwhile (see above).
    // >0 bytes read, 0 on time-out, -1 on error (see LastError()).
    virtual int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) = 0;
    // Writes all bytes and waits until they left the driver, within the 1000 ms total limit.
    virtual bool Write(const std::uint8_t* data, int size) = 0;
    // Discards unsent output; only after a failed write (a no-op after a complete one).
    virtual void PurgeTransmit() = 0;
    // Resets the driver's error state and forgets a passing error (a time-out, an I/O error). A
    // port whose device went away stays Unplugged until it is opened again: that handle never works
    // again, and the run that failed on it can still tell that the unit was unplugged.
    virtual void ClearError() = 0;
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
