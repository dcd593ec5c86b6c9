#include "device/serial_port_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often a write looks at the driver's output queue while waiting for it to empty; at 115200
// baud about 23 bytes leave in this time.
constexpr std::chrono::milliseconds kDrainPollInterval{2};

SerialError ClassifyOpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case EISDIR:
    case ENOTTY:  // exists, but is no terminal device
        return SerialError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return SerialError::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:  // another process holds the lock
        return SerialError::Busy;
    case EIO:
        return SerialError::Unplugged;
    default:
        return SerialError::Io;
    }
}

SerialError ClassifyIoError(int error)
{
    switch (error) {
    case EIO:  // a pty whose other side closed, a USB port being removed
    case ENXIO:
    case ENODEV:
    case EPIPE:
        return SerialError::Unplugged;
    case EBADF:
        return SerialError::NotOpen;
    default:
        return SerialError::Io;
    }
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Raw 8N1 at 115200 baud: no echo, no line editing, no character translation, no flow control.
// CLOCAL keeps modem lines from blocking I/O; HUPCL cleared keeps close from dropping the lines.
// VMIN 1 makes a read with nothing to deliver fail with EAGAIN, so a read of 0 bytes can only mean
// a hung-up line.
bool ConfigureLine(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return false;
    }
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                                          IXON | IXOFF | IXANY);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0) {
        return false;
    }
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// The unit is driven with DTR and RTS off. A pty has no modem lines, so failure is ignored.
void DropModemLines(int fd)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIC, &lines);
}

}  // namespace

std::string SerialDevicePath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos) {
        return name;
    }
    // Tests and demos point listed names at a folder of links to pseudo-terminals.
    const char* dir = std::getenv("VEK_DEV_DIR");
    std::string path = (dir != nullptr && *dir != '\0') ? dir : "/dev";
    if (path.back() != '/') {
        path += '/';
    }
    return path + name;
}

std::unique_ptr<SerialPort> CreateSerialPort()
{
    return std::make_unique<PosixSerialPort>();
}

std::string SerialErrorHint(SerialError error, const std::string& portName)
{
    switch (error) {
    case SerialError::NotFound:
        return "check that the unit is plugged in and that " + portName +
            " is its port ('vekutil ports' lists the unit's ports)";
    case SerialError::PermissionDenied:
        return "no access to " + portName +
            ": install the udev rule packaging/60-vek-unit.rules, or join the dialout group: "
            "sudo usermod -aG dialout $USER (then log in again)";
    case SerialError::Busy:
        return "another program holds " + portName +
            ": close the terminal program that uses it; ModemManager probing the unit also holds it "
            "(the udev rule packaging/60-vek-unit.rules keeps it away)";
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

PosixSerialPort::~PosixSerialPort()
{
    Close();
}

SerialError PosixSerialPort::Fail(SerialError error)
{
    return m_lastError.Record(error);
}

SerialError PosixSerialPort::Open(const std::string& name)
{
    Close();
    m_lastError.Reset();
    const std::string path = SerialDevicePath(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Fail(ClassifyOpenError(errno));
    }
    // Exclusive use: the lock keeps out programs that honour it (also under root, which TIOCEXCL
    // does not stop); TIOCEXCL keeps out every other open of the terminal.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(ClassifyOpenError(error));
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(ClassifyOpenError(error));
    }
    if (!ConfigureLine(fd)) {
        const int error = errno;
        (void)::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return Fail(ClassifyOpenError(error));
    }
    DropModemLines(fd);
    // Output left over from an earlier session must not reach the unit; the input is kept.
    (void)::tcflush(fd, TCOFLUSH);
    m_bWriteIncomplete.store(false);
    m_lastError.Reset();
    m_fd.store(fd);
    return SerialError::None;
}

void PosixSerialPort::Close()
{
    const int fd = m_fd.exchange(-1);
    if (fd < 0) {
        return;
    }
    // Closing a port with output still queued waits for the driver to drain it, up to 30 s on a
    // USB port; after a failed write that output is dropped instead.
    if (m_bWriteIncomplete.exchange(false)) {
        (void)::tcflush(fd, TCOFLUSH);
    }
    // A pty keeps the exclusive flag after close, which would lock out the next open.
    (void)::ioctl(fd, TIOCNXCL);
    ::close(fd);  // also releases the lock
}

bool PosixSerialPort::IsOpen() const
{
    return m_fd.load() >= 0;
}

// poll() holds nothing: a write on another thread goes ahead while it waits.
bool PosixSerialPort::WaitForInput(std::chrono::milliseconds timeout)
{
    const int fd = m_fd.load();
    if (fd < 0) {
        return true;  // Read reports the closed port
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Input, a hang-up or an error: Read delivers the bytes first, then reports the failure.
        return ready != 0;
    }
}

int PosixSerialPort::Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout)
{
    const int fd = m_fd.load();
    if (fd < 0) {
        Fail(SerialError::NotOpen);
        return -1;
    }
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, RemainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(ClassifyIoError(errno));
            return -1;
        }
        if (ready == 0) {
            return 0;
        }
        if ((pfd.revents & POLLNVAL) != 0) {
            Fail(SerialError::NotOpen);
            return -1;
        }
        // Data still buffered is delivered before a hang-up is reported.
        const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(size));
        if (got > 0) {
            return static_cast<int>(got);
        }
        if (got == 0) {  // end of file: the line was hung up
            Fail(SerialError::Unplugged);
            return -1;
        }
        const int error = errno;
        if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
            if ((pfd.revents & (POLLHUP | POLLERR)) != 0) {
                Fail(SerialError::Unplugged);
                return -1;
            }
            continue;
        }
        Fail(ClassifyIoError(error));
        return -1;
    }
}

