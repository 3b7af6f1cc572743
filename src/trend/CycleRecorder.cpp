#include "CycleRecorder.h"

#include "DeviceStatus.h"
#include "Format.h"

#include <cerrno>
#include <cstring>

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

} // namespace

std::string CycleRecorder::Header()
{
    return "time_utc,primary_variable,unit,loop_current_ma,percent_of_range,device_status,device_status_flags,"
           "dp_ad,t2_ad,t1_ad,ts_ad,ap_ad";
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
    return row;
}

bool CycleRecorder::Start(const std::string& path, std::string& error)
{
    Stop();
    file_.reset(std::fopen(path.c_str(), "w"));
    if (!file_) {
        error = Format("Cannot create %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    path_ = path;
    rows_ = 0;
    return WriteLine(Header(), error);
}

bool CycleRecorder::Write(const AutoReadCycle& cycle, const std::string& isoTime, std::string& error)
{
    if (!file_)
        return false;
    if (!WriteLine(Row(cycle, isoTime), error))
        return false;
    ++rows_;
    return true;
}

bool CycleRecorder::WriteLine(const std::string& line, std::string& error)
{
    errno = 0;
    const bool written = std::fputs(line.c_str(), file_.get()) >= 0 && std::fputc('\n', file_.get()) != EOF
        && std::fflush(file_.get()) == 0;
    if (written)
        return true;
    error = Format("Cannot write %s: %s", path_.c_str(), errno != 0 ? std::strerror(errno) : "write error");
    // Whatever is still buffered cannot be written either.
    file_.reset();
    return false;
}

void CycleRecorder::Stop()
{
    file_.reset();
}

} // namespace lw
