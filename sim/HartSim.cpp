// hart-sim: the simulated transmitter on a pseudo-terminal, in real time.

#include "Format.h"
#include "HartIpServer.h"
#include "HartSimOptions.h"
#include "PortNames.h"
#include "TransmitterLine.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int)
{
    g_stop = 1;
}

using lw::Format;

void Say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void SayTraceEvent(const lw::TransmitterLine::TraceEvent& e)
{
    Say(Format("%10.1f ms %s %s", e.atMs, e.outgoing ? "->" : "<-", e.text.c_str()));
}

// Milliseconds on CLOCK_MONOTONIC counted from a fixed origin, and back to absolute times.
class MonotonicMs {
public:
    MonotonicMs() { clock_gettime(CLOCK_MONOTONIC, &origin_); }
    double Now() const
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<double>(now.tv_sec - origin_.tv_sec) * 1000.0
            + static_cast<double>(now.tv_nsec - origin_.tv_nsec) / 1e6;
    }
    timespec Absolute(double ms) const
    {
        const auto ns = static_cast<long long>(ms * 1e6);
        timespec t {};
        t.tv_sec = origin_.tv_sec + static_cast<time_t>(ns / 1000000000LL);
        t.tv_nsec = origin_.tv_nsec + static_cast<long>(ns % 1000000000LL);
        if (t.tv_nsec >= 1000000000L) {
            t.tv_nsec -= 1000000000L;
            ++t.tv_sec;
        }
        return t;
    }

private:
    timespec origin_ {};
};

timespec Relative(double ms)
{
    if (ms < 0)
        ms = 0;
    const auto ns = static_cast<long long>(ms * 1e6);
    return timespec { static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL) };
}

// The published name of the pty: the first ttySIM<n> in the simulator link folder whose lock
// no running hart-sim holds. The lock file beside the link (PortNames.h) holds this process's ID
// and the pty, and its lock ends with the process, so a link left by a killed hart-sim is known
// as such by the tool and replaced here.
class PortLink {
public:
    PortLink() = default;
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;
    ~PortLink() { Remove(); }

    bool Create(const std::string& target, std::string& error)
    {
        namespace fs = std::filesystem;
        const fs::path dir = lw::SimulatorLinkDir();
        if (!lw::UsableSimulatorLinkDir(dir, true, error))
            return false;
        for (int n = 0; n < 1000; ++n) {
            const std::string path = (dir / ("ttySIM" + std::to_string(n))).string();
            const int lock = Lock(lw::SimulatorLinkLockPath(path), error);
            if (lock == kTaken)
                continue;
            if (lock < 0)
                return false;
            // The name is ours: a link there was left by a hart-sim that is gone. The new pty is
            // recorded, then published, then the link replaced in one step: the tool never takes
            // the old record and link for those of a running hart-sim, and the new link is live
            // as it appears.
            const std::string record = std::to_string(::getpid()) + "\n" + target + "\n";
            const std::string fresh = path + ".new";
            ::unlink(fresh.c_str());
            if (::ftruncate(lock, 0) != 0
                || ::pwrite(lock, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size())
                || !LockByte(lock, lw::kSimulatorLinkPublished) || ::symlink(target.c_str(), fresh.c_str()) != 0
                || ::rename(fresh.c_str(), path.c_str()) != 0) {
                error = path + ": " + std::strerror(errno);
                ::unlink(fresh.c_str());
                ::unlink(lw::SimulatorLinkLockPath(path).c_str());
                ::close(lock);
                return false;
            }
            path_ = path;
            target_ = target;
            lock_ = lock;
            return true;
        }
        error = "no free ttySIM name in " + dir.string();
        return false;
    }
    // Removes the link if it is still ours, then the lock file; the lock goes last.
    void Remove()
    {
        if (path_.empty())
            return;
        char buffer[4096];
        const ssize_t n = ::readlink(path_.c_str(), buffer, sizeof buffer - 1);
        if (n >= 0 && std::string(buffer, static_cast<std::size_t>(n)) == target_)
            ::unlink(path_.c_str());
        ::unlink(lw::SimulatorLinkLockPath(path_).c_str());
        ::close(lock_);
        lock_ = -1;
        path_.clear();
    }
    const std::string& Path() const { return path_; }

private:
    static constexpr int kTaken = -2; // a running hart-sim holds the lock

    static bool LockByte(int fd, off_t byte)
    {
        struct flock range { };
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = byte;
        range.l_len = 1;
        return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
    }

