#pragma once
#include <atomic>

#include "device/serial_error_record.h"
#include "device/serial_port.h"

// The serial port on a POSIX terminal device: a USB CDC-ACM port of the unit, or a pseudo-terminal
// standing in for it in tests and demos. The descriptor is non-blocking; every wait is a poll with
// a deadline on the monotonic clock.
class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort() = default;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;
    ~PosixSerialPort() override;

    SerialError Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override;
    bool WaitForInput(std::chrono::milliseconds timeout) override;
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) override;
    bool Write(const std::uint8_t* data, int size) override;
    // Does nothing after a complete write: the bytes already left the driver, and flushing the
    // output queue of a pty or a USB port would throw away bytes the unit has not read yet.
    void PurgeTransmit() override;
    // Forgets the last error unless the line was hung up (Unplugged), which only Open resets.
    void ClearError() override;
    SerialError LastError() const override;

private:
    // Records `error` unless the line was already found hung up, which later errors do not hide.
    SerialError Fail(SerialError error);
    bool WaitWritable(int fd, std::chrono::steady_clock::time_point deadline);
    bool WaitUntilSent(int fd, std::chrono::steady_clock::time_point deadline);

    // The reader thread reads while a worker writes, so what both touch is atomic.
    std::atomic<int> m_fd{-1};
    SerialErrorRecord m_lastError;
    // Set while a write has not been seen leaving the driver; only then is there output to purge.
    std::atomic<bool> m_bWriteIncomplete{false};
};
