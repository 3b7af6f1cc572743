/*
 * Checks typed tag record and message entries by packing them into the bytes an instrument takes.
 */
#include "TextRecords.h"

#include "HexText.h"

namespace lw {

TagRecordEntries CheckTagRecord(std::string_view tag, std::string_view descriptor, std::string_view date)
{
    TagRecordEntries entries;
    entries.tag = PackText(tag, kTagChars);
    entries.descriptor = PackText(descriptor, kDescriptorChars);
    entries.typedDate = ScanDate(date);
    // The bytes are tried only after a scan succeeds, so typedDate tells a bad form from a date
    // that does not fit.
    if (entries.typedDate)
        entries.date = DateToBytes(*entries.typedDate);
    return entries;
}

std::optional<std::string> MessageHex(std::string_view message)
{
    const auto packed = PackText(message, kMessageChars);
    if (!packed)
        return std::nullopt;
    return BytesToHex(*packed);
}

} // namespace lw
