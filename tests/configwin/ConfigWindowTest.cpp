/*
 * Drives the instrument window's configuration menus against a simulated transmitter. Each test
 * saves a configuration file, may change the instrument behind the tool's back, compares and
 * writes the differences back, and checks the write journal and saved log. ConfigWindowTest
 * replaces the menus' file dialog, yes-no question and message box with lambdas. Each test
 * therefore sets nextFile before an action and reads questions and messages after it. Compare
 * installs onCompareDialog and runs the menu action, handing the open dialog to a check. Saving is
 * also tested on a full disk and through a symbolic link.
 */
#include "CompareDialog.h"
#include "ConfigMenus.h"
#include "FullDisk.h"
#include "InstrumentCodec.h"
#include "InstrumentWindow.h"
#include "WriteJournal.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lw::test {
namespace {

class ConfigWindowTest : public InstrumentWindowTest {
protected:
    void SetUp() override
    {
        // The journal path is set before Connect, so every write in the test is journaled inside
        // the temporary folder.
        platform.journalPath = dir.filePath(QStringLiteral("journal.jsonl")).toStdString();
        Connect();
        menus = window->findChild<ConfigMenus*>();
        ASSERT_NE(menus, nullptr);
        // askFileName ignores its arguments and returns nextFile; confirm records each question
        // and answers Yes; inform records each message.
        menus->askFileName = [this](const QString&, bool, const QString&) { return nextFile; };
        menus->confirm = [this](const QString& text) {
            questions << text;
            return true;
        };
        menus->inform = [this](const QString& text) { messages << text; };
    }
    // Actions are found by their object names.
    void Trigger(const char* action) { window->findChild<QAction*>(QString::fromLatin1(action))->trigger(); }
    // Runs "Compare with Instrument…" on the file and hands its dialog to look.
    void Compare(const std::function<void(CompareDialog&)>& look)
    {
        // shown proves the dialog opened. If it did not, the failure prints the messages that say
        // why, and the ASSERT returns from Compare only, not from the test.
        bool shown = false;
        menus->onCompareDialog = [&](CompareDialog& dialog) {
            shown = true;
            look(dialog);
        };
        Trigger("ActionCompareWithInstrument");
        ASSERT_TRUE(shown) << messages.join(u'\n').toStdString();
    }
    // The names of the rows marked as differing, in the dialog's row order.
    static QStringList Differing(CompareDialog& dialog)
    {
        QStringList names;
        for (const auto& row : dialog.Rows().rows)
            if (row.differs)
                names << QString::fromLatin1(row.parameter->name.data(), row.parameter->name.size());
        return names;
    }

    // QTemporaryDir removes the folder, with every file saved in it, when the fixture is
    // destroyed.
    QTemporaryDir dir;
    ConfigMenus* menus = nullptr;
    QString nextFile;
    QStringList questions, messages;
};

TEST_F(ConfigWindowTest, SaveChangeThreeCompareWriteBackCompareNone)
{
    nextFile = dir.filePath(QStringLiteral("pt.json"));
    // The save takes its name from nextFile and reports the path through inform.
    Trigger("ActionSaveConfiguration");
    ASSERT_EQ(messages, QStringList { "Configuration saved to " + nextFile + "." });
    EXPECT_TRUE(QFile::exists(nextFile));

    // Three parameters change behind the tool's back.
    instrument->State().damping = 4.0f;
    instrument->State().alarmHighMa = 22.0f;
    const auto tag = PackAsciiField("OTHER", 8);
    std::copy(tag.begin(), tag.end(), instrument->State().tag.begin());

    Compare([&](CompareDialog& dialog) {
        // The names come in the dialog's row order, not in the order they were changed.
        EXPECT_EQ(Differing(dialog), (QStringList { "damping", "tag", "alarm-current" }));
        EXPECT_EQ(dialog.Counter().text(), "3 differences. The change counter has not moved since the file was saved.");
        QTableWidget& table = dialog.Table();
        // Differences only hides every matching row, leaving the three.
        dialog.DifferencesOnly().setChecked(true);
        int shown = 0;
        for (int row = 0; row < table.rowCount(); ++row)
            shown += table.isRowHidden(row) ? 0 : 1;
        EXPECT_EQ(shown, 3);
        // The index in Rows().rows doubles as the table row.
        const int damping
            = static_cast<int>(std::find_if(dialog.Rows().rows.begin(), dialog.Rows().rows.end(), [](const auto& r) {
                  return r.parameter->name == "damping";
              }) - dialog.Rows().rows.begin());
        // The columns are name, file value, instrument value and result; the name of a differing
        // row is bold.
        EXPECT_EQ(table.item(damping, 1)->text(), "0.5 s");
        EXPECT_EQ(table.item(damping, 2)->text(), "4 s");
        EXPECT_TRUE(table.item(damping, 0)->font().bold());

        // One question lists each differing parameter with the command that writes it. The result
        // column then says done, and the button is disabled.
        QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0],
            "Write these differences to the instrument?\n"
            "  damping: Write Primary Variable Damping Value\n"
            "  tag: Write Tag, Descriptor, Date\n"
            "  alarm-current: Write Alarm Currents");
        EXPECT_EQ(table.item(damping, 3)->text(), "done");
        EXPECT_FALSE(dialog.WriteButton().isEnabled());
    });
    // The file's values are back on the instrument, so a second compare finds nothing.
    EXPECT_EQ(instrument->State().damping, 0.5f);
    EXPECT_EQ(instrument->State().alarmHighMa, 21.0f);
    Compare([&](CompareDialog& dialog) { EXPECT_TRUE(Differing(dialog).isEmpty()); });

    // The restore's writes are in the journal, with the values the comparison read before.
    const auto entries = WriteJournal::ReadEntries(platform.journalPath);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].parameter, "damping");
    EXPECT_EQ(entries[0].before, "damping=4 s");
    EXPECT_EQ(entries[0].sent, "damping=0.5");
    EXPECT_EQ(entries[2].parameter, "alarm-current");
    EXPECT_EQ(entries[2].before, "alarm-current=alarm-low=3.6 alarm-high=22 mA");
    EXPECT_EQ(entries[2].sent, "low=3.6 high=21");
}

