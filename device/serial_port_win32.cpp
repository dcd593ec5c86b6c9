#include "device/serial_port_win32.h"

#include <timeapi.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

#include "device/wide_text_win32.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDevicePrefix[] = "\\\\.\\";
// The driver's queues the link asks for; a driver may treat them as a recommendation.
constexpr DWORD kInputQueueBytes = 4096;
constexpr DWORD kOutputQueueBytes = 8192;
// With the interval at MAXDWORD and both total values 0, a read returns at once with what is
// queued, even with nothing: no read ever waits, so none can hold up a write on the handle.
constexpr DWORD kReadReturnsAtOnce = MAXDWORD;
// How often a wait for input looks at the driver's input queue.
constexpr DWORD kInputLookIntervalMs = 1;
// The unit answers every request and frame, mostly within a millisecond. For this long after a
// write the wait looks at the queue again as soon as the processor is free instead of sleeping a
// millisecond, so that the reply is taken as soon as it is there.
constexpr std::chrono::microseconds kReplyWatch{2000};
// How often a write looks at the driver's output queue while waiting for it to empty; at 115200
// baud about 23 bytes leave in this time.
constexpr std::chrono::milliseconds kDrainPollInterval{2};
// The link's pauses are 10 and 20 ms and the reader looks at the input every millisecond. With the
// system's default timer period of 15.6 ms each would take up to 16 ms longer, so the period is
// 1 ms while a port is open.
constexpr UINT kTimerPeriodMs = 1;

DWORD ToMilliseconds(std::chrono::milliseconds duration)
{
    // MAXDWORD as a total constant means something else to some drivers; a day is long enough.
    constexpr long long kLongest = 24LL * 60 * 60 * 1000;
    return static_cast<DWORD>(std::clamp<long long>(duration.count(), 1, kLongest));
}

// A name the COM port drivers do not know, or one that leads to no serial port.
bool MeansNoSuchPort(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

// Access denied on a COM port usually means that another program holds it: the port drivers open
// a port exclusively and refuse every further open with ERROR_ACCESS_DENIED, whatever access it
// asks for. A port whose security denies us reading and writing still opens when no data access
// is asked for. So: open once more without data access; refused again means held, granted means
// we lack the permission.
bool HeldByAnotherProgram(const std::wstring& path)
{
    const HANDLE probe =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return true;
    }
    ::CloseHandle(probe);
    return false;
}

SerialError ClassifyOpenError(DWORD error, const std::wstring& path)
{
    if (MeansNoSuchPort(error)) {
        return SerialError::NotFound;
    }
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return HeldByAnotherProgram(path) ? SerialError::Busy : SerialError::PermissionDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return SerialError::Busy;
    case ERROR_PRIVILEGE_NOT_HELD:
        return SerialError::PermissionDenied;
    default:
        return SerialError::Io;
    }
}

// Errors of ReadFile, WriteFile and ClearCommError on an open port. A USB port whose device was
// pulled answers with one of several codes depending on its driver (wine: ERROR_NOT_READY, from
// the pty's EIO). Access was granted at open, so a denial now also means the device went away.
SerialError ClassifyIoError(DWORD error)
{
    switch (error) {
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_ACCESS_DENIED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BROKEN_PIPE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return SerialError::Unplugged;
    case ERROR_INVALID_HANDLE:
        return SerialError::NotOpen;
    case ERROR_SEM_TIMEOUT:
    case ERROR_COUNTER_TIMEOUT:
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
        return SerialError::TimedOut;
    default:
        return SerialError::Io;
    }
}

// 115200 8N1, binary, no flow control of any kind, no character replacement, DTR and RTS off and
// left alone by the driver.
void SetLine(DCB& dcb)
{
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
}

COMMTIMEOUTS LinkTimeouts()
{
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kReadReturnsAtOnce;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = ToMilliseconds(kWriteTimeout);
    return timeouts;
}

// Windows 11 ignores the timer period a process asked for while none of its windows is visible,
// which would stretch every pause of a run whose window is minimised. The process asks to keep it.
// SetProcessInformation is looked up at run time: Windows 7 lacks it, and Windows 10 refuses this
// flag, which is then harmless.
void KeepTimerPeriodWhileHidden()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
        const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        const auto setInformation = kernel == nullptr
            ? nullptr
            : reinterpret_cast<SetProcessInformationFn>(
                  reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessInformation")));
        if (setInformation == nullptr) {
            return;
        }
        PROCESS_POWER_THROTTLING_STATE state{};
        state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
        state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
        state.StateMask = 0;  // controlled and off: the period asked for is honoured
        (void)setInformation(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
    });
}

}  // namespace

