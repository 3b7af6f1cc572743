#pragma once

#include "CommandContext.h"

#include <cstdio>
#include <memory>
#include <string>

namespace lw {

// Writes "Auto Read" cycles to a CSV file, one row per cycle, each row flushed to the file
// as it is written so a crash loses at most the cycle in progress.
class CycleRecorder {
public:
    // The header line, without its line end.
    static std::string Header();
    // One row, without its line end; isoTime is the cycle's UTC time in ISO 8601.
    static std::string Row(const AutoReadCycle& cycle, const std::string& isoTime);

    // Creates (or empties) the file and writes the header. On failure nothing is recorded
    // and error says why.
    bool Start(const std::string& path, std::string& error);
    // Appends the cycle's row. On failure the file is closed, recording stops and error says
    // why.
    bool Write(const AutoReadCycle& cycle, const std::string& isoTime, std::string& error);
    void Stop();

    bool Recording() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    int Rows() const { return rows_; }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    bool WriteLine(const std::string& line, std::string& error);

    std::unique_ptr<std::FILE, Closer> file_;
    std::string path_;
    int rows_ = 0;
};

} // namespace lw
