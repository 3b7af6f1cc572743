// Any bytes typed into the tag, descriptor, date and message edits: the entries are prepared,
// packed, and the message put into its request. Nothing may crash, a prepared entry holds only Packed
// ASCII and unpacks to itself, and every request carries exactly its byte count of data.
#include "HexText.h"
#include "Link.h"
#include "QuietEvents.h"
#include "TextRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A prepared entry: exactly `length` characters of the alphabet, packing to bytes that
// unpack to it again.
void CheckEntry(std::string_view typed, std::size_t length)
{
    const auto prepared = lw::PrepareText(typed, length);
    const auto packed = lw::PackText(typed, length);
    Require(prepared.has_value() == packed.has_value());
    if (!prepared)
        return;
    Require(prepared->size() == length);
    for (const char c : *prepared)
        Require(c >= ' ' && c <= '_');
    Require(packed->size() == lw::PackedBytes(length));
    Require(lw::UnpackAscii(*packed) == *prepared);
}

// The request built from hex text carries `byteCount` data bytes, those the hex text names.
void CheckRequest(lw::Link& link, int command, int byteCount, const std::string& hex)
{
    Require(hex.size() == static_cast<std::size_t>(byteCount) * 2);
    Require(link.BuildRequest(command, byteCount, hex) == 0);
    const auto frame = link.Frame();
    // Long frame: delimiter, five address bytes, command, byte count, data, check byte.
    Require(frame.size() == static_cast<std::size_t>(byteCount) + 9);
    Require(frame[6] == command && frame[7] == byteCount);
    Require(lw::BytesToHex(std::span(frame).subspan(8, frame.size() - 9)) == hex);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Three length bytes split the rest into the four entries.
    if (size < 3)
        return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    std::string_view entries[4];
    for (int i = 0; i < 3; ++i) {
        const std::size_t length = std::min<std::size_t>(data[i], rest.size());
        entries[i] = rest.substr(0, length);
        rest.remove_prefix(length);
    }
    entries[3] = rest;
    const std::string_view tag = entries[0], descriptor = entries[1], date = entries[2], message = entries[3];

    CheckEntry(tag, lw::kTagChars);
    CheckEntry(descriptor, lw::kDescriptorChars);
    CheckEntry(message, lw::kMessageChars);

    QuietLink quiet;
    lw::Link& link = quiet.link;
    link.SetLongFrames();

    const lw::TagRecordEntries record = lw::CheckTagRecord(tag, descriptor, date);
    if (record.date) {
        // A date that fits is a date the instrument can hold, and reads back as itself.
        Require(record.typedDate.has_value());
        const auto again = lw::ScanDate(lw::FormatDate(*record.date));
        Require(again && lw::DateToBytes(*again) == record.date);
    }
    if (const auto messageHex = lw::MessageHex(message))
        CheckRequest(link, 17, static_cast<int>(lw::PackedBytes(lw::kMessageChars)), *messageHex);
    return 0;
}
