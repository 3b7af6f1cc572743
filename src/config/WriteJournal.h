#pragma once

#include "Configuration.h"
#include "TransactionEngine.h"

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
    // kSending on the line written before the request goes; then "done", "refused: " and the
    // code in words, or kNoReply. A write whose outcome line never came (the program stopped
    // while it was on the line) reads back as kNoOutcome.
    std::string response;
    // Pairs the line written before the request with the one written after it; empty in
    // journals of earlier versions, whose one line per write was written after the reply.
    std::string id;
};

// An append-only file of JSON lines, each flushed to disk as it is written: for each write one
// line before the request goes (its intent) and one when it is over (its outcome). When the
// file would grow past maxBytes it becomes <path>.1 (replacing an older one) and a new file
// begins; a lock beside the file keeps two programs from rotating it at once.
class WriteJournal {
public:
    static constexpr std::uintmax_t kDefaultMaxBytes = 1024 * 1024;
    static constexpr const char* kSending = "sending";
    static constexpr const char* kNoReply = kNoReplyOutcome;
    static constexpr const char* kNoOutcome = "no outcome recorded: not known whether written";

    explicit WriteJournal(std::string path, std::uintmax_t maxBytes = kDefaultMaxBytes);

    // $XDG_DATA_HOME/loopwise-tool/write-journal.jsonl ($HOME/.local/share when unset).
    static std::string DefaultPath();

    const std::string& Path() const { return path_; }
    // False when the line could not be written; LastError() says why, with the system's reason.
    bool Append(const JournalEntry& entry);
    const std::string& LastError() const { return lastError_; }
    // True once a line could not be written; stays set.
    bool Failed() const { return !lastError_.empty(); }

    // Every transaction of the link: reads remembered when they end (for "before"), writes
    // journaled before they go and again when they are over. Install with
    // link.Engine().SetObserver.
    void Observe(TransactionPhase phase, std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply);

    // The writes of the rotated file and the current one, oldest first, each intent joined with
    // its outcome. A line that cannot be read (a crash in mid-write) is counted in *unreadable
    // and skipped.
    static std::vector<JournalEntry> ReadEntries(const std::string& path, std::size_t* unreadable = nullptr);

    static std::string EntryJson(const JournalEntry& entry);

private:
    std::string path_;
    std::uintmax_t maxBytes_;
    std::string lastError_;
    std::uint64_t sequence_ = 0; // of this program's writes, for the ids
    std::optional<JournalEntry> pending_; // the intent of the write on the line
    // The last good reply payload of each read command, per instrument.
    std::map<std::string, std::map<int, std::vector<std::uint8_t>>> reads_;
};

} // namespace lw
