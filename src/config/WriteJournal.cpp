#include "WriteJournal.h"

#include "Catalogue.h"
#include "CommandRun.h"
#include "ConfigParameters.h"
#include "Configuration.h"
#include "FileCalls.h"
#include "Format.h"
#include "FrameView.h"
#include "JsonReader.h"
#include "JsonWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace lw {
namespace {

struct RequestParts {
    std::string address;
    int command = 0;
    std::span<const std::uint8_t> data;
};

// The address, command and data of a request frame (delimiter through check byte).
std::optional<RequestParts> SplitRequest(std::span<const std::uint8_t> frame)
{
    const auto f = ParseFrame(frame);
    if (!f || f->byteCount < 0)
        return std::nullopt;
    const std::vector<std::uint8_t> a = f->BareAddress();
    RequestParts parts;
    if (f->longAddress)
        parts.address = Format("%02x%02x%02x%02x%02x", unsigned { a[0] }, unsigned { a[1] }, unsigned { a[2] },
            unsigned { a[3] }, unsigned { a[4] });
    else
        parts.address = Format("short:%u", unsigned { a[0] });
    parts.command = f->command;
    parts.data = frame.subspan(FrameHeaderLength(f->delimiter), f->data.size());
    return parts;
}

std::string ShownWithUnit(const ParameterValue& value)
{
    const std::string unit = value.Unit();
    return value.Shown() + (unit.empty() ? "" : " " + unit);
}

// A write's journal line before it goes: what it is, what it carries, what it replaces.
JournalEntry IntentOf(const RequestParts& parts, const CommandLayout* command,
    const std::map<int, std::vector<std::uint8_t>>& reads, std::uint64_t sequence)
{
    JournalEntry entry;
    entry.id = Format("%ld-%llu", static_cast<long>(::getpid()), static_cast<unsigned long long>(sequence));
    entry.time = UtcTimestamp();
    entry.longAddress = parts.address;
    entry.command = parts.command;
    entry.commandName = command != nullptr ? std::string(command->name) : Format("command %d", parts.command);
    std::string parameters, before;
    bool beforeKnown = false;
    for (const ConfigParameter& p : ConfigParameters()) {
        if (p.writeCommand != parts.command)
            continue;
        parameters += (parameters.empty() ? "" : ", ") + std::string(p.name);
        if (const auto read = reads.find(p.readCommand); read != reads.end()) {
            const ParameterValue value = ValueFromReply(p, read->second);
            before += (before.empty() ? "" : ", ") + std::string(p.name) + "=" + ShownWithUnit(value);
            beforeKnown = true;
        }
    }
    entry.parameter = parameters.empty() ? entry.commandName : parameters;
    if (beforeKnown)
        entry.before = before;
    entry.sent = command != nullptr ? DescribeFields(command->request, command->ReadRequest(parts.data))
                                    : Format("%zu data bytes", parts.data.size());
    if (entry.sent.empty())
        entry.sent = "(no data)";
    entry.response = WriteJournal::kSending;
    return entry;
}

// Holds an exclusive lock on a file for as long as it lives; Held() is false when the lock file
// could not be opened (the error is in errno then).
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : fd_(files::OpenLocked(path))
    {
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace

WriteJournal::WriteJournal(std::string path, std::uintmax_t maxBytes)
    : path_(std::move(path))
    , maxBytes_(maxBytes)
{
}

std::string WriteJournal::DefaultPath()
{
    return files::ProgramDataPath("write-journal.jsonl");
}

std::string WriteJournal::EntryJson(const JournalEntry& e)
{
    return "{\"time\":" + JsonString(e.time) + (e.id.empty() ? std::string() : ",\"id\":" + JsonString(e.id))
        + ",\"long-address\":" + JsonString(e.longAddress) + Format(",\"command\":%d,\"command-name\":", e.command)
        + JsonString(e.commandName) + ",\"parameter\":" + JsonString(e.parameter)
        + ",\"before\":" + (e.before ? JsonString(*e.before) : "null") + ",\"sent\":" + JsonString(e.sent)
        + ",\"response-code\":" + (e.responseCode ? Format("%d", *e.responseCode) : std::string("null"))
        + ",\"response\":" + JsonString(e.response) + "}";
}

bool WriteJournal::Append(const JournalEntry& entry)
{
    const std::string line = EntryJson(entry) + "\n";
    const auto fail = [this](const std::string& what, const std::string& why) {
        lastError_ = what + ": " + why;
        return false;
    };
    std::error_code ec;
    const std::filesystem::path folder = files::PathOf(path_).parent_path();
    if (!folder.empty() && !std::filesystem::create_directories(folder, ec) && ec)
        return fail("cannot make the write journal's folder " + folder.string(), ec.message());
    // The size check and the rotation are one step for every program that writes here: two
    // programs rotating at once would each move a file to .1, and the first one's would be lost.
    const FileLock lock(path_ + ".lock");
    if (!lock.Held())
        return fail("cannot lock the write journal " + path_, std::strerror(errno));
    const auto size = std::filesystem::file_size(files::PathOf(path_), ec);
    if (!ec && size > 0 && size + line.size() > maxBytes_) {
        std::filesystem::rename(files::PathOf(path_), files::PathOf(path_ + ".1"), ec);
        if (ec)
            return fail("cannot rotate the write journal " + path_, ec.message());
    }
    const int fd = files::OpenForAppending(path_);
    if (fd < 0)
        return fail("cannot open the write journal " + path_, std::strerror(errno));
    // One write per line: O_APPEND keeps lines of two programs whole. A line cut short (a full
    // disk) is taken back, so the next line does not join onto it; the lock makes that safe.
    struct stat before { };
    const bool sized = ::fstat(fd, &before) == 0;
    const ssize_t written = ::write(fd, line.data(), line.size());
    const int writeError = written < 0 ? errno : ENOSPC;
    const bool whole = written == static_cast<ssize_t>(line.size());
    if (!whole && written > 0 && sized && !files::TruncateTo(fd, before.st_size)) {
        // The cut line stays: the reader skips it as unreadable.
    }
    const bool synced = whole && files::SyncData(fd);
    const int syncError = errno;
    if (::close(fd) != 0 && whole && synced)
        return fail("cannot write the write journal " + path_, std::strerror(errno));
    if (!whole)
        return fail("cannot write the write journal " + path_, std::strerror(writeError));
    if (!synced)
        return fail("cannot write the write journal " + path_, std::strerror(syncError));
    return true;
}

void WriteJournal::Observe(
    TransactionPhase phase, std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply)
{
    const auto parts = SplitRequest(request);
    if (!parts)
        return;
    const CommandLayout* command = FindCommandLayout(parts->command);
    auto& reads = reads_[parts->address];
    if (command != nullptr && !command->writes) {
        const auto payload = ReplyPayload(reply);
        if (phase == TransactionPhase::Ended && payload.size() >= 2 && payload[0] == 0)
            reads[parts->command].assign(payload.begin(), payload.end());
        return;
    }
    // A write, or a command the catalogue does not know: the journal errs on the side of
    // keeping it. Its intent goes to disk before the request goes to the line.
    if (phase == TransactionPhase::Sending) {
        pending_ = IntentOf(*parts, command, reads, ++sequence_);
        Append(*pending_);
        return;
    }
    JournalEntry entry = pending_ ? std::move(*pending_) : IntentOf(*parts, command, reads, ++sequence_);
    pending_.reset();
    const auto payload = ReplyPayload(reply);
    if (payload.size() >= 2) {
        entry.responseCode = payload[0];
        entry.response = payload[0] == 0 ? std::string("done")
                                         : "refused: "
                + (command != nullptr ? std::string(command->Words(payload[0]))
                                      : Format("response code %u", unsigned { payload[0] }));
    } else {
        entry.response = kNoReply;
    }
    // What the tool read before no longer holds: the next read tells the new value.
    for (const ConfigParameter& p : ConfigParameters())
        if (p.writeCommand == parts->command)
            reads.erase(p.readCommand);
    Append(entry);
}

std::vector<JournalEntry> WriteJournal::ReadEntries(const std::string& path, std::size_t* unreadable)
{
    std::vector<JournalEntry> entries;
    std::map<std::string, std::size_t> intents; // awaiting their outcome: id → place in entries
    std::size_t bad = 0;
    for (const std::string& file : { path + ".1", path }) {
        std::ifstream in(files::PathOf(file), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (line.empty())
                continue;
            const auto json = ReadJson(line, nullptr);
            const auto text = [&](std::string_view name) -> std::optional<std::string> {
                const JsonValue* v = json ? json->Member(name) : nullptr;
                return v != nullptr && v->String() != nullptr ? std::optional(*v->String()) : std::nullopt;
            };
            const JsonValue* command = json ? json->Member("command") : nullptr;
            const JsonValue* code = json ? json->Member("response-code") : nullptr;
            if (!text("time") || !text("long-address") || command == nullptr || command->Number() == nullptr
                || !text("parameter") || !text("sent") || !text("response")) {
                ++bad;
                continue;
            }
            JournalEntry e;
            e.time = *text("time");
            e.longAddress = *text("long-address");
            e.command = static_cast<int>(*command->Number());
            e.commandName = text("command-name").value_or("");
            e.parameter = *text("parameter");
            e.before = text("before");
            e.sent = *text("sent");
            if (code != nullptr && code->Number() != nullptr)
                e.responseCode = static_cast<int>(*code->Number());
            e.response = *text("response");
            e.id = text("id").value_or("");
            // An outcome takes the place of its intent; an intent stays where it was written.
            if (const auto intent = e.id.empty() ? intents.end() : intents.find(e.id); intent != intents.end()) {
                entries[intent->second] = std::move(e);
                intents.erase(intent);
                continue;
            }
            if (!e.id.empty() && e.response == kSending)
                intents[e.id] = entries.size();
            entries.push_back(std::move(e));
        }
    }
    // The program stopped while these were on the line.
    for (const auto& [id, at] : intents)
        entries[at].response = kNoOutcome;
    if (unreadable != nullptr)
        *unreadable = bad;
    return entries;
}

} // namespace lw
