#pragma once

#include "CommandContext.h"

#include <cstdint>
#include <string>

namespace lw {

// Writes "Auto Read" cycles to a CSV file, one row per cycle, each row handed to the system
// in one write as it is made, so a crash loses at most the cycle in progress. A write that
// fails (a full disk, a file size limit) takes back whatever part of the row got through, so
// the file always ends on a whole row, and ends the recording with the system's reason.
class CycleRecorder {
public:
    // Texts of the "event" column: the rows that mark where the loop stopped and started again.
    static constexpr const char* kStarted = "Auto Read started";
    static constexpr const char* kStopped = "Auto Read stopped";
    static constexpr const char* kLost = "Auto Read stopped: communication failed";

    // The header line, without its line end.
    static std::string Header();
    // One row, without its line end; isoTime is the cycle's UTC time in ISO 8601.
    static std::string Row(const AutoReadCycle& cycle, const std::string& isoTime);
    // A row with the time and the event only, every value empty.
    static std::string EventRow(const std::string& isoTime, const std::string& event);

    CycleRecorder() = default;
    CycleRecorder(const CycleRecorder&) = delete;
    CycleRecorder& operator=(const CycleRecorder&) = delete;
    ~CycleRecorder();

    // Records to a new file at path: the header is written to a file beside it which then
    // replaces whatever was at path (WholeFile), so a file that cannot be created or written
    // leaves the one there as it was. A recording in progress moves to the new file only once
    // that is in place: on failure it goes on in its own file, and error says why. Asked for
    // the file it is already recording to, it goes on there, keeping its rows. An error from
    // closing the previous file is given in error even when the start succeeded.
    bool Start(const std::string& path, std::string& error);
    // Appends the cycle's row, or an event row. On failure the file is closed, recording
    // stops and error says why.
    bool Write(const AutoReadCycle& cycle, const std::string& isoTime, std::string& error);
    bool WriteEvent(const std::string& isoTime, const std::string& event, std::string& error);
    // Closes the file; false with the reason when the system reports that written rows were
    // lost on closing.
    bool Stop(std::string& error);

    bool Recording() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Cycle rows written (event rows not counted).
    int Rows() const { return rows_; }

private:
    bool WriteLine(std::string line, std::string& error);
    // Closes the file; false with the reason when the close fails.
    bool Close(std::string& error);

    int fd_ = -1;
    std::string path_;
    std::int64_t size_ = 0; // bytes of whole lines in the file
    int rows_ = 0;
};

} // namespace lw
