/*
 * Tests the JSON reader and writer and the configuration file built on them. The reader's refusals
 * name a line and a reason, and numbers are written in the fewest digits that read back the same.
 * A configuration read from a simulated transmitter must survive a write and a parse unchanged,
 * while a hand-edited file is refused with its line. ReadModel drives ReadConfiguration through a
 * sender that calls TransmitterModel::Execute directly, so each configuration test starts from the
 * model's state. Further tests check that WriteFileAtomically leaves an earlier file whole when a
 * write fails, and the order PlanRestore gives a restore's writes.
 */
#include "Configuration.h"
#include "ForeignInstrument.h"
#include "FullDisk.h"
#include "JsonReader.h"
#include "JsonWriter.h"
#include "TransmitterModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

namespace lw::test {
namespace {

TEST(JsonReader, RefusesWithTheLineAndTheReason)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        { "{\n  \"a\": 1,\n  \"a\": 2\n}", "line 3: the name \"a\" appears twice in one object" },
        { "{\"a\": [1, 2,\n]}", "line 2: expected a value, found ']'" },
        { "[1]\n\n x", "line 3: unexpected text after the document" },
        { "\"tab\there\"", "line 1: a control character inside a text in quotes" },
        { "\"\xC3\x28\"", "line 1: bytes that are not UTF-8 text" },
        { "\"\\ud800\"", "line 1: a lone surrogate in a \\u escape" },
        { "[01]", "line 1: a number with a leading zero" },
        { "[1e999]", "line 1: a number out of range" },
        { "[-]", "line 1: a number without digits" },
        { "{\"a\" 1}", "line 1: expected ':' after \"a\", found '1'" },
        { "\n\n{\"a\": tru}", "line 3: expected a value, found 't'" },
        { "\"abc", "line 1: a text in quotes does not end" },
    };
    for (const auto& c : cases) {
        JsonError error;
        // EXPECT rather than ASSERT, so every case is reported even after one fails; the streamed
        // text shows which input went wrong.
        EXPECT_FALSE(ReadJson(c.text, &error)) << c.text;
        EXPECT_EQ(error.Text(), c.error) << c.text;
    }
    // The depth limit is 64: 65 nested arrays are refused and 64 are read. The last check passes
    // nullptr for the error because that read is expected to succeed.
    std::string deep(65, '[');
    JsonError error;
    EXPECT_FALSE(ReadJson(deep + std::string(65, ']'), &error));
    // reason holds the words alone, without the "line N: " that Text puts in front in the cases
    // above.
    EXPECT_EQ(error.reason, "nested deeper than 64 levels");
    EXPECT_TRUE(ReadJson(std::string(64, '[') + std::string(64, ']'), nullptr));
}

TEST(JsonWriter, NumbersInTheFewestDigitsThatReadBackTheSame)
{
    // A float is written as the shortest decimal that strtof turns back into the same float, not
    // with a fixed count of significant digits.
    EXPECT_EQ(JsonNumber(3.6f), "3.6"); // 3.5999999 in nine digits
    EXPECT_EQ(JsonNumber(0.1f), "0.1");
    // 16777217 cannot be held in a float; the literal rounds to 16777216, and that is what is
    // written.
    EXPECT_EQ(JsonNumber(16777217.0f), "16777216");
    // The smallest subnormal float prints as 1e-45 and negative zero keeps its sign. NaN has no
    // JSON number, so it becomes null.
    EXPECT_EQ(JsonNumber(1e-45f), "1e-45");
    EXPECT_EQ(JsonNumber(-0.0f), "-0");
    EXPECT_EQ(JsonNumber(std::numeric_limits<float>::quiet_NaN()), "null");
    // Doubles get their own shortest form, so 0.1 stays short while 1/3 needs sixteen digits.
    EXPECT_EQ(JsonNumber(0.1), "0.1");
    EXPECT_EQ(JsonNumber(1.0 / 3.0), "0.3333333333333333");
    // A round trip over values near the float limits and one with many digits: each written text
    // must parse back to the very float it came from.
    for (const float f : { 3.6f, 21.0f, 0.5f, 1.17549435e-38f, 3.40282347e38f, 100.123456f })
        EXPECT_EQ(std::strtof(JsonNumber(f).c_str(), nullptr), f) << JsonNumber(f);
}

