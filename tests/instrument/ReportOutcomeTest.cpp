// Response codes in words, in the context of the command that was sent.
#include "InstrumentWindow.h"
#include "ResponseCodes.h"

namespace lw::test {
namespace {

// Each case pairs a response code with the command it answered. Codes 9 to 14 and 29 change
// meaning with the command (9 reads differently after 35, 36 and 46). A pair the table does not
// cover, such as 12 after 36, or 128 and 255 after any command, falls back to "Unknown error!".
TEST(ResponseCodeMessageTest, CodeAndCommandSelectTheWords)
{
    struct Case {
        int code;
        int command;
        const char* text;
    };
    const Case cases[] = {
        { 2, 6, "Invalid selection." },
        { 3, 40, "Passed parameter too large." },
        { 4, 40, "Passed parameter too small." },
        { 7, 35, "In write protect mode." },
        { 8, 44, "Update failed/Set to nearest possible value." },
        { 9, 35, "Lower range value too high." },
        { 9, 36, "Applied process too high." },
        { 9, 43, "Applied process too high." },
        { 9, 46, "Not in proper current mode." },
        { 9, 15, "Unknown error!" },
        { 10, 35, "Lower range value too low." },
        { 10, 37, "Applied process too low." },
        { 11, 35, "Upper range value too high." },
        { 11, 40, "In multidrop mode." },
        { 11, 45, "In multidrop mode." },
        { 12, 35, "Upper range value too low." },
        { 12, 36, "Unknown error!" },
        { 13, 1, "Both range values out of limit." },
        { 14, 35, "Span too small." },
        { 14, 36, "Span too small." },
        { 14, 37, "New lower range value pushed." },
        { 14, 40, "Unknown error!" },
        { 29, 35, "Unknown error!" },
        { 29, 36, "Invalid span." },
        { 29, 37, "Invalid span." },
        { 1, 35, "Unknown error!" },
        // The codes HART defines once, for every command.
        { 5, 6, "Too few data bytes received." },
        { 6, 6, "Device-specific command error." },
        { 16, 193, "Access restricted." },
        { 32, 40, "Busy." },
        { 33, 1, "Delayed response initiated." },
        { 36, 1, "Delayed response conflict." },
        { 64, 99, "Command not implemented." },
        // Common meanings of the codes that depend on the command.
        { 9, 18, "Invalid date code detected." },
        { 12, 44, "Invalid units code." },
        { 12, 18, "Unknown error!" },
        { 128, 35, "Unknown error!" },
        { 255, 0, "Unknown error!" },
    };
    // Every code and command in the table fits in a byte, so the casts keep the values, and the
    // streamed message names the failing pair.
    for (const Case& c : cases)
        EXPECT_EQ(ResponseCodeMessage(static_cast<std::uint8_t>(c.code), static_cast<std::uint8_t>(c.command)), c.text)
            << "code " << c.code << " command " << c.command;
}

// ReportOutcome on the window: one line for an error, the success text (if any) for code 0,
// whatever the device status says.
class ReportOutcomeTest : public InstrumentWindowTest { };

// The case with an empty success text shows that code 0 then adds no line at all. Both refusals
// return -1 and log the code's words in place of the success text.
TEST_F(ReportOutcomeTest, LogsOneLineAndReturnsTheVerdict)
{
    Connect();
    CommandContext& ctx = window->Context();

    struct Case {
        std::uint8_t command; // sent to the simulated instrument
        Fields data;
        const char* successText;
        int result;
        QStringList lines; // appended by ReportOutcome
    };
    // Write protection stays on for the whole table. The command 15 reads still answer with code
    // 0, so only the command 34 write is refused by it.
    instrument->State().writeProtected = true;
    const Case cases[] = {
        { 15, {}, "", 0, {} }, { 15, {}, "Read ok!", 0, { "Read ok!" } },
        { 34, { { "damping", 1.0f } }, "Write ok!", -1, { "In write protect mode." } },
        { 99, {}, "ok", -1, { "Command not implemented." } }, // 64
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto reply = ctx.Run(c.command, c.data);
        ASSERT_TRUE(reply);
        // Counting the lines only after Run keeps whatever Run itself appended out of the
        // comparison, so only ReportOutcome's lines are checked.
        const int before = static_cast<int>(LogLines().size());
        EXPECT_EQ(ctx.ReportOutcome(*reply, c.command, c.successText), c.result);
        EXPECT_EQ(LogLines().mid(before), c.lines);
    }

    // A device status reporting trouble does not turn response code 0 into a failure.
    instrument->State().writeProtected = false;
    // Two status conditions are raised so that the reply carries a nonzero device status, which
    // the assertion below confirms before the verdict is checked.
    instrument->State().configChanged = true;
    instrument->State().fixedCurrent = true;
    const auto reply = ctx.Run(15);
    ASSERT_TRUE(reply);
    ASSERT_NE(reply->deviceStatus, 0u);
    const int before = static_cast<int>(LogLines().size());
    EXPECT_EQ(ctx.ReportOutcome(*reply, 15, "Read ok!"), 0);
    EXPECT_EQ(LogLines().mid(before), QStringList { "Read ok!" });
}

// Two replies are taken first, a refusal and then a success, and judged afterwards in that order.
// The refusal still yields -1 although the link's last exchange succeeded, which shows the verdict
// comes from the reply argument.
TEST_F(ReportOutcomeTest, JudgesTheReplyItIsGivenNotTheLinksLatest)
{
    Connect();
    CommandContext& ctx = window->Context();
    instrument->State().writeProtected = true;
    const auto refused = ctx.Run(34, { { "damping", 1.0f } });
    ASSERT_TRUE(refused);
    instrument->State().writeProtected = false;
    const auto read = ctx.Run(15);
    ASSERT_TRUE(read);
    const int before = static_cast<int>(LogLines().size());
    EXPECT_EQ(ctx.ReportOutcome(*refused, 34, "Write ok!"), -1);
    EXPECT_EQ(ctx.ReportReadOutcome(*read, 15, "Read ok!", read->complete), 0);
    // The log holds one line per call, in call order.
    EXPECT_EQ(LogLines().mid(before), (QStringList { "In write protect mode.", "Read ok!" }));
}

} // namespace
} // namespace lw::test
