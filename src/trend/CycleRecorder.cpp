#include "CycleRecorder.h"

#include "DeviceStatus.h"
#include "Format.h"
#include "WholeFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lw {

namespace {

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Full single precision, so a value read back prints as the window showed it.
std::string Number(double value)
{
    return Format("%.9g", value);
}

constexpr int kValueColumns = 11; // between the time and the event

} // namespace

std::string CycleRecorder::Header()
{
    return "time_utc,primary_variable,unit,loop_current_ma,percent_of_range,device_status,device_status_flags,"
           "dp_ad,t2_ad,t1_ad,ts_ad,ap_ad,event";
}

std::string CycleRecorder::Row(const AutoReadCycle& cycle, const std::string& isoTime)
{
    std::string row = isoTime;
    row += ',' + (cycle.primaryVariable ? Number(*cycle.primaryVariable) : std::string());
    row += ',' + CsvField(cycle.unit);
    row += ',' + Number(cycle.currentMa);
    row += ',' + Number(cycle.percent);
    row += Format(",0x%02X", static_cast<unsigned>(cycle.deviceStatus));
    row += ',' + CsvField(DeviceStatusText(cycle.deviceStatus, "; "));
    for (std::size_t i = 0; i < 5; ++i)
        row += ',' + (cycle.converters ? Number((*cycle.converters)[i]) : std::string());
    return row + ','; // no event
}

std::string CycleRecorder::EventRow(const std::string& isoTime, const std::string& event)
{
    return isoTime + std::string(kValueColumns + 1, ',') + CsvField(event);
}

CycleRecorder::~CycleRecorder()
{
    std::string ignored;
    Close(ignored);
}

bool CycleRecorder::Start(const std::string& path, std::string& error)
{
    if (Recording()) {
        struct stat current {
        }, asked {};
        if (::fstat(fd_, &current) == 0 && ::stat(path.c_str(), &asked) == 0 && current.st_dev == asked.st_dev
            && current.st_ino == asked.st_ino)
            return true; // replacing it would lose the rows recorded
    }
    WholeFile file;
    std::string why;
    if (!file.Begin(path, why)) {
        error = Format("Cannot create %s: %s", path.c_str(), why.c_str());
        return false;
    }
    const std::string header = Header() + '\n';
    const int fd = file.Write(header, why) ? file.CommitOpen(why) : -1;
    if (fd < 0) {
        error = Format("Cannot write %s: %s", path.c_str(), why.c_str());
        return false;
    }
    // The new file is in place: the recording moves to it.
    Close(error);
    fd_ = fd;
    path_ = path;
    size_ = static_cast<std::int64_t>(header.size());
    rows_ = 0;
    return true;
}

bool CycleRecorder::Write(const AutoReadCycle& cycle, const std::string& isoTime, std::string& error)
{
    if (!Recording() || !WriteLine(Row(cycle, isoTime), error))
        return false;
    ++rows_;
    return true;
}

bool CycleRecorder::WriteEvent(const std::string& isoTime, const std::string& event, std::string& error)
{
    return Recording() && WriteLine(EventRow(isoTime, event), error);
}

bool CycleRecorder::WriteLine(std::string line, std::string& error)
{
    line += '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A short write is followed by one more try, which gives the reason.
        const int reason = n < 0 ? errno : EIO;
        error = Format("Cannot write %s: %s", path_.c_str(), std::strerror(reason));
        // Take back the part of the row that got through (a device such as /dev/full has
        // nothing to take back).
        if (done > 0 && ::ftruncate(fd_, size_) != 0)
            error += Format("; the last row is incomplete (%s)", std::strerror(errno));
        std::string ignored;
        Close(ignored);
        return false;
    }
    size_ += static_cast<std::int64_t>(line.size());
    return true;
}

bool CycleRecorder::Stop(std::string& error)
{
    return Close(error);
}

bool CycleRecorder::Close(std::string& error)
{
    if (fd_ < 0)
        return true;
    const int fd = fd_;
    fd_ = -1;
    // Some file systems report a failed write only here; the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR) {
        error = Format("Cannot write %s: %s", path_.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace lw