TEST(JsonReader, ReadsValuesWithTheirLines)
{
    const auto value = ReadJson("{\"a\": \"\\u00e9\\ud83d\\ude00\\n\",\n \"b\": [true, null, -1.5e2]}", nullptr);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value->Member("a")->String(), "\xC3\xA9\xF0\x9F\x98\x80\n");
    const auto& b = *value->Member("b");
    EXPECT_EQ(b.line, 2);
    EXPECT_EQ(*(*b.Elements())[0].Bool(), true);
    EXPECT_TRUE((*b.Elements())[1].IsNull());
    EXPECT_EQ(*(*b.Elements())[2].Number(), -150.0);
}

// A configuration read from the simulated instrument directly through its command table.
Configuration ReadModel(TransmitterModel& model)
{
    // The sender stands in for the line. It runs the command on the model and frames the result as
    // the response code, a zero byte, then the data. It never returns nullopt, so no read here
    // meets a silent instrument.
    const CommandSender send = [&](const CommandLayout& command, std::span<const std::uint8_t> data) {
        const auto result = model.Execute(command.number, data, 0);
        std::vector<std::uint8_t> payload { result.code, 0 };
        payload.insert(payload.end(), result.data.begin(), result.data.end());
        return std::optional(payload);
    };
    Configuration config;
    // Only Done is accepted. The tool version and save time are then set to fixed texts, so the
    // JSON is the same on every run.
    EXPECT_EQ(ReadConfiguration(send, model.LongAddress(), config), ReadOutcome::Done);
    config.toolVersion = "1.0.4";
    config.savedAt = "2026-12-13T10:00:00Z";
    return config;
}