// A name typed without an extension is saved with ".json", which Compare's filter lists; a file
// already there under the longer name is replaced only once the user agrees.
TEST_F(ConfigWindowTest, SaveAddsJsonToANameWithoutExtension)
{
    const QString saved = dir.filePath(QStringLiteral("pt-101.json"));
    // The name is typed without an extension. The file appears as pt-101.json, without a question
    // since nothing was there yet.
    nextFile = dir.filePath(QStringLiteral("pt-101"));
    Trigger("ActionSaveConfiguration");
    EXPECT_EQ(messages, QStringList { "Configuration saved to " + saved + "." });
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_FALSE(QFile::exists(nextFile));

    // pt-101.json gets other text and the answer becomes No. The question names the longer name,
    // and the file keeps its text.
    std::ofstream(saved.toStdString()) << "kept\n";
    menus->confirm = [this](const QString& text) {
        questions << text;
        return false;
    };
    Trigger("ActionSaveConfiguration");
    EXPECT_EQ(questions, QStringList { saved + " already exists. Replace it?" });
    EXPECT_EQ(ScratchFolder::ReadFile(saved.toStdString()), "kept\n");
}

// A file of another instrument of the same type: its tag (identity on the line) is written only
// when the second question is answered Yes; its configuration goes either way.
TEST_F(ConfigWindowTest, AnotherInstrumentsIdentityIsAskedForOnItsOwn)
{
    nextFile = dir.filePath(QStringLiteral("pt.json"));
    Trigger("ActionSaveConfiguration");
    std::ifstream in(nextFile.toStdString());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The saved device id is raised by one, making it the file of another instrument of the same
    // type.
    const std::string id = "\"device-id\": 4660";
    ASSERT_NE(text.find(id), std::string::npos);
    text.replace(text.find(id), id.size(), "\"device-id\": 4661");
    std::ofstream(nextFile.toStdString()) << text;

    // Run twice, answering the identity question No and then Yes, with damping and tag changed
    // again before each pass.
    for (const bool identityToo : { false, true }) {
        SCOPED_TRACE(identityToo ? "identity too" : "configuration only");
        instrument->State().damping = 4.0f;
        const auto other = PackAsciiField("OTHER", 8);
        std::copy(other.begin(), other.end(), instrument->State().tag.begin());
        questions.clear();
        menus->confirm = [&](const QString& question) {
            questions << question;
            // Every question is answered Yes except the one about the identity, which follows
            // identityToo.
            return !question.startsWith(QStringLiteral("The file also names")) || identityToo;
        };
        Compare([&](CompareDialog& dialog) { QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton); });
        // Three questions on each pass: that the instrument is not the file's, whether its tag
        // goes too, and the list of writes, which names the tag only on Yes.
        ASSERT_EQ(questions.size(), 3) << questions.join(u'\n').toStdString();
        EXPECT_TRUE(questions[0].endsWith(QStringLiteral("Write to it all the same?"))) << questions[0].toStdString();
        EXPECT_TRUE(questions[1].endsWith(QStringLiteral("\n  tag: OTHER → PT-101"))) << questions[1].toStdString();
        EXPECT_EQ(questions[2].contains(QStringLiteral("  tag: ")), identityToo) << questions[2].toStdString();
        // Damping is written on both passes; the tag only when the identity was accepted.
        EXPECT_EQ(instrument->State().damping, 0.5f);
        const auto held = PackAsciiField(identityToo ? "PT-101" : "OTHER", 8);
        EXPECT_TRUE(std::equal(held.begin(), held.end(), instrument->State().tag.begin()));
    }
}

