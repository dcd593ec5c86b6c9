#pragma once
#include <atomic>
#include <string>

#include <windows.h>

#include "device/serial_port.h"

// The serial port on Windows: the unit's COM port ("COM7" opens "\\.\COM7"), opened for reading
// and writing without sharing, for overlapped I/O.
//
// Windows serialises the I/O of a synchronous handle: a write from the worker would wait while the
// reader thread sat in a ReadFile waiting for the unit, up to the read's whole time-out for every
// frame. So the handle is overlapped, and no read is ever left pending: the reader looks at the
// driver's input queue (ClearCommError) every millisecond and reads only bytes already queued,
// which completes at once. The obvious alternatives fail under wine, where the tests run: an
// overlapped read posted before the data arrives ignores its time-out and completes late, and a
// pending WaitCommEvent ends by itself after tens of milliseconds while holding up other I/O on
// the handle for as long. Looking at the queue is a cheap ioctl and behaves the same on both.
// It needs the system's timer period at 1 ms, which Open asks for (and tells Windows 11 to keep
// while the window is hidden).
//
// Exclusive use: the COM port drivers refuse a second open while a program holds the port; wine
// does not, so a named object per port ("Local\VekUtility.serial.COM7") keeps a second open of
// this program out on both.
class WinSerialPort final : public SerialPort {
public:
    WinSerialPort() = default;
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;
    ~WinSerialPort() override;

    // name: "COM7" or "\\.\COM7"; anything else is no COM port (NotFound).
    SerialError Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override;
    // Looks at the input queue every millisecond; nothing is pending on the handle meanwhile.
    bool WaitForInput(std::chrono::milliseconds timeout) override;
    // The same wait, then a read of what is queued; it never holds the port either.
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) override;
    bool Write(const std::uint8_t* data, int size) override;
    // Does nothing after a complete write: the driver already took those bytes.
    void PurgeTransmit() override;
    // Resets the driver's error flags (ClearCommError) and forgets a passing error; Unplugged stays
    // until the next Open.
    void ClearError() override;
    SerialError LastError() const override;

    // The open port's handle (INVALID_HANDLE_VALUE when closed), for tests that look at the
    // settings the driver holds.
    HANDLE NativeHandle() const { return m_handle.load(); }

private:
    // One overlapped operation of one direction: its event and its record, which must outlive the
    // operation, hence members.
    struct Operation {
        OVERLAPPED overlapped{};
        HANDLE done = nullptr;  // manual-reset event
        // The driver did not end it even when cancelled: the record is still the driver's.
        bool stuck = false;
    };

    // Records `error` unless the device was already found gone, which later errors do not hide.
    SerialError Fail(SerialError error);
    bool QueuedInput(HANDLE handle, DWORD* queued);
    int ReadQueued(HANDLE handle, std::uint8_t* buffer, DWORD count);
    // Whether the direction's record is free for the next operation.
    bool Ready(Operation& op);
    // Waits for the operation begun with `started` (the ReadFile or WriteFile result) and gives the
    // bytes it moved, cancelling it when it has not ended by `deadline`.
    bool Finish(HANDLE handle, Operation& op, BOOL started, std::chrono::steady_clock::time_point deadline,
                DWORD* moved);
    bool WaitUntilSent(HANDLE handle, std::chrono::steady_clock::time_point deadline);
    void CloseEvents();

    // The reader thread reads while a worker writes, so what both touch is atomic; each operation
    // record belongs to one of them.
    std::atomic<HANDLE> m_handle{INVALID_HANDLE_VALUE};
    std::atomic<SerialError> m_lastError{SerialError::None};
    // Set while a write has not been seen taken by the driver; only then is there output to purge.
    std::atomic<bool> m_bWriteIncomplete{false};
    Operation m_read;  // the reader's
    Operation m_write;  // the writer's
    // Reads land here first: a read the driver completed after its wait gave up must not write
    // into a caller's buffer that is gone by then.
    std::uint8_t m_readBuffer[4096] = {};
    // The named object that marks the port as held by this program; touched by Open and Close only.
    HANDLE m_lock = nullptr;
    // Whether Open raised the system's timer resolution, which Close gives back; Open and Close only.
    bool m_timerPeriodRaised = false;
};

// The canonical name of a COM port ("com7", "\\.\COM7" -> "COM7"), empty when `name` is none.
std::string ComPortName(const std::string& name);
