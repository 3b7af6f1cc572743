#include "PosixSerialPort.h"

#include "PortNames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lw {

namespace {

// A device without an optional line feature answers these; they are not failures.
bool Unsupported(int err)
{
    return err == ENOTTY || err == EINVAL;
}

// Whether fd is the terminal that the running hart-sim behind the simulator link `name` serves.
bool ServedThroughLink(const std::string& name, int fd)
{
    std::string pty;
    struct stat opened { };
    struct stat served { };
    return CheckSimulatorLink(name, &pty) == SimulatorLink::Live && ::fstat(fd, &opened) == 0
        && ::stat(pty.c_str(), &served) == 0 && opened.st_rdev == served.st_rdev;
}

// The descriptor, or -1 with errno saying why: ESTALE for a simulator link left by a hart-sim
// that is gone, which is not opened at all (its terminal number may belong to another program
// by now).
int OpenExclusive(const std::string& name)
{
    const SimulatorLink link = CheckSimulatorLink(name);
    if (link == SimulatorLink::Stale) {
        errno = ESTALE;
        return -1;
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The advisory lock keeps out every cooperating program, root included;
    // TIOCEXCL keeps out everyone else but root.
    int error = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    else if (!::isatty(fd))
        error = ENOTTY;
    // The hart-sim may have ended between the check and the open: what was opened must be the
    // terminal a running one still serves.
    else if (link == SimulatorLink::Live && !ServedThroughLink(name, fd))
        error = ESTALE;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool ApplyHartLineSettings(int fd)
{
    termios t {};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL | PARENB | PARODD;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY | IGNBRK | BRKINT);
    t.c_iflag |= INPCK; // a byte with a parity error reads as 0x00 and is counted by the driver
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B1200);
    ::cfsetospeed(&t, B1200);
    if (::tcsetattr(fd, TCSANOW, &t) == 0)
        return true;
    // A pseudo-terminal drops PARENB but keeps PARODD, and then refuses the same request
    // again; clearing the parity bits first lets it through.
    termios plain = t;
    plain.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    if (::tcsetattr(fd, TCSANOW, &plain) != 0)
        return false;
    ::tcsetattr(fd, TCSANOW, &t);
    return true;
}

void SetModemLine(int fd, int line, bool on)
{
    int bits = line;
    ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits); // absent on a pty: nothing to key
}

} // namespace

PosixSerialPort::~PosixSerialPort()
{
    Close();
}

bool PosixSerialPort::Open(const std::string& name, const PortOptions& /*options*/)
{
    if (fd_ >= 0)
        return false;
    openError_.clear();
    const int fd = OpenExclusive(name);
    if (fd < 0) {
        openError_ = errno == ESTALE ? kStaleSimulatorLinkReason : DescribeOpenError(errno);
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0 && !Unsupported(errno)) {
        openError_ = DescribeOpenError(errno);
        ::close(fd);
        return false;
    }
    if (!ApplyHartLineSettings(fd)) {
        openError_ = "the line settings were refused: " + std::string(std::strerror(errno));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    failed_ = false;

    // Kernel RS-485 keying raises RTS exactly while the UART sends, where the driver offers it.
    kernelRts_ = false;
    serial_rs485 rs485 {};
    if (::ioctl(fd_, TIOCGRS485, &rs485) == 0) {
        rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        rs485.flags &= ~static_cast<decltype(rs485.flags)>(SER_RS485_RTS_AFTER_SEND);
        kernelRts_ = ::ioctl(fd_, TIOCSRS485, &rs485) == 0;
    }
    // USB adapters deliver bytes in batches up to their latency timer (16 ms by default),
    // close to the gap time; ask for low latency where the driver allows it.
    serial_struct ss {};
    if (::ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd_, TIOCSSERIAL, &ss);
    }
    haveCounters_ = ::ioctl(fd_, TIOCGICOUNT, &counters_) == 0;

    SetRts(false);
    SetDtr(true);
    ::tcflush(fd_, TCIOFLUSH);
    return true;
}

void PosixSerialPort::Close()
{
    if (fd_ < 0)
        return;
    SetRts(false);
    ::close(fd_); // releases the advisory lock too
    fd_ = -1;
}