    // The lock file at path, created when missing and its name claimed for this process: its
    // descriptor, kTaken, or -1 with error set.
    static int Lock(const std::string& path, std::string& error)
    {
        // Its last holder removes the file as it stops: a lock won on a file no longer at the
        // path is no lock on the name, so it is taken again on the file there now.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                error = path + ": " + std::strerror(errno);
                return -1;
            }
            if (!LockByte(fd, lw::kSimulatorLinkClaim)) {
                const int err = errno;
                ::close(fd);
                if (err == EAGAIN || err == EACCES)
                    return kTaken;
                error = path + ": " + std::strerror(err);
                return -1;
            }
            struct stat locked { };
            struct stat named { };
            if (::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev
                && locked.st_ino == named.st_ino)
                return fd;
            ::close(fd);
        }
        error = path + ": keeps being replaced";
        return -1;
    }

    std::string path_;
    std::string target_;
    int lock_ = -1;
};

// The applied pressure from a file while the simulator runs, so a bench script can set each
// test point: the file holds a number (kPa) and a newline. It is read when it has changed since
// last seen (another size, time or file); content without its newline yet is a write still
// going on, and is read again once it changes.
class PressureFile {
public:
    explicit PressureFile(std::string path)
        : path_(std::move(path))
    {
    }

    // The new pressure when the file changed and says one; a file that says none is reported
    // once and leaves the pressure as it was.
    std::optional<double> Changed()
    {
        struct stat now { };
        if (::stat(path_.c_str(), &now) != 0) {
            seen_ = false;
            return std::nullopt;
        }
        if (seen_ && now.st_ino == last_.st_ino && now.st_dev == last_.st_dev && now.st_size == last_.st_size
            && now.st_mtim.tv_sec == last_.st_mtim.tv_sec && now.st_mtim.tv_nsec == last_.st_mtim.tv_nsec)
            return std::nullopt;
        seen_ = true;
        last_ = now;
        std::string text;
        if (const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
            char buffer[128];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            if (n > 0)
                text.assign(buffer, static_cast<std::size_t>(n));
        }
        if (text.empty() || text.back() != '\n')
            return std::nullopt;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        char* end = nullptr;
        const double kPa = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(kPa)) {
            Say("hart-sim: pressure file " + path_ + ": \"" + text
                + "\" is not a pressure in kPa; the pressure "
                  "stays as it was");
            return std::nullopt;
        }
        return kPa;
    }

private:
    std::string path_;
    struct stat last_ { };
    bool seen_ = false;
};

// Every instrument of the line feels the pressure the file gives.
void TakePressure(std::optional<PressureFile>& file, std::vector<lw::TransmitterLine*> lines)
{
    if (!file)
        return;
    const auto kPa = file->Changed();
    if (!kPa)
        return;
    for (lw::TransmitterLine* line : lines)
        line->Model().SetPressure(*kPa);
    Say(Format("hart-sim: applied pressure %g kPa", *kPa));
}

class PtyServer {
public:
    explicit PtyServer(const lw::HartSimOptions& options)
        : trace_(options.trace)
        , answerAtOnce_(options.answerAtOnce)
    {
        if (!options.pressureFile.empty())
            pressureFile_.emplace(options.pressureFile);
        const auto configs = options.Instruments();
        lines_.reserve(configs.size());
        for (const lw::TransmitterConfig& config : configs) {
            lw::TransmitterLine& line = lines_.emplace_back(config);
            line.Timing().turnaroundMs = answerAtOnce_ ? 0.0 : options.turnaroundMs;
            line.InjectFault(options.fault, options.faultCount);
            line.InjectFaultEvery(options.faultEvery);
            // Every instrument decodes each request; the first one says so.
            if (trace_)
                line.onTrace = lines_.size() == 1 ? SayTraceEvent : [](const lw::TransmitterLine::TraceEvent& e) {
                    if (e.outgoing)
                        SayTraceEvent(e);
                };
        }
    }
    ~PtyServer()
    {
        if (master_ >= 0)
            ::close(master_);
    }