TEST(ConfigurationFile, RoundTripsEveryValueAndRefusal)
{
    TransmitterModel model;
    // Damping and unit are moved off the model's defaults, and command 20 is made to refuse with
    // code 64. The file must therefore hold a changed value, a unit name and a refusal.
    model.State().damping = 1.25f;
    model.State().pvUnit = 7; // bar
    model.State().refusedCommands[20] = 64; // an instrument without a long tag
    const Configuration config = ReadModel(model);
    const std::string json = ConfigurationJson(config);
    // Each parameter line holds its readable value and unit beside the raw wire bytes, in hex,
    // they were decoded from.
    EXPECT_NE(json.find("{ \"name\": \"damping\", \"command\": 15, \"value\": \"1.25\", \"unit\": \"s\", \"wire\": { "
                        "\"damping\": \"3fa00000\" } }"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find("{ \"name\": \"range\", \"command\": 15, \"value\": \"lower=0 upper=1\", \"unit\": \"bar\""),
        std::string::npos)
        << json;
    // A refused command is kept in the file as its response code and words, not dropped.
    EXPECT_NE(json.find("{ \"name\": \"long-tag\", \"command\": 20, \"refused\": { \"response-code\": 64, \"words\": "),
        std::string::npos)
        << json;

    std::string error;
    const auto read = ParseConfiguration(json, &error);
    ASSERT_TRUE(read) << error;
    // Parsing and writing again gives the same text byte for byte. The comparison finds no
    // differences and a counter that has not moved.
    EXPECT_EQ(ConfigurationJson(*read), json);
    EXPECT_EQ(CompareConfigurations(*read, config).Differences(), 0u);
    EXPECT_EQ(CompareConfigurations(*read, config).counterMoved, false);
}

// Another maker's instrument keeps its date as day, month, year - 1900 and its range in kg/h:
// the file shows both as they are meant and reads back the same.
TEST(ConfigurationFile, AnotherMakersDateAndUnitAsTheyAreMeant)
{
    // The model built from ForeignFlowConfig keeps its date and range in the other maker's layout.
    TransmitterModel model(ForeignFlowConfig({}));
    const Configuration config = ReadModel(model);
    const std::string json = ConfigurationJson(config);
    // The date is shown as year-month-day, while its wire member keeps the three raw bytes it was
    // read as.
    EXPECT_NE(json.find("{ \"name\": \"date\", \"command\": 13, \"value\": \"2026-12-13\", \"unit\": \"\", \"wire\": { "
                        "\"date\": \"0d0c7e\" } }"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find("\"value\": \"lower=0 upper=2500\", \"unit\": \"kg/h\""), std::string::npos) << json;

    std::string error;
    const auto read = ParseConfiguration(json, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(ConfigurationJson(*read), json);
    // Find looks a parameter up by name; Shown gives its readable value as parsed back from the
    // file.
    EXPECT_EQ(read->Find("date")->Shown(), "2026-12-13");
}

TEST(ConfigurationFile, StrictAboutWhatItHolds)
{
    TransmitterModel model;
    const std::string json = ConfigurationJson(ReadModel(model));
    // spoil checks that the text is present, then replaces its first occurrence in a copy of the
    // written file, so each case changes one spot.
    const auto spoil = [&](const std::string& from, const std::string& to) {
        std::string text = json;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The document with the parameter line that begins so given twice.
    const auto Twice = [&](const std::string& begin) {
        // Copies the line from `begin` through its newline and inserts the copy right after, so
        // the parameter appears on two lines in a row.
        std::string text = json;
        const auto at = text.find(begin);
        const auto end = text.find('\n', at);
        return text.insert(end + 1, text.substr(at, end - at + 1));
    };
    // Each expected error is searched for inside the message, so a case may give only its tail.
    // The loop also requires every message to begin with "line ". The damping spoil leaves six hex
    // digits, three bytes where four are due. The "disagrees" cases edit only the readable value
    // or unit, and the parse compares it with what the wire bytes decode to.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        { spoil("\"schema-version\": 1", "\"schema-version\": 2"),
            "line 3: schema version 2 is unknown to this tool (it reads version 1)" },
        { spoil("\"format\": \"loopwise-configuration\"", "\"format\": \"other\""),
            "line 2: not a configuration file of this tool" },
        { spoil("\"damping\": \"3f000000\"", "\"damping\": \"3f0000\""), "\"damping\" must be 4 bytes as hex digits" },
        { spoil("\"name\": \"damping\", \"command\": 15", "\"name\": \"damping\", \"command\": 16"),
            "\"damping\" is read by command 15, not 16" },
        { spoil("\"name\": \"damping\"", "\"name\": \"dumping\""), "unknown parameter \"dumping\"" },
        { Twice("{ \"name\": \"damping\""), "line 22: \"damping\" appears twice" },
        { spoil("\"device-type\": 124", "\"device-type\": 300"),
            "line 8: \"device-type\" must be a whole number 0..255" },
        { spoil("\"long-address\": \"1a7c001234\"", "\"long-address\": \"1a7c0012\""),
            "\"long-address\" must be ten hex digits" },
        { spoil("\"tool-version\"", "\"tool\""), "unknown member \"tool\"" },
        { "[1, 2]", "line 1: not a configuration file: the document is not an object" },
        // The readable value edited by hand, its wire bytes not: refused, never one of the two taken.
        { spoil("\"value\": \"0.5\", \"unit\": \"s\"", "\"value\": \"2\", \"unit\": \"s\""),
            "line 21: \"damping\": the value \"2\" disagrees with its wire bytes, which hold \"0.5\"" },
        { spoil("\"value\": \"0.5\", \"unit\": \"s\"", "\"value\": \"0.5\", \"unit\": \"min\""),
            "line 21: \"damping\": the unit \"min\" disagrees with its wire bytes, which hold \"s\"" },
        { spoil("\"value\": \"PT-101\"", "\"value\": \"PT-102\""),
            "\"tag\": the value \"PT-102\" disagrees with its wire bytes, which hold \"PT-101\"" },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseConfiguration(c.text, &error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.substr(0, 5), "line ") << error;
    }
}

TEST(ConfigurationFile, WrittenWholeOrNotAtAll)
{
    // The folder is named with the process id, so test runs side by side do not share it.
    const auto dir = std::filesystem::temp_directory_path() / ("loopwise-atomic-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.json").string();
    std::string error;
    // Two writes, so the second one replaces a file that already exists.
    ASSERT_TRUE(WriteFileAtomically(path, "old", &error)) << error;
    ASSERT_TRUE(WriteFileAtomically(path, "new text", &error)) << error;
    EXPECT_EQ(ReadWholeFile(path, &error), "new text");
    // A folder that does not exist: an error, and nothing half-written anywhere.
    EXPECT_FALSE(WriteFileAtomically((dir / "none" / "a.json").string(), "x", &error));
    EXPECT_NE(error.find("cannot create a file beside"), std::string::npos) << error;
    // Only a.json is in the folder: the failed write left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

// Saved through a symbolic link (a name kept in one place for the file in another), the link
// stays and the file it names is written; on a full disk that file stays as it was.
TEST(ConfigurationFile, ASymbolicLinkStaysAndAFullDiskKeepsTheSavedFile)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("saved"));
    // The link target is relative, so it resolves against the link's own folder to
    // saved/pt-101.json.
    std::filesystem::create_symlink("saved/pt-101.json", folder.Path("pt-101.json"));
    const std::string link = folder.Path("pt-101.json");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(link, "the first save\n", &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(folder.Read("saved/pt-101.json"), "the first save\n");

    // The 4096 bytes exceed the 1024 passed to InFullDiskChild. The callback returns "saved" or
    // the error text, and the system text for a file over its size limit is expected.
    const std::string said = InFullDiskChild(1024, [&] {
        std::string why;
        return WriteFileAtomically(link, std::string(4096, ' '), &why) ? std::string("saved") : why;
    });
    EXPECT_EQ(said, "cannot write " + link + ": File too large");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(folder.Read("saved/pt-101.json"), "the first save\n");
    // Only the target remains in saved: no temporary copy survives the failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("saved")), {}), 1);
}

TEST(RestorePlan, UnitBeforeRangeTagRecordWholeProtectionLast)
{
    // The file is read from the model's defaults. The instrument's unit, upper range and
    // descriptor are then changed and protection is cleared before it is read again.
    TransmitterModel model;
    const Configuration file = ReadModel(model);
    model.State().pvUnit = 7;
    model.State().upperRange = 250.0;
    model.State().descriptor.fill(0);
    model.State().writeProtected = 0;
    Configuration instrument = ReadModel(model);
    // The file asks for protection on top.
    Configuration protectedFile = file;
    // The file's write-protect wire field is set to one byte of 1, so the plan must also turn
    // protection on.
    for (auto& v : protectedFile.parameters)
        if (v.parameter->name == "write-protect")
            v.wire[0] = { 1 };

    const auto plan = PlanRestore(CompareConfigurations(protectedFile, instrument), instrument);
    std::vector<int> commands;
    for (const auto& step : plan)
        commands.push_back(step.command->number);
    // Unit first, then the range (35) expressed in that unit, then the whole tag record (18), and
    // protection (192) after every other write.
    EXPECT_EQ(commands, (std::vector<int> { 44, 35, 18, 192 }));
    // The range goes in the file's unit (kPa, 12): unit code, upper, lower.
    EXPECT_EQ(plan[1].data, (std::vector<std::uint8_t> { 12, 0x42, 0xC8, 0, 0, 0, 0, 0, 0 }));
    // The tag record whole: the instrument's tag and date around the file's descriptor.
    EXPECT_EQ(plan[2].data.size(), 21u);
    // The protection write carries the flag 1 followed by a zero byte.
    EXPECT_EQ(plan[3].data, (std::vector<std::uint8_t> { 1, 0 }));
}

} // namespace
} // namespace lw::test
