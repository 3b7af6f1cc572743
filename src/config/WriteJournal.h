#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lw {

// One write the tool sent, as the journal keeps it.
struct JournalEntry {
    std::string time; // ISO 8601, UTC
    std::string longAddress; // ten hex digits; "short:N" for a short-frame request
    int command = 0;
    std::string commandName;
    std::string parameter; // the configuration parameters it carries, else the command's name
    std::optional<std::string> before; // as the tool last read it, where it did
    std::string sent;
    std::optional<int> responseCode; // nothing when no reply came
    std::string response; // "done", the code in words, or "no reply"
};

// An append-only file of JSON lines, one per write, each flushed to disk as it is written.
// When the file would grow past maxBytes it becomes <path>.1 (replacing an older one) and a
// new file begins.
class WriteJournal {
public:
    static constexpr std::uintmax_t kDefaultMaxBytes = 1024 * 1024;

    explicit WriteJournal(std::string path, std::uintmax_t maxBytes = kDefaultMaxBytes);

    // $XDG_DATA_HOME/loopwise-tool/write-journal.jsonl ($HOME/.local/share when unset).
    static std::string DefaultPath();

    const std::string& Path() const { return path_; }
    // False when the line could not be written; LastError() says why.
    bool Append(const JournalEntry& entry);
    const std::string& LastError() const { return lastError_; }

    // Every transaction the link completed: reads remembered (for "before"), writes journaled.
    // Install with link.Engine().SetObserver.
    void Observe(std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply);

    // The entries of the rotated file and the current one, oldest first. A line that cannot be
    // read (a crash in mid-write) is counted in *unreadable and skipped.
    static std::vector<JournalEntry> ReadEntries(const std::string& path, std::size_t* unreadable = nullptr);

    static std::string EntryJson(const JournalEntry& entry);

private:
    std::string path_;
    std::uintmax_t maxBytes_;
    std::string lastError_;
    // The last good reply payload of each read command, per instrument.
    std::map<std::string, std::map<int, std::vector<std::uint8_t>>> reads_;
};

} // namespace lw
