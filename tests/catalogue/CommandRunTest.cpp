// The reply data a command run hands to the catalogue.
#include "CommandRun.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lw {
namespace {

using test::Bytes;
using test::WithCheck;

// ReplyPayload returns the bytes from the response code to the end of the data, whatever the
// delimiter, address length or expansion byte. It returns nothing for a frame that lacks its check
// byte or has no delimiter.
TEST(ReplyPayloadTest, DataFromTheResponseCodeOnInEveryFrameForm)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> frame;
        std::vector<std::uint8_t> payload;
    } cases[] = {
        { "short reply", WithCheck(Bytes("06 80 01 03 00 40 07")), Bytes("00 40 07") },
        { "long reply", WithCheck(Bytes("86 A6 7C 00 12 34 01 03 00 40 07")), Bytes("00 40 07") },
        { "short burst frame", WithCheck(Bytes("01 C0 01 03 00 40 07")), Bytes("00 40 07") },
        { "long burst frame", WithCheck(Bytes("81 E6 7C 00 12 34 01 03 00 40 07")), Bytes("00 40 07") },
        { "reply with an expansion byte", WithCheck(Bytes("26 80 EE 01 03 00 40 07")), Bytes("00 40 07") },
        { "cut before the check byte", Bytes("06 80 01 03 00 40 07"), {} },
        { "no frame", Bytes("00 80 01 03 00 40 07 C5"), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is only iterated, so it is copied into a vector to compare with the expected
        // bytes.
        const auto payload = ReplyPayload(c.frame);
        EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()), c.payload);
    }
}

} // namespace
} // namespace lw
