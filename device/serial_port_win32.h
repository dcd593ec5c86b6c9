#pragma once
#include <atomic>
#include <string>

#include <windows.h>

#include "device/serial_port.h"

// The serial port on Windows: the unit's COM port ("COM7" opens "\\.\COM7"), a synchronous handle
// opened for reading and writing without sharing. Synchronous because wine never completes an
// overlapped read that was posted before the data arrived.
//
// Reading: the driver's input queue is looked at first (ClearCommError); queued bytes are taken
// at once. Only an empty queue costs a wait: a 1-byte ReadFile with the time-outs (MAXDWORD,
// MAXDWORD, T), which returns as soon as a byte arrives, then whatever else is queued. Asking for
// more than is queued with those time-outs would wait the whole T under wine.
//
// Windows serialises the I/O of a synchronous handle: a write from the worker waits while the
// reader thread sits in its ReadFile, at most one read time-out (50 ms for the link's reader),
// which the 1000 ms write limit absorbs.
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
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) override;
    bool Write(const std::uint8_t* data, int size) override;
    // Does nothing after a complete write: the driver already took those bytes.
    void PurgeTransmit() override;
    // Resets the driver's error flags (ClearCommError) and forgets LastError().
    void ClearError() override;
    SerialError LastError() const override;

    // The open port's handle (INVALID_HANDLE_VALUE when closed), for tests that look at the
    // settings the driver holds.
    HANDLE NativeHandle() const { return m_handle.load(); }

private:
    SerialError Fail(SerialError error);
    bool QueuedInput(HANDLE handle, DWORD* queued);
    bool ApplyReadTimeout(HANDLE handle, DWORD timeoutMs);
    int ReadQueued(HANDLE handle, std::uint8_t* buffer, DWORD count);
    bool WaitUntilSent(HANDLE handle, std::chrono::steady_clock::time_point deadline);

    // The reader thread reads while a worker writes, so what both touch is atomic.
    std::atomic<HANDLE> m_handle{INVALID_HANDLE_VALUE};
    std::atomic<SerialError> m_lastError{SerialError::None};
    // Set while a write has not been seen taken by the driver; only then is there output to purge.
    std::atomic<bool> m_bWriteIncomplete{false};
    // The read total time-out now set on the port, in ms; changed only by Open and the reader.
    std::atomic<DWORD> m_readTimeoutMs{0};
    // The named object that marks the port as held by this program; touched by Open and Close only.
    HANDLE m_lock = nullptr;
    // Whether Open raised the system's timer resolution, which Close gives back; Open and Close only.
    bool m_timerPeriodRaised = false;
};

// The canonical name of a COM port ("com7", "\\.\COM7" -> "COM7"), empty when `name` is none.
std::string ComPortName(const std::string& name);