TEST_F(ConfigWindowTest, RefusalsAndAFailureInTheMiddle)
{
    nextFile = dir.filePath(QStringLiteral("pt.json"));
    Trigger("ActionSaveConfiguration");
    instrument->State().damping = 4.0f;
    instrument->State().lowCutoff = 5.0f;

    // Write-protected: refused, nothing written.
    instrument->State().writeProtected = 1;
    Compare([&](CompareDialog& dialog) {
        instrument->ClearWrites();
        QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton);
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_TRUE(instrument->Requests().empty());
    });
    EXPECT_EQ(messages.last(), "The instrument is write-protected: nothing written.");
    instrument->State().writeProtected = 0;

    // The instrument falls silent at the second write (the cutoff): the rows and the message
    // say what was written; the reconnect question is answered No.
    instrument->Line().onTrace = [&](const TransmitterLine::TraceEvent& e) {
        if (!e.outgoing && e.text.find(" cmd 219 ") != std::string::npos)
            instrument->InjectFault(FaultKind::Silence);
    };
    Compare([&](CompareDialog& dialog) {
        QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton);
        const auto& rows = dialog.Rows().rows;
        // The damping row says done, the cutoff row says no reply, and every other row stays
        // empty.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString result = dialog.Table().item(static_cast<int>(i), 3)->text();
            if (rows[i].parameter->name == "damping")
                EXPECT_EQ(result, "done");
            else if (rows[i].parameter->name == "cutoff")
                EXPECT_EQ(result, "no reply: not known whether written");
            else
                EXPECT_EQ(result, "");
        }
    });
    // The instrument may have taken the write it did not answer: it is no "not written".
    EXPECT_EQ(messages.last(),
        "Stopped: no reply from the instrument.\nWritten: damping\nNo reply, not known whether written: "
        "cutoff\nNot written: nothing");
    EXPECT_EQ(instrument->State().damping, 0.5f);
    // The window then takes the path of any failed command: port closed, the search next.
    EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
    EXPECT_FALSE(window->State().Connected);
}

TEST_F(ConfigWindowTest, AFileValueNoWriteMayCarryIsNamedAndNothingIsWritten)
{
    nextFile = dir.filePath(QStringLiteral("pt.json"));
    Trigger("ActionSaveConfiguration");
    std::ifstream in(nextFile.toStdString());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The file's damping is no number (its value and its wire bytes agree); the cutoff
    // difference alone could go.
    const std::string damping = "\"value\": \"0.5\", \"unit\": \"s\", \"wire\": { \"damping\": \"3f000000\"";
    ASSERT_NE(text.find(damping), std::string::npos);
    // The value and the wire bytes are both changed to NaN, so the file still parses, and the
    // refusal then comes from the write checks.
    text.replace(text.find(damping), damping.size(),
        "\"value\": \"nan\", \"unit\": \"s\", \"wire\": { \"damping\": \"7fc00000\"");
    std::ofstream(nextFile.toStdString()) << text;
    instrument->State().lowCutoff = 5.0f;

    // One value no write may carry stops the whole restore. No question is asked and nothing is
    // sent, not even the cutoff.
    Compare([&](CompareDialog& dialog) {
        instrument->ClearWrites();
        QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton);
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_TRUE(instrument->Requests().empty());
    });
    EXPECT_EQ(messages.last(),
        "The file holds values no write may carry; nothing written:\n  damping: Invalid damping value!");
    EXPECT_EQ(instrument->State().damping, 0.5f);
    EXPECT_EQ(instrument->State().lowCutoff, 5.0f);
}

