#pragma once
#include <atomic>
#include <string>

#include <windows.h>

#include "device/serial_error_record.h"
#include "device/serial_port.h"

// The serial port on Windows: the unit's COM port ("COM7" opens "\\.\COM7"), opened for reading
// and writing without sharing.
//
// Windows serialises the I/O of a synchronous handle: while the reader thread sat in a ReadFile
// waiting for the unit, a write from the worker would wait, up to the read's whole time-out for
// every frame. So no call on the handle ever waits for the unit: the read time-outs make ReadFile
// return at once with what is queued, and the reader waits by looking at the driver's input queue
// (ClearCommError) every millisecond, and right after a write, when a reply is due, as often as
// the processor allows. A write still waits for the driver to take its bytes; the reader's looks
// wait behind it, which costs nothing, since the unit answers only once it has the whole frame.
//
// Why not overlapped I/O or WaitCommEvent, which would also keep the handle free: under wine,
// where the tests run, an overlapped read posted before the data arrives ignores its time-out and
// completes late, a pending WaitCommEvent ends by itself after tens of milliseconds while holding
// up the other I/O on the handle, and overlapped writes complete through wine's server several
// milliseconds late. Looking at the queue of a synchronous handle behaves the same on both, and
// costs a cheap ioctl per look. It needs the system's timer period at 1 ms, which Open asks for
// (and tells Windows 11 to keep while the window is hidden).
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
    // Looks at the input queue; no call on the handle waits meanwhile.
    bool WaitForInput(std::chrono::milliseconds timeout) override;
    // The same wait, then a read of what is queued, which returns at once.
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
    // Records `error` unless the device was already found gone, which later errors do not hide.
    SerialError Fail(SerialError error);
    bool QueuedInput(HANDLE handle, DWORD* queued);
    int ReadQueued(HANDLE handle, std::uint8_t* buffer, DWORD count);
    bool WaitUntilSent(HANDLE handle, std::chrono::steady_clock::time_point deadline);

    // The reader thread reads while a worker writes, so what both touch is atomic.
    std::atomic<HANDLE> m_handle{INVALID_HANDLE_VALUE};
    SerialErrorRecord m_lastError;
    // Set while a write has not been seen taken by the driver; only then is there output to purge.
    std::atomic<bool> m_bWriteIncomplete{false};
    // When the last write was complete: the unit's reply follows soon after.
    std::atomic<std::chrono::steady_clock::time_point> m_lastWriteEnd{};
    // The named object that marks the port as held by this program; touched by Open and Close only.
    HANDLE m_lock = nullptr;
    // Whether Open raised the system's timer resolution, which Close gives back; Open and Close only.
    bool m_timerPeriodRaised = false;
};

// The canonical name of a COM port ("com7", "\\.\COM7" -> "COM7"), empty when `name` is none.
std::string ComPortName(const std::string& name);
