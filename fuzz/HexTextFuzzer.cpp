// Arbitrary text through the hex scanners and the number conversions. Frames must stay in
// bounds with a correct check byte; decimal-to-hex output must convert back to itself.
#include "HexText.h"
#include "Link.h"
#include "NumberConversion.h"
#include "QuietEvents.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A frame holds at most 127 bytes, and at most 128 together with its preambles. The check byte
// makes the XOR of the whole frame zero.
void CheckFrame(const lw::Link& link)
{
    const auto frame = link.Frame();
    Require(frame.size() <= 127 && static_cast<std::size_t>(link.Preambles()) + frame.size() <= 128);
    std::uint8_t x = 0;
    for (auto b : frame)
        x ^= b;
    Require(x == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Counts run from -8 to 247, so refused requests are exercised too.
    const int byteCount = static_cast<int>(data[0]) - 8; // a few negative counts too
    const int preambles = data[1] % 40;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    QuietLink quiet;
    lw::Link& link = quiet.link;
    link.SetPreambles(preambles);

    // One link builds both forms. Short frames add five bytes around the data (delimiter, one
    // address byte, command, count, check), and long frames add nine because the address takes
    // five bytes.
    for (const bool longFrames : { false, true }) {
        if (longFrames)
            link.SetLongFrames();
        if (link.BuildRequest(0x22, byteCount, text) == 0) {
            Require(link.Frame().size() == static_cast<std::size_t>(byteCount) + (longFrames ? 9 : 5));
            CheckFrame(link);
        } else {
            // A refused request leaves no frame behind.
            Require(link.Frame().empty());
        }
    }
    if (link.LoadRawFrame(5, text) == 0)
        CheckFrame(link);

    // Digits run from 0 to 7. A scanned number must fit in that many hex digits, so 2 digits gives
    // a value below 256, and 0 digits may give no number.
    const int digits = data[1] % 8;
    if (const auto number = lw::ScanHexNumber(text, digits))
        Require(digits > 0 && *number < (1ul << (4 * digits)));

    (void)lw::HartHexToDecimalText(text);
    // Any hex the conversion accepts is 11 characters long and survives a round trip through
    // decimal text unchanged.
    if (const auto hex = lw::DecimalTextToHartHex(text)) {
        Require(hex->size() == 11);
        const auto back = lw::DecimalTextToHartHex(lw::HartHexToDecimalText(*hex));
        Require(back && *back == *hex);
    }
    return 0;
}