void PosixSerialPort::SetRts(bool on)
{
    if (fd_ >= 0)
        SetModemLine(fd_, TIOCM_RTS, on);
}

void PosixSerialPort::SetDtr(bool on)
{
    if (fd_ >= 0)
        SetModemLine(fd_, TIOCM_DTR, on);
}

void PosixSerialPort::PurgeReceive()
{
    if (fd_ >= 0)
        ::tcflush(fd_, TCIFLUSH);
}

bool PosixSerialPort::QueryStatus(PortStatus& status)
{
    if (fd_ < 0)
        return false;
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
        NoteError(errno);
        return false;
    }
    status.bytesWaiting = waiting;
    status.errorFlags = 0;
    serial_icounter_struct now {};
    if (haveCounters_ && ::ioctl(fd_, TIOCGICOUNT, &now) == 0) {
        if (now.parity != counters_.parity)
            status.errorFlags |= kParityError;
        if (now.frame != counters_.frame)
            status.errorFlags |= kFramingError;
        if (now.overrun != counters_.overrun)
            status.errorFlags |= kOverrunError;
        if (now.buf_overrun != counters_.buf_overrun)
            status.errorFlags |= kOverflowError;
        counters_ = now;
    }
    return true;
}

bool PosixSerialPort::ReadByte(std::uint8_t& byte)
{
    if (fd_ < 0)
        return false;
    for (;;) {
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            NoteError(errno);
        return false;
    }
}

void PosixSerialPort::NoteError(int error)
{
    // What a driver answers once its device is gone, or a pseudo-terminal once its other end is.
    if (error == EIO || error == ENXIO || error == ENODEV || error == EPIPE)
        failed_ = true;
}

int PosixSerialPort::Write(const std::uint8_t* data, std::size_t count)
{
    if (fd_ < 0)
        return -1;
    if (!kernelRts_)
        SetRts(true);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            NoteError(errno);
        if (n < 0 && errno == EAGAIN) {
            // The transmit buffer is full: wait for room, at most as long as the rest takes on the line.
            pollfd p { fd_, POLLOUT, 0 };
            const int budgetMs = static_cast<int>((count - done) * 10) + 100;
            if (::poll(&p, 1, budgetMs) > 0 && (p.revents & POLLOUT) != 0)
                continue;
        }
        break;
    }
    // Keep the modem keyed until the last character has left the UART.
    ::tcdrain(fd_);
    if (!kernelRts_)
        SetRts(false);
    return done == 0 && count > 0 ? -1 : static_cast<int>(done);
}

bool PosixSerialPort::WaitReadable(double timeoutMs)
{
    if (fd_ < 0)
        return false;
    timeoutMs = std::max(0.0, timeoutMs);
    timespec ts {};
    ts.tv_sec = static_cast<time_t>(timeoutMs / 1000.0);
    ts.tv_nsec = static_cast<long>(std::fmod(timeoutMs, 1000.0) * 1e6);
    pollfd p { fd_, POLLIN, 0 };
    const int r = ::ppoll(&p, 1, &ts, nullptr);
    if (r <= 0)
        return false;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
        return (p.revents & POLLIN) != 0;
    failed_ = true;
    // Hang-up or error (the modem unplugged, the other end of a pty gone): poll reports it at
    // once every time, with POLLIN too, though nothing can be read. Bytes still queued are
    // taken; otherwise the wait is spent here instead of spinning.
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0)
        return true;
    ::nanosleep(&ts, nullptr);
    return false;
}

int PosixSerialPort::ProbeError(const std::string& name)
{
    const int fd = OpenExclusive(name);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

std::string PosixSerialPort::DescribeOpenError(int error)
{
    switch (error) {
    case EBUSY:
    case EWOULDBLOCK:
        return kPortBusyReason;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "no such device";
    case EACCES:
    case EPERM:
        return "permission denied: add yourself to the dialout group (sudo usermod -aG dialout $USER), then log in "
               "again";
    case ENOTTY:
        return "not a serial device";
    default:
        return std::strerror(error);
    }
}

} // namespace lw
