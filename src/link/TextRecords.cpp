/*
 * Packs user-typed tag, descriptor, date and message text into the byte forms a device's records
 * hold, and prints bytes as hex.
 */
#include "TextRecords.h"

#include "Format.h"

namespace lw {

TagRecordEntries CheckTagRecord(std::string_view tag, std::string_view descriptor, std::string_view date)
{
    TagRecordEntries entries;
    entries.tag = PackText(tag, kTagChars);
    entries.descriptor = PackText(descriptor, kDescriptorChars);
    // The date bytes are filled only when the typed date scans; otherwise entries.date stays at
    // its default.
    entries.typedDate = ScanDate(date);
    if (entries.typedDate)
        entries.date = DateToBytes(*entries.typedDate);
    return entries;
}

std::optional<std::string> MessageHex(std::string_view message)
{
    const auto packed = PackText(message, kMessageChars);
    if (!packed)
        return std::nullopt;
    return HexOfBytes(*packed);
}

std::string HexOfBytes(const std::vector<std::uint8_t>& bytes)
{
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Two lower-case digits per byte with no separator: {0x0A, 0xFF} gives "0aff".
    for (const std::uint8_t b : bytes)
        hex += Format("%02x", b);
    return hex;
}

} // namespace lw