TEST_F(ConfigWindowTest, AWindowWriteIsJournaledAndTheLogIsSavedWithTimes)
{
    // Damping is read first, so the journal's before value is known: 0.5 s.
    QTest::mouseClick(ui().BTN_ReadDamp, Qt::LeftButton);
    ui().EDT_DampValue->setText(QStringLiteral("2"));
    Press(ui().BTN_SetDamp);
    ASSERT_EQ(instrument->State().damping, 2.0f);
    const auto entries = WriteJournal::ReadEntries(platform.journalPath);
    ASSERT_EQ(entries.size(), 1u);
    // The entry holds the instrument's long address, write command 34, the value before, the
    // fields sent and response code 0.
    EXPECT_EQ(entries[0].longAddress, "1a7c001234");
    EXPECT_EQ(entries[0].command, 34);
    EXPECT_EQ(entries[0].before, "damping=0.5 s");
    EXPECT_EQ(entries[0].sent, "damping=2");
    EXPECT_EQ(entries[0].responseCode, 0);

    bool shown = false;
    menus->onJournalDialog = [&](QWidget& dialog) {
        shown = true;
        // In the journal dialog's table, column 4 holds the value before and column 6 the result.
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("WriteJournalTable"));
        ASSERT_EQ(table->rowCount(), 1);
        EXPECT_EQ(table->item(0, 4)->text(), "damping=0.5 s");
        EXPECT_EQ(table->item(0, 6)->text(), "done");
    };
    Trigger("ActionShowWriteJournal");
    EXPECT_TRUE(shown);

    const QString memo = ui().Memo1->toPlainText();
    nextFile = dir.filePath(QStringLiteral("log.txt"));
    Trigger("ActionSaveLog");
    std::ifstream in(nextFile.toStdString());
    std::stringstream saved;
    saved << in.rdbuf();
    // Each saved line is a 24-character time with milliseconds and two separator characters, then
    // its memo line from character 26 on; empty lines are skipped when splitting.
    const QStringList lines = QString::fromStdString(saved.str()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList memoLines = memo.split(u'\n');
    ASSERT_EQ(lines.size(), memoLines.size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(QDateTime::fromString(lines[i].left(24), Qt::ISODateWithMs).isValid()) << lines[i].toStdString();
        EXPECT_EQ(lines[i].mid(26), memoLines[i]);
    }
    EXPECT_EQ(ui().Memo1->toPlainText(), memo); // the memo itself unchanged
}

// "Save Log…" and "Save Configuration…" over an earlier file on a full disk: the earlier file
// stays, nothing is left beside it and the message says why. Through a symbolic link the link
// stays and the file it names is written.
TEST_F(ConfigWindowTest, SavesKeepTheFileThereOnAFullDiskAndFollowALink)
{
    // Reading damping puts lines in the log, so Save Log has something to write.
    QTest::mouseClick(ui().BTN_ReadDamp, Qt::LeftButton); // lines in the log
    ASSERT_FALSE(ui().Memo1->toPlainText().isEmpty());
    // Each kind gives the action, the file name, the expected refusal with %1 for the path, and
    // how a saved file begins: a log line starts with its time.
    const struct {
        const char* action;
        const char* name;
        const char* refusal;
        const char* begins;
    } kinds[] = {
        { "ActionSaveLog", "log.txt", "The log was not saved: cannot write %1: File too large", "20" },
        { "ActionSaveConfiguration", "pt.json", "The configuration was not saved: cannot write %1: File too large",
            "{" },
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.action);
        const QString name = QString::fromLatin1(kind.name);
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString()) << "an earlier file\n";
        nextFile = path;
        messages.clear();
        {
            // FileSizeLimit(8) lasts only for this block, so the save runs under an 8-byte limit
            // and the link save below runs without it.
            FileSizeLimit full(8);
            Trigger(kind.action);
        }
        EXPECT_TRUE(messages.contains(QString::fromLatin1(kind.refusal).arg(path)))
            << messages.join(u'|').toStdString();
        EXPECT_EQ(ScratchFolder::ReadFile(path.toStdString()), "an earlier file\n");
        // No file matching name.* is left in the folder, hidden files included.
        EXPECT_EQ(
            QDir(dir.path()).entryList({ name + QStringLiteral(".*") }, QDir::Files | QDir::Hidden), QStringList())
            << "nothing left beside it";

        const QString link = dir.filePath(QStringLiteral("link-") + name);
        // A relative link in the same folder. Saving through it rewrites the earlier file and
        // leaves the link in place.
        std::filesystem::create_symlink(kind.name, link.toStdString());
        nextFile = link;
        Trigger(kind.action);
        EXPECT_TRUE(std::filesystem::is_symlink(link.toStdString()));
        EXPECT_TRUE(ScratchFolder::ReadFile(path.toStdString()).starts_with(kind.begins))
            << ScratchFolder::ReadFile(path.toStdString()).substr(0, 80);
    }
}

} // namespace
} // namespace lw::test