bool PosixSerialPort::Write(const std::uint8_t* data, int size)
{
    const int fd = m_fd.load();
    if (fd < 0) {
        Fail(SerialError::NotOpen);
        return false;
    }
    if (size < 0 || (size > 0 && data == nullptr)) {
        Fail(SerialError::Io);
        return false;
    }
    const Clock::time_point deadline = Clock::now() + kWriteTimeout;
    m_bWriteIncomplete.store(true);
    int done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        if (put > 0) {
            done += static_cast<int>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            Fail(ClassifyIoError(errno));
            return false;
        }
        if (!WaitWritable(fd, deadline)) {
            return false;
        }
    }
    if (!WaitUntilSent(fd, deadline)) {
        return false;
    }
    m_bWriteIncomplete.store(false);
    return true;
}

bool PosixSerialPort::WaitWritable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, RemainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(ClassifyIoError(errno));
            return false;
        }
        if (ready == 0) {
            Fail(SerialError::TimedOut);
            return false;
        }
        if ((pfd.revents & POLLNVAL) != 0) {
            Fail(SerialError::NotOpen);
            return false;
        }
        if ((pfd.revents & (POLLHUP | POLLERR)) != 0) {
            Fail(SerialError::Unplugged);
            return false;
        }
        return true;
    }
}

// write() only copies into the kernel; the bytes are sent when the driver's output queue is empty.
bool PosixSerialPort::WaitUntilSent(int fd, Clock::time_point deadline)
{
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0) {
            Fail(ClassifyIoError(errno));
            return false;
        }
        if (queued == 0) {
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

void PosixSerialPort::PurgeTransmit()
{
    const int fd = m_fd.load();
    if (fd >= 0 && m_bWriteIncomplete.exchange(false)) {
        (void)::tcflush(fd, TCOFLUSH);
    }
}

void PosixSerialPort::ClearError()
{
    // The driver keeps no error state to reset; only a passing error is forgotten.
    m_lastError.ForgetPassing();
}

SerialError PosixSerialPort::LastError() const
{
    return m_lastError.Last();
}