std::string ComPortName(const std::string& name)
{
    std::string rest = name;
    if (rest.starts_with(kDevicePrefix)) {
        rest.erase(0, sizeof kDevicePrefix - 1);
    }
    if (rest.size() < 4) {
        return {};
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(rest[i])) != "COM"[i]) {
            return {};
        }
    }
    const std::string digits = rest.substr(3);
    if (digits.size() > 4 || digits.front() == '0' || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return {};
    }
    return "COM" + digits;
}

std::string SerialDevicePath(const std::string& name)
{
    if (name.empty() || name.starts_with(kDevicePrefix)) {
        return name;
    }
    return kDevicePrefix + name;
}

std::unique_ptr<SerialPort> CreateSerialPort()
{
    return std::make_unique<WinSerialPort>();
}

std::string SerialErrorHint(SerialError error, const std::string& portName)
{
    switch (error) {
    case SerialError::NotFound:
        return "check that the unit is plugged in and that " + portName +
            " is its port: Device Manager shows it under Ports (COM & LPT), 'vekutil ports' lists the unit's ports";
    case SerialError::PermissionDenied:
        return "Windows refused this user access to " + portName +
            ": ask the administrator to allow it, or run the program as that user";
    case SerialError::Busy:
        return "close the other program that uses " + portName + " (a terminal program or another VekUtility)";
    case SerialError::Unplugged:
        return "the unit went away from " + portName + ": plug it in again and retry";
    case SerialError::None:
    case SerialError::TimedOut:
    case SerialError::Io:
    case SerialError::NotOpen:
        break;
    }
    return {};
}

WinSerialPort::~WinSerialPort()
{
    Close();
}

SerialError WinSerialPort::Fail(SerialError error)
{
    return m_lastError.Record(error);
}

SerialError WinSerialPort::Open(const std::string& name)
{
    Close();
    m_lastError.Reset();
    const std::string port = ComPortName(name);
    if (port.empty()) {
        return Fail(SerialError::NotFound);
    }
    const HANDLE lock = ::CreateEventW(nullptr, TRUE, FALSE, Widen("Local\\VekUtility.serial." + port).c_str());
    if (lock == nullptr) {
        return Fail(SerialError::Io);
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(lock);
        return Fail(SerialError::Busy);
    }
    const std::wstring path = Widen(SerialDevicePath(port));
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(lock);
        return Fail(ClassifyOpenError(error, path));
    }
    const auto abandon = [&](SerialError error) {
        ::CloseHandle(handle);
        ::CloseHandle(lock);
        return Fail(error);
    };
    // A COM name can lead elsewhere (wine maps it to any Unix file); only a character device whose
    // driver keeps line settings is a serial port.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &dcb)) {
        return abandon(SerialError::NotFound);
    }
    SetLine(dcb);
    if (!::SetCommState(handle, &dcb)) {
        return abandon(ClassifyIoError(::GetLastError()));
    }
    // Only a recommendation to the driver; some virtual COM port drivers refuse it and work all
    // the same.
    (void)::SetupComm(handle, kInputQueueBytes, kOutputQueueBytes);
    COMMTIMEOUTS timeouts = LinkTimeouts();
    if (!::SetCommTimeouts(handle, &timeouts)) {
        return abandon(ClassifyIoError(::GetLastError()));
    }
    // Output left over from an earlier session must not reach the unit; the input is kept.
    (void)::PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
    m_bWriteIncomplete.store(false);
    m_lastWriteEnd.store(Clock::time_point{});
    m_lock = lock;
    KeepTimerPeriodWhileHidden();
    m_timerPeriodRaised = ::timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
    m_handle.store(handle);
    return SerialError::None;
}

