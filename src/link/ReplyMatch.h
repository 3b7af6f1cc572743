#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lw {

// What a reply must carry to answer a request: the same address form, the same address (the
// master and burst bits aside) and the same command number. A late answer to another command,
// or a reply to another device on the line, is then never taken for the answer.
class ReplyMatch {
public:
    // Nothing to compare against: any reply matches (no request, or one that is no frame).
    ReplyMatch() = default;
    // From a request frame, delimiter first; a frame too short to hold its own address and
    // command matches any reply, as nothing can be said against one.
    static ReplyMatch ForRequest(std::span<const std::uint8_t> frame);

    // True when `reply` (delimiter through check byte) answers the request.
    bool AnsweredBy(std::span<const std::uint8_t> reply) const;

private:
    struct Header {
        bool longFrame = false;
        std::vector<std::uint8_t> address; // master and burst bits cleared
        int command = 0;
    };
    // The header of a frame that holds its address and command.
    static std::optional<Header> Read(std::span<const std::uint8_t> frame);

    bool known_ = false;
    bool broadcast_ = false; // a long request to address 0 is answered from the device's own
    Header request_ {};
};

} // namespace lw
