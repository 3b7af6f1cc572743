// The program's command line: --help and --version answered without a window, and --port
// offering a port that "Open Comm" then opens.
#include "CommandLine.h"
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QTest>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace lw {
namespace {

using PortEvent = test::TestPlatform::PortEvent;

// A parse result together with what it wrote to each stream.
struct Parsed {
    CommandLine line;
    std::string out;
    std::string err;
};

// Puts the program name in front as argv[0] and captures both output streams; strict picks the
// strict look.
Parsed Parse(std::vector<std::string> args, bool strict)
{
    args.insert(args.begin(), "loopwise-tool");
    std::ostringstream out, err;
    Parsed parsed { ParseCommandLine(args, strict, out, err), {}, {} };
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

TEST(CommandLine, PortGivenAtStartIsSelectedAndOpenCommOpensIt)
{
    // A path of this length must pass through unshortened.
    const std::string path = "/run/user/1000/loopwise/ttySIM0"; // longer than the old 19-character limit
    const Parsed parsed = Parse({ "--port", path }, true);
    // An exitCode that tests false means the program goes on; a set one ends it with that code.
    ASSERT_FALSE(parsed.line.exitCode) << parsed.err;
    ASSERT_EQ(parsed.line.port, path);

    test::TestPlatform platform;
    THart6Com window(platform);
    Ui::THart6Com& ui = window.Form();
    window.OfferPort(QString::fromStdString(parsed.line.port));

    EXPECT_EQ(ui.COMBO_FindCom->count(), 1);
    EXPECT_EQ(ui.COMBO_FindCom->currentText().toStdString(), path);
    EXPECT_TRUE(ui.COMBO_FindCom->isEnabled());
    EXPECT_TRUE(ui.BTN_OpenCom->isEnabled());
    EXPECT_TRUE(ui.BTN_FindCom->isEnabled());
    EXPECT_FALSE(ui.BTN_Connect->isEnabled());
    // Offering a port fills the list with that one name and probes or opens nothing.
    EXPECT_TRUE(platform.probed.empty()) << "offering a port searches nothing";
    EXPECT_TRUE(platform.portEvents.empty()) << "offering a port opens nothing";

    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);

    ASSERT_EQ(platform.portEvents.size(), 1u);
    EXPECT_EQ(platform.portEvents[0].kind, PortEvent::Open);
    EXPECT_EQ(platform.portEvents[0].name, path);
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Close Comm");
    EXPECT_TRUE(ui.BTN_Connect->isEnabled());
    EXPECT_TRUE(ui.BTN_SearchAddr->isEnabled());
    EXPECT_TRUE(platform.dialogs.empty());
    // The offered port is not written to the settings file.
    EXPECT_TRUE(platform.SettingsFile().isEmpty()) << "nothing is stored";

    // "Search Comm" replaces the offered name with what it finds, as it would a typed one.
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    platform.candidates = { "/dev/ttyUSB0" };
    platform.openable = { "/dev/ttyUSB0" };
    QTest::mouseClick(ui.BTN_FindCom, Qt::LeftButton);
    EXPECT_EQ(ui.COMBO_FindCom->count(), 1);
    EXPECT_EQ(ui.COMBO_FindCom->currentText(), u"/dev/ttyUSB0");
}

TEST(CommandLine, HelpAndVersionPrintAndEndTheProgram)
{
    // Program name followed by three dot-separated numbers.
    EXPECT_TRUE(std::regex_match(VersionLine(), std::regex(R"(loopwise-tool \d+\.\d+\.\d+)"))) << VersionLine();

    // The first, lenient look sees the toolkit's own options still in place.
    for (const bool strict : { false, true }) {
        const Parsed version = Parse({ "--version" }, strict);
        EXPECT_EQ(version.line.exitCode, 0);
        EXPECT_EQ(version.out, VersionLine() + "\n");

        // -h after --port still prints help, exits with 0 and writes nothing to stderr.
        const Parsed help = Parse({ "--port", "/dev/ttyUSB0", "-h" }, strict);
        EXPECT_EQ(help.line.exitCode, 0);
        EXPECT_NE(help.out.find("Usage: loopwise-tool"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--port NAME"), std::string::npos) << help.out;
        EXPECT_TRUE(help.err.empty());
    }
    // The lenient look tolerates toolkit options placed before --help.
    const Parsed withToolkitOptions = Parse({ "-platform", "offscreen", "--help" }, false);
    EXPECT_EQ(withToolkitOptions.line.exitCode, 0);
    EXPECT_FALSE(withToolkitOptions.out.empty());
}

TEST(CommandLine, LenientLookPassesWhatTheStrictOneRejects)
{
    struct Case {
        std::vector<std::string> args;
        std::string port; // what the strict look takes
        bool strictAccepts;
    };
    // The lenient look accepts every case silently; the strict one rejects a missing value,
    // unknown options, stray words and toolkit options.
    const std::vector<Case> cases { { {}, "", true }, { { "--port", "COM1" }, "COM1", true },
        { { "--port=/dev/ttyS1" }, "/dev/ttyS1", true }, { { "--port" }, "", false }, { { "--verbose" }, "", false },
        { { "stray" }, "", false }, { { "-platform", "offscreen" }, "", false } };
    for (const Case& c : cases) {
        // Case label for failure messages; the first argument, or "(none)".
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        const Parsed lenient = Parse(c.args, false);
        EXPECT_FALSE(lenient.line.exitCode) << shown;
        EXPECT_TRUE(lenient.out.empty() && lenient.err.empty()) << shown;

        const Parsed strict = Parse(c.args, true);
        EXPECT_TRUE(strict.out.empty()) << shown;
        if (c.strictAccepts) {
            EXPECT_FALSE(strict.line.exitCode) << shown;
            EXPECT_EQ(strict.line.port, c.port) << shown;
            EXPECT_TRUE(strict.err.empty()) << shown;
        } else {
            // A rejection ends with exit code 2 and a message that mentions --help.
            EXPECT_EQ(strict.line.exitCode, 2) << shown;
            EXPECT_NE(strict.err.find("--help"), std::string::npos) << shown << ": " << strict.err;
        }
    }
}

} // namespace
} // namespace lw
