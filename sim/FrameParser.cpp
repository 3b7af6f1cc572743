/*
 * Decodes HART frames from a byte stream and encodes them again, with hex and one-line text forms
 * for logs. FrameParser is fed one byte at a time through the phases Hunting, Address, Command,
 * ByteCount and Data, and XORs each byte after the preambles into a running check. Feed returns a
 * frame only on that frame's last byte, then resets to hunting. ParseFrames runs one parser over a
 * whole buffer. EncodeFrame lays out the same fields in the same order, and DescribeFrame builds
 * on FrameKind and HexBytes.
 */
#include "FrameParser.h"

#include "InstrumentCodec.h"

namespace lw {

HartFrame::Kind HartFrame::FrameKind() const
{
    // Only the delimiter's low three bits pick the kind: for example, 0x82 gives 2, Stx, and 0x86
    // gives 6, Ack.
    switch (delimiter & 0x07) {
    case 1:
        return Kind::Back;
    case 2:
        return Kind::Stx;
    case 6:
        return Kind::Ack;
    default:
        return Kind::Other;
    }
}

std::vector<std::uint8_t> EncodeFrame(std::uint8_t delimiter, std::span<const std::uint8_t> address,
    std::uint8_t command, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> frame;
    // The extra four bytes are the delimiter, command, byte count and check byte.
    frame.reserve(address.size() + data.size() + 4);
    frame.push_back(delimiter);
    frame.insert(frame.end(), address.begin(), address.end());
    frame.push_back(command);
    frame.push_back(static_cast<std::uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(FrameCheckByte(frame));
    return frame;
}

void FrameParser::Reset()
{
    phase_ = Phase::Hunting;
    preambles_ = 0;
    addressLeft_ = 0;
    dataLeft_ = 0;
    xor_ = 0;
    frame_ = HartFrame {};
}

std::optional<HartFrame> FrameParser::Feed(std::uint8_t byte)
{
    switch (phase_) {
    case Phase::Hunting: {
        if (byte == 0xFF) {
            ++preambles_;
            return std::nullopt;
        }
        // A start needs at least two 0xFF preambles and a type of 1, 2 or 6. Any other byte zeroes
        // the preamble count, so hunting starts over.
        const int type = byte & 0x07;
        if (preambles_ < 2 || (type != 1 && type != 2 && type != 6)) {
            preambles_ = 0;
            return std::nullopt;
        }
        frame_ = HartFrame {};
        frame_.preambles = preambles_;
        frame_.delimiter = byte;
        preambles_ = 0;
        xor_ = byte;
        // Bit 7 selects five address bytes over one, and bits 5 and 6 add 0 to 3 expansion bytes:
        // 0x82 gives 5 and 0xE2 gives 8.
        addressLeft_ = ((byte & 0x80) ? 5u : 1u) + ((byte >> 5) & 0x03u);
        phase_ = Phase::Address;
        return std::nullopt;
    }
    case Phase::Address: {
        xor_ ^= byte;
        const std::size_t addressBytes = (frame_.delimiter & 0x80) ? 5u : 1u;
        // The first one or five bytes fill the address, and any remaining ones go to expansion.
        if (frame_.address.size() < addressBytes)
            frame_.address.push_back(byte);
        else
            frame_.expansion.push_back(byte);
        if (--addressLeft_ == 0)
            phase_ = Phase::Command;
        return std::nullopt;
    }
    case Phase::Command:
        xor_ ^= byte;
        frame_.command = byte;
        phase_ = Phase::ByteCount;
        return std::nullopt;
    case Phase::ByteCount:
        xor_ ^= byte;
        // The extra one counts the check byte: a count of 3 takes four Data bytes and stores the
        // first three.
        dataLeft_ = std::size_t { byte } + 1;
        frame_.data.reserve(byte);
        phase_ = Phase::Data;
        return std::nullopt;
    case Phase::Data:
        xor_ ^= byte;
        if (--dataLeft_ > 0) {
            frame_.data.push_back(byte);
            return std::nullopt;
        }
        // The check byte has been XORed in as well, so a frame whose check byte matches leaves a
        // total of zero.
        frame_.checkOk = xor_ == 0;
        // Moved out before Reset, which replaces frame_ with an empty frame.
        HartFrame done = std::move(frame_);
        Reset();
        return done;
    }
    return std::nullopt;
}

std::vector<HartFrame> ParseFrames(std::span<const std::uint8_t> bytes)
{
    FrameParser parser;
    std::vector<HartFrame> frames;
    // A frame still unfinished when the bytes run out is not returned.
    for (auto b : bytes)
        if (auto frame = parser.Feed(b))
            frames.push_back(std::move(*frame));
    return frames;
}

std::string HexBytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    // Each byte becomes two uppercase digits, with single spaces between bytes: {0x0A, 0xFF} gives
    // "0A FF".
    for (auto b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string DescribeFrame(const HartFrame& frame)
{
    std::string text;
    switch (frame.FrameKind()) {
    case HartFrame::Kind::Stx:
        text = "STX";
        break;
    case HartFrame::Kind::Ack:
        text = "ACK";
        break;
    case HartFrame::Kind::Back:
        text = "BACK";
        break;
    case HartFrame::Kind::Other:
        text = "???";
        break;
    }
    // A typical result reads "STX long <address> primary cmd 1 [] check ok".
    text += frame.IsLong() ? " long " : " short ";
    text += HexBytes(frame.address);
    text += frame.PrimaryMaster() ? " primary" : " secondary";
    if (frame.BurstBit())
        text += " burst";
    text += " cmd " + std::to_string(frame.command) + " [" + HexBytes(frame.data) + "]";
    text += frame.checkOk ? " check ok" : " BAD CHECK";
    return text;
}

} // namespace lw