    bool Open(std::string& error)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            error = Format("cannot create a pseudo-terminal: %s", std::strerror(errno));
            return false;
        }
        // Raw in both directions; on Linux this also sets the slave side.
        termios tio {};
        if (::tcgetattr(master_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(master_, TCSANOW, &tio);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        const char* name = ::ptsname(master_);
        if (name == nullptr) {
            error = "cannot name the pseudo-terminal";
            return false;
        }
        slavePath_ = name;
        return true;
    }

    const std::string& SlavePath() const { return slavePath_; }
    std::vector<lw::TransmitterLine>& Lines() { return lines_; }

    // Serves until SIGINT or SIGTERM.
    void Run(const sigset_t& waitMask)
    {
        while (!g_stop) {
            TakePressure();
            const double now = clock_.Now();
            lw::TransmitterLine* burster = NextBurster();
            if (out_.empty() && !peerGone_ && burster != nullptr && *burster->NextBurstMs() <= now + 1.0) {
                Queue(burster->TakeBurst(now));
                burster = NextBurster();
            }

            double next = std::numeric_limits<double>::infinity();
            if (!out_.empty())
                next = out_.begin()->first;
            else if (burster != nullptr && !peerGone_)
                next = *burster->NextBurstMs();

            pollfd pfd { master_, POLLIN, 0 };
            // Wake a millisecond early; the exact due time is kept by clock_nanosleep below.
            // Nothing due: wait for the master without a time-out.
            // A pressure file is looked at every kPressureLookMs at least.
            if (pressureFile_)
                next = std::min(next, now + kPressureLookMs);
            const bool idle = next == std::numeric_limits<double>::infinity();
            const timespec timeout = idle ? timespec {} : Relative(next - now - 1.0);
            const int ready = ::ppoll(&pfd, 1, idle ? nullptr : &timeout, &waitMask);
            if (g_stop)
                break;
            if (ready > 0 && (pfd.revents & POLLIN)) {
                peerGone_ = false;
                ReadRequests();
            } else if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
                // Nobody has the port open: drop what was due and look again shortly.
                if (!peerGone_ && trace_)
                    Say(Format("%10.1f ms -- port closed by the other side", clock_.Now()));
                peerGone_ = true;
                out_.clear();
                const timespec pause = Relative(20.0);
                ::ppoll(nullptr, 0, &pause, &waitMask);
                continue;
            }
            SendDueBytes();
        }
    }

    // The pressure file's pressure, when it changed, to every instrument.
    void TakePressure()
    {
        std::vector<lw::TransmitterLine*> lines;
        for (lw::TransmitterLine& line : lines_)
            lines.push_back(&line);
        ::TakePressure(pressureFile_, lines);
    }

private:
    static constexpr double kPressureLookMs = 100.0;

    // The instrument whose burst frame is due first; nullptr when none is in burst mode.
    lw::TransmitterLine* NextBurster()
    {
        lw::TransmitterLine* first = nullptr;
        for (lw::TransmitterLine& line : lines_)
            if (const auto at = line.NextBurstMs(); at && (first == nullptr || *at < *first->NextBurstMs()))
                first = &line;
        return first;
    }

    // A transmission is handed to the pty whole when its first byte is due. The pty delivers
    // at once, so the silence the master sees inside a frame is the time between two writes:
    // written byte by byte, any wake-up of this process that comes a few milliseconds late
    // (common on a busy or virtual machine) would cut the frame by the master's gap time.
    // The line model keeps every time it reports; only the bytes after the first one reach
    // the master earlier than a real line would bring them.
    // Answering at once, a transmission goes out when it starts: its request's end, with no
    // turnaround.
    void Queue(const lw::Transmission& t)
    {
        if (!t.bytes.empty())
            out_.emplace(t.startMs + (answerAtOnce_ ? 0.0 : lw::LineTiming::kCharMs), t.bytes);
    }

    // The device's receive buffer: input that would fall further behind the line than this is
    // lost, so a flood leaves the instrument deaf for about one long frame, not for its length.
    static constexpr double kReceiveBacklogMs = 128 * lw::LineTiming::kCharMs;

    void ReadRequests()
    {
        std::uint8_t buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        const double now = clock_.Now();
        // The pty delivers at once; replay the bytes at line speed from when they came, unless
        // the instrument answers at once: then every byte has arrived when it is read.
        double arrived = std::max(now, inboundEndMs_);
        int dropped = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (!answerAtOnce_) {
                if (arrived - now >= kReceiveBacklogMs) {
                    ++dropped;
                    continue;
                }
                arrived += lw::LineTiming::kCharMs;
                inboundEndMs_ = arrived;
            }
            // Every instrument hears each byte; the one addressed answers.
            for (lw::TransmitterLine& line : lines_)
                for (const auto& t : line.Receive(buffer[i], answerAtOnce_ ? now : arrived))
                    Queue(t);
        }
        if (dropped > 0 && trace_)
            Say(Format("%10.1f ms -- receive buffer full: %d bytes dropped", now, dropped));
    }

    void SendDueBytes()
    {
        while (!out_.empty() && !g_stop) {
            const double due = out_.begin()->first;
            if (due > clock_.Now() + 1.0)
                return;
            const timespec at = clock_.Absolute(due);
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR && !g_stop) { }
            const std::vector<std::uint8_t> bytes = std::move(out_.begin()->second);
            out_.erase(out_.begin());
            // A full queue on the other side (nobody reading) drops the rest, as a line would.
            [[maybe_unused]] const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        }
    }

    std::vector<lw::TransmitterLine> lines_;
    bool trace_ = false;
    bool answerAtOnce_ = false;
    MonotonicMs clock_;
    int master_ = -1;
    std::string slavePath_;
    std::multimap<double, std::vector<std::uint8_t>> out_; // first byte's due time -> transmission
    double inboundEndMs_ = 0;
    bool peerGone_ = false;
    std::optional<PressureFile> pressureFile_;
};