void WinSerialPort::Close()
{
    const HANDLE handle = m_handle.exchange(INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    // Closing waits for the driver to send what it still holds; after a failed write that output
    // is dropped instead.
    if (m_bWriteIncomplete.exchange(false)) {
        (void)::PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
    }
    ::CloseHandle(handle);
    if (m_lock != nullptr) {
        ::CloseHandle(m_lock);
        m_lock = nullptr;
    }
    if (m_timerPeriodRaised) {
        ::timeEndPeriod(kTimerPeriodMs);
        m_timerPeriodRaised = false;
    }
}

bool WinSerialPort::IsOpen() const
{
    return m_handle.load() != INVALID_HANDLE_VALUE;
}

// ClearCommError also tells a port whose device went away: it fails at once (under wine too, where
// a read on a hung-up line would only wait).
bool WinSerialPort::QueuedInput(HANDLE handle, DWORD* queued)
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle, &errors, &status)) {
        Fail(ClassifyIoError(::GetLastError()));
        return false;
    }
    *queued = status.cbInQue;
    return true;
}

// Reads `count` bytes that are already queued, which returns at once.
int WinSerialPort::ReadQueued(HANDLE handle, std::uint8_t* buffer, DWORD count)
{
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, count, &got, nullptr)) {
        Fail(ClassifyIoError(::GetLastError()));
        return -1;
    }
    return static_cast<int>(got);
}

bool WinSerialPort::WaitForInput(std::chrono::milliseconds timeout)
{
    const HANDLE handle = m_handle.load();
    if (handle == INVALID_HANDLE_VALUE) {
        return true;  // Read reports the closed port
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        DWORD queued = 0;
        if (!QueuedInput(handle, &queued) || queued > 0) {
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        if (now - m_lastWriteEnd.load() < kReplyWatch) {
            (void)::SwitchToThread();  // a reply is due: look again as soon as possible
        } else {
            ::Sleep(kInputLookIntervalMs);
        }
    }
}

int WinSerialPort::Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout)
{
    const HANDLE handle = m_handle.load();
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(SerialError::NotOpen);
        return -1;
    }
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    if (!WaitForInput(timeout)) {
        return 0;
    }
    DWORD queued = 0;
    if (!QueuedInput(handle, &queued)) {
        return -1;
    }
    return queued == 0 ? 0 : ReadQueued(handle, buffer, std::min<DWORD>(queued, static_cast<DWORD>(size)));
}

bool WinSerialPort::Write(const std::uint8_t* data, int size)
{
    const HANDLE handle = m_handle.load();
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(SerialError::NotOpen);
        return false;
    }
    if (size < 0 || (size > 0 && data == nullptr)) {
        Fail(SerialError::Io);
        return false;
    }
    const Clock::time_point deadline = Clock::now() + kWriteTimeout;
    m_bWriteIncomplete.store(true);
    if (size > 0) {
        // The port's write time-out (kWriteTimeout in total) ends a write the driver cannot take;
        // the write then succeeds with fewer bytes written.
        DWORD put = 0;
        if (!::WriteFile(handle, data, static_cast<DWORD>(size), &put, nullptr)) {
            Fail(ClassifyIoError(::GetLastError()));
            return false;
        }
        if (put < static_cast<DWORD>(size)) {
            Fail(SerialError::TimedOut);
            return false;
        }
    }
    if (!WaitUntilSent(handle, deadline)) {
        return false;
    }
    m_lastWriteEnd.store(Clock::now());
    m_bWriteIncomplete.store(false);
    return true;
}

// A driver that buffers writes reports the bytes it still holds as its output queue. FlushFileBuffers
// would wait for the same without any time-out (and under wine returns at once).
bool WinSerialPort::WaitUntilSent(HANDLE handle, Clock::time_point deadline)
{
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(handle, &errors, &status)) {
            Fail(ClassifyIoError(::GetLastError()));
            return false;
        }
        if (status.cbOutQue == 0) {
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            Fail(SerialError::TimedOut);
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kDrainPollInterval, deadline - now));
    }
}

void WinSerialPort::PurgeTransmit()
{
    const HANDLE handle = m_handle.load();
    if (handle != INVALID_HANDLE_VALUE && m_bWriteIncomplete.exchange(false)) {
        (void)::PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
    }
}

void WinSerialPort::ClearError()
{
    const HANDLE handle = m_handle.load();
    if (handle != INVALID_HANDLE_VALUE) {
        DWORD errors = 0;
        COMSTAT status{};
        (void)::ClearCommError(handle, &errors, &status);
    }
    m_lastError.ForgetPassing();
}

SerialError WinSerialPort::LastError() const
{
    return m_lastError.Last();
}