// The same line and faults as on the pty, behind a HART-IP gateway on the loopback.
int ServeHartIp(const lw::HartSimOptions& options, const sigset_t& waitMask)
{
    lw::TransmitterLine line(options.config);
    line.Timing().turnaroundMs = options.answerAtOnce ? 0.0 : options.turnaroundMs;
    line.InjectFault(options.fault, options.faultCount);
    line.InjectFaultEvery(options.faultEvery);
    // The server's loop is its own: the pressure file is looked at as each request reaches the
    // line, before it is answered.
    std::optional<PressureFile> pressureFile;
    if (!options.pressureFile.empty())
        pressureFile.emplace(options.pressureFile);
    TakePressure(pressureFile, { &line });
    if (pressureFile)
        line.onTrace = [&line, &pressureFile, trace = options.trace](const lw::TransmitterLine::TraceEvent& e) {
            if (!e.outgoing)
                TakePressure(pressureFile, { &line });
            if (trace)
                SayTraceEvent(e);
        };
    else if (options.trace)
        line.onTrace = SayTraceEvent;
    lw::HartIpServer server(
        line, options.answerAtOnce, options.trace ? Say : std::function<void(const std::string&)> {});
    server.SetGatewayQuirks(options.gatewayQuirks);
    std::string error;
    if (!server.Open(static_cast<std::uint16_t>(*options.hartIpPort), error)) {
        std::fprintf(stderr, "hart-sim: %s\n", error.c_str());
        return 1;
    }
    Say(Format("hart-sim: hart-ip 127.0.0.1:%u udp tcp", static_cast<unsigned>(server.Port())));
    server.Run(waitMask, g_stop);
    Say("hart-sim: stopped");
    return 0;
}

// The simulated line on a pseudo-terminal, published as a link while it runs.
int ServePty(const lw::HartSimOptions& options, const sigset_t& waitMask)
{
    PtyServer server(options);
    std::string error;
    if (!server.Open(error)) {
        std::fprintf(stderr, "hart-sim: %s\n", error.c_str());
        return 1;
    }
    PortLink link; // removed however this function is left
    if (!link.Create(server.SlavePath(), error))
        std::fprintf(stderr, "hart-sim: cannot publish a link: %s\n", error.c_str());

    server.TakePressure();
    Say("hart-sim: pty " + server.SlavePath());
    if (!link.Path().empty())
        Say("hart-sim: link " + link.Path());
    for (lw::TransmitterLine& line : server.Lines()) {
        const auto address = line.Model().LongAddress();
        const auto& state = line.Model().State();
        Say(Format("hart-sim: polling address %d, long address %02X %02X %02X %02X %02X, revision %d%s",
            state.pollingAddress, address[0], address[1], address[2], address[3], address[4], state.universalRevision,
            state.burstMode ? ", burst mode" : ""));
    }

    server.Run(waitMask);

    link.Remove();
    Say("hart-sim: stopped");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = lw::ParseHartSimOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "hart-sim: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(lw::HartSimUsage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        Say(lw::HartSimVersion());
        return 0;
    }

    // The stop signals are only taken while waiting, so none is lost between checks. SIGPIPE
    // (the reader of the output gone) stops it the same way instead of killing it, so that
    // its link is removed.
    constexpr int kStopSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    for (int sig : kStopSignals)
        sigaddset(&stopSignals, sig);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : kStopSignals)
        sigaction(sig, &action, nullptr);
    for (int sig : kStopSignals)
        sigdelset(&waitMask, sig);

    // An error that escapes still unwinds, so the link goes with it.
    try {
        if (options->hartIpPort)
            return ServeHartIp(*options, waitMask);
        return ServePty(*options, waitMask);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hart-sim: %s\n", e.what());
        return 1;
    }
}
