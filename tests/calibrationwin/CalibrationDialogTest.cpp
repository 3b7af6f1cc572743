/*
 * Drives the calibration check dialog end to end, through the real window connected to a simulated
 * transmitter that starts out of calibration. OpenDialog opens the dialog from its menu action and
 * hands it to a test lambda inside the dialog's modal loop. Answer then replies to each
 * QuestionAsked signal by typing bench readings, ticking trims or pressing Cancel, so pressing
 * Start runs the whole check before the click returns. The tests then inspect the dialog's record,
 * the files written to a temporary folder, the commands the simulator received and the window's
 * log, and render the PDF with external tools to read its text.
 */
#include "CalibrationDialog.h"
#include "FullDisk.h"
#include "InstrumentWindow.h"
#include "SimBench.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

// "Tools > Calibration Check…" on the window on line with a simulated transmitter out of
// calibration, the technician played at a bench around it.
namespace lw::test {
namespace {

// Returns the program's standard output. On a timeout after 60 s or a nonzero exit it returns a
// marked string with the error output instead, so a missing tool makes the later contains checks
// fail with the reason printed rather than abort the test.
QString RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

class CalibrationDialogTest : public InstrumentWindowTest {
protected:
    void SetUp() override
    {
        // The faults are set in the config before Connect so the simulator starts with them; this
        // sensor offset and output error are what make every as-found point fail.
        config.sensorOffsetKPa = 0.5;
        config.outputErrorMa = 0.04;
        Connect();
        ASSERT_TRUE(folder.isValid());
    }

    // Opens the dialog from the menu and hands it to `drive` once it shows; returns when it closed.
    void OpenDialog(const std::function<void(CalibrationDialog&)>& drive)
    {
        // The menu action is found by object name, so renaming it in the window breaks every test
        // here.
        auto* action = window->findChild<QAction*>(QStringLiteral("ActionCalibrationCheck"));
        ASSERT_NE(action, nullptr);
        bool driven = false;
        // The zero-delay timer is queued before trigger because trigger opens the dialog modally
        // and returns only when it closes; the timer fires inside that modal loop, while the
        // dialog is the active modal widget.
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<CalibrationDialog*>(QApplication::activeModalWidget());
            // An ASSERT here only leaves the lambda; the driven flag lets the EXPECT after trigger
            // notice that the dialog never showed.
            ASSERT_NE(dialog, nullptr);
            driven = true;
            drive(*dialog);
            // Closing the dialog here is what lets trigger return, whatever state drive left it
            // in.
            dialog->done(0);
        });
        action->trigger();
        EXPECT_TRUE(driven);
    }

    // The technician's answers; `cancelAt` a kind of question cancels instead.
    void Answer(CalibrationDialog& dialog, const QString& cancelAt = {})
    {
        // Queued: each answer runs later from the event loop, after the emit of QuestionAsked has
        // returned, rather than re-entering the dialog from inside its own signal.
        QObject::connect(
            &dialog, &CalibrationDialog::QuestionAsked, &dialog,
            [this, &dialog, cancelAt](const QString& kind, double value) {
                const auto edit
                    = [&](const char* name) { return dialog.findChild<QLineEdit*>(QString::fromLatin1(name)); };
                // onQuestion runs before the answer is typed, so a test can change what
                // referenceText returns or inject a fault that affects this very answer.
                if (onQuestion)
                    onQuestion(kind);
                // A question of the kind named by cancelAt gets Cancel and no answer; with the
                // default empty cancelAt no question is cancelled.
                if (kind == cancelAt) {
                    emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->clicked();
                    return;
                }
                // Points and trim points take a reference reading: the bench applies the pressure
                // asked for, and the typed text comes from referenceText, by default that value to
                // 9 significant digits.
                if (kind == QStringLiteral("point") || kind == QStringLiteral("trim"))
                    edit("EditReference")->setText(referenceText(Bench().Apply(value)));
                // Points and the fixed-current question take the meter reading, to 4 decimals, as
                // the loop current is at that moment.
                if (kind == QStringLiteral("point") || kind == QStringLiteral("meter"))
                    edit("EditMeter")->setText(QString::number(Bench().Meter(), 'f', 4));
                // At the adjustment question both trims are ticked or unticked together, following
                // trims.
                if (kind == QStringLiteral("adjust")) {
                    dialog.findChild<QCheckBox*>(QStringLiteral("CheckTrimSensor"))->setChecked(trims);
                    dialog.findChild<QCheckBox*>(QStringLiteral("CheckTrimOutput"))->setChecked(trims);
                }
                emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonNext"))->clicked();
            },
            Qt::QueuedConnection);
    }

    static void Fill(CalibrationDialog& dialog, const char* name, const QString& text)
    {
        dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    }

    QTemporaryDir folder;
    // A fresh bench on each call, holding references to the fixture's clock and instrument; each
    // Apply advances that shared clock by 10 s.
    SimBench Bench() { return { platform.clock, *instrument }; }
    // Called with each question before it is answered.
    std::function<void(const QString& kind)> onQuestion;
    // The reference reading as the technician types it.
    std::function<QString(double)> referenceText = [](double value) { return QString::number(value, 'g', 9); };
    bool trims = true; // both trims ticked after as found
};

// Five points with both trims. 0.5 kPa of offset on the 0 to 100 kPa span is 0.5 % of PV, and the
// 0.75 % current error matches that 0.5 % plus 0.04 mA of the 16 mA span, 0.25 %.
TEST_F(CalibrationDialogTest, AsFoundFailsAtTheOffsetTheTrimsMakeAsLeftPassAndTheCertificateSaysSo)
{
    QString pdf, csv;
    OpenDialog([&](CalibrationDialog& dialog) {
        Fill(dialog, "EditFolder", folder.path());
        Fill(dialog, "EditReferenceName", QStringLiteral("Druckmeister DPC-9"));
        Fill(dialog, "EditReferenceSerial", QStringLiteral("SN 40417"));
        Fill(dialog, "EditReferenceDue", QStringLiteral("2027-03-31"));
        Fill(dialog, "EditTechnician", QStringLiteral("A. Technician"));
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("EditNotes"))->setPlainText(QStringLiteral("Bench 2"));
        Answer(dialog);
        // The check runs inside this click, so the record and both file paths are complete when it
        // returns.
        emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->clicked();
        const cal::CalibrationRecord& r = dialog.Record();
        ASSERT_EQ(r.asFound.size(), 5u);
        ASSERT_EQ(r.asLeft.size(), 5u);
        for (const auto& p : r.asFound) {
            EXPECT_NEAR(p.pvErrorPercent, 0.5, 1e-4);
            EXPECT_NEAR(p.currentErrorPercent, 0.75, 1e-4);
            EXPECT_FALSE(p.pass);
        }
        EXPECT_TRUE(cal::AllPass(r.asLeft));
        pdf = dialog.CertificatePath();
        csv = dialog.CsvPath();
        // With the variable set, pictures of the dialog and the certificate are saved to that
        // folder; without it they are skipped.
        if (const char* docs = std::getenv("LOOPWISE_DOCS_DIR"))
            dialog.grab().save(QString::fromLocal8Bit(docs) + QStringLiteral("/calibration-dialog.png"));
    });
    // Fixed-current mode must have been left by the time the dialog has closed.
    EXPECT_FALSE(instrument->State().fixedCurrent);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(LogLines().join(u'\n').contains(QStringLiteral("Calibration check: PASS; certificate ")));

    const QString text
        = RunProgram(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    // The certificate must carry the device, the reference details typed above, the configuration,
    // both results, the signed as-found errors and each adjustment made.
    for (const char* expected : { "Calibration Certificate", "PT-101", "Device ID", "4660", "Manufacturer",
             "Druckmeister DPC-9", "SN 40417", "2027-03-31", "A. Technician", "0 to 100 kPa", "Linear", "0.500 s",
             "As found: FAIL", "As left: PASS", "Overall result: PASS", "+0.500", "+0.750",
             "Lower sensor trim at 0 kPa", "D/A trim at 20 mA", "Reviewed by" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();

    const QString png = folder.filePath(QStringLiteral("page"));
    RunProgram(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png });
    // Page 1 is rendered at 40 dpi; a PNG of more than 1000 bytes shows that a page was drawn.
    EXPECT_GT(QFile(png + QStringLiteral(".png")).size(), 1000);
    if (const char* docs = std::getenv("LOOPWISE_DOCS_DIR"))
        RunProgram(QStringLiteral("pdftoppm"),
            { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                QString::fromLocal8Bit(docs) + QStringLiteral("/calibration-certificate") });

    QFile points(csv);
    ASSERT_TRUE(points.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(points.readAll()).trimmed().split(u'\n');
    // One header line plus five as-found and five as-left points makes 11 lines. Each line gives
    // the phase and the point, and the signed current error is marked meter when it was read from
    // the meter.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("as-found,0,0,kPa,0.5,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",meter,+0.7500,FAIL"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[10].startsWith(QStringLiteral("as-left,100,100,kPa,100,"))) << lines[10].toStdString();
    EXPECT_TRUE(lines[10].endsWith(QStringLiteral(",PASS"))) << lines[10].toStdString();

    // What was entered once comes back the next time.
    OpenDialog([&](CalibrationDialog& dialog) {
        EXPECT_EQ(
            dialog.findChild<QLineEdit*>(QStringLiteral("EditTechnician"))->text(), QStringLiteral("A. Technician"));
        EXPECT_EQ(
            dialog.findChild<QLineEdit*>(QStringLiteral("EditReferenceSerial"))->text(), QStringLiteral("SN 40417"));
        EXPECT_EQ(
            dialog.findChild<QPlainTextEdit*>(QStringLiteral("EditNotes"))->toPlainText(), QStringLiteral("Bench 2"));
    });
}

TEST_F(CalibrationDialogTest, CancelWhileTheOutputIsFixedLeavesFixedCurrentModeAndWritesNoCertificate)
{
    // The cancel comes at the first meter question, which is asked while the output is fixed. The
    // check must still leave fixed-current mode and write no file.
    OpenDialog([&](CalibrationDialog& dialog) {
        Fill(dialog, "EditFolder", folder.path());
        Answer(dialog, QStringLiteral("meter"));
        emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->clicked();
        EXPECT_TRUE(dialog.CertificatePath().isEmpty());
        EXPECT_TRUE(instrument->State().fixedCurrent == false);
    });
    const auto commands = instrument->Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 40), 2); // fixed at 4 mA, then left
    EXPECT_FALSE(instrument->State().fixedCurrent);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(LogLines().join(u'\n').contains(
        QStringLiteral("Calibration check: cancelled; the output follows the process.")));
}

// The pressure of the last point left applied and entered at the lower trim point: not taken,
// the question comes again with the reason, and the trim is made with the reading entered then.
TEST_F(CalibrationDialogTest, AReferenceFarFromThePressureAskedForIsAskedForAgainWithTheReason)
{
    int trimQuestions = 0;
    bool stuck = false;
    QStringList prompts;
    // Only the first trim question sets stuck. Because onQuestion runs before the answer is typed,
    // stuck is already set when referenceText reads it, so the text 100 is typed whatever was
    // applied.
    onQuestion = [&](const QString& kind) { stuck = kind == QStringLiteral("trim") && trimQuestions++ == 0; };
    referenceText = [&](double value) { return stuck ? QStringLiteral("100") : QString::number(value, 'g', 9); };
    OpenDialog([&](CalibrationDialog& dialog) {
        Fill(dialog, "EditFolder", folder.path());
        // With two points, the lower trim is asked, refused and asked again, then the upper trim
        // is asked once: three trim questions in all.
        Fill(dialog, "EditPoints", QStringLiteral("0, 100"));
        // Connected directly, so it runs inside the emit and records each prompt as shown, before
        // the queued answer moves the dialog on.
        QObject::connect(&dialog, &CalibrationDialog::QuestionAsked,
            [&] { prompts << dialog.findChild<QLabel*>(QStringLiteral("LabelPrompt"))->text(); });
        Answer(dialog);
        emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->clicked();
        EXPECT_EQ(dialog.Record().adjustments.front(), "Lower sensor trim at 0 kPa");
        EXPECT_TRUE(cal::AllPass(dialog.Record().asLeft));
    });
    EXPECT_EQ(trimQuestions, 3);
    EXPECT_TRUE(prompts.join(u'\n').contains(
        QStringLiteral("Not taken: lower sensor trim: the reference 100 kPa is too far from the 0 kPa asked for")))
        << prompts.join(u'\n').toStdString();
    const auto commands = instrument->Commands();
    // 131 must appear exactly once among the commands received, so the refused reading produced no
    // second one.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 131), 1);
}

// An instrument that stops answering in the middle of the check: the check stops, and the window
// takes the path of any failed command (port closed, the search next).
TEST_F(CalibrationDialogTest, AnInstrumentFallingSilentStopsTheCheckAndTheWindowReturnsToThePortSearch)
{
    // The trace sees every message on the line. The first incoming one for command 1 silences the
    // simulator from then on, so the check's next exchanges get no reply.
    instrument->Line().onTrace = [&](const TransmitterLine::TraceEvent& e) {
        if (!e.outgoing && e.text.find(" cmd 1 ") != std::string::npos)
            instrument->InjectFault(FaultKind::Silence);
    };
    QString ended;
    OpenDialog([&](CalibrationDialog& dialog) {
        QObject::connect(&dialog, &CalibrationDialog::CheckEnded, [&](const QString& how) { ended = how; });
        Fill(dialog, "EditFolder", folder.path());
        Answer(dialog);
        emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->clicked();
    });
    // CheckEnded reports failed for a lost instrument, and the folder stays empty.
    EXPECT_EQ(ended, QStringLiteral("failed"));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    // The window then behaves as after any failed command: the port is closed and the button
    // offers to open it again.
    EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
    EXPECT_FALSE(window->State().Connected);
}

// The instrument stops answering at the third point: the two points measured are written,
// marked INCOMPLETE in the CSV and the certificate, with the reference readings as typed.
TEST_F(CalibrationDialogTest, AnInstrumentFallingSilentMidwayKeepsThePointsMeasured)
{
    int asked = 0;
    // The silence starts at the third point question, before it is answered, so points 0 and 25
    // are measured and the third gets no reply.
    onQuestion = [&](const QString& kind) {
        if (kind == QStringLiteral("point") && ++asked == 3)
            instrument->InjectFault(FaultKind::Silence);
    };
    // Six fixed decimals make the readings as typed recognizable in the files: 25 is typed as
    // 25.000000.
    referenceText = [](double value) { return QString::number(value, 'f', 6); };
    QString ended, pdf, csv;
    OpenDialog([&](CalibrationDialog& dialog) {
        QObject::connect(&dialog, &CalibrationDialog::CheckEnded, [&](const QString& how) { ended = how; });
        Fill(dialog, "EditFolder", folder.path());
        Answer(dialog);
        emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->clicked();
        pdf = dialog.CertificatePath();
        csv = dialog.CsvPath();
        EXPECT_EQ(dialog.Record().Result(), "INCOMPLETE");
    });
    EXPECT_EQ(ended, QStringLiteral("failed"));
    ASSERT_FALSE(pdf.isEmpty());
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_TRUE(LogLines().join(u'\n').contains(QStringLiteral("Calibration check: INCOMPLETE; certificate ")))
        << LogLines().join(u'\n').toStdString();

    QFile points(csv);
    ASSERT_TRUE(points.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(points.readAll()).trimmed().split(u'\n');
    // The header, two points and the line saying where the check stopped make 4 lines.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("as-found,0,0.000000,kPa,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("as-found,25,25.000000,kPa,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("INCOMPLETE: stopped at point 3: no reply")))
        << lines[3].toStdString();

    const QString text
        = RunProgram(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    for (const char* expected :
        { "INCOMPLETE: stopped at point 3: no reply", "Overall result: INCOMPLETE", "25.000000" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
}

// A disk that fills up as the files are written: what does not fit is not there at all, what
// fits is written, and the status and the log say which and why.
TEST_F(CalibrationDialogTest, AFullDiskLeavesNoHalfFileAndSaysWhy)
{
    // Without trims the check ends in FAIL, which the expected prompt names.
    trims = false;
    const struct {
        const char* what;
        // The room in bytes, as a file size limit of the POSIX resource limit type.
        rlim_t room;
        QStringList files; // suffixes of the files written
    } cases[] = {
        { "nothing fits", 0, {} },
        { "the points fit, the certificate not", 4096, { QStringLiteral("csv") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir out;
        std::optional<FileSizeLimit> full;
        // The limit starts at the adjustment question, after the as-found points, so only the file
        // writing at the end is squeezed.
        onQuestion = [&](const QString& kind) {
            if (kind == QStringLiteral("adjust"))
                full.emplace(c.room);
        };
        QString pdf, csv, prompt;
        OpenDialog([&](CalibrationDialog& dialog) {
            Fill(dialog, "EditFolder", out.path());
            Answer(dialog);
            emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->clicked();
            // Lifted as soon as Start returns, so the test's own work with the folder is not
            // limited.
            full.reset();
            pdf = dialog.CertificatePath();
            csv = dialog.CsvPath();
            prompt = dialog.findChild<QLabel*>(QStringLiteral("LabelPrompt"))->text();
        });
        EXPECT_TRUE(pdf.isEmpty());
        EXPECT_EQ(csv.isEmpty(), !c.files.contains(QStringLiteral("csv")));
        EXPECT_EQ(prompt, QStringLiteral("Done: FAIL, but not every file was written."));
        QStringList suffixes;
        // Hidden files are listed too, so a partly written temporary file left behind would show
        // up as an extra suffix.
        for (const QFileInfo& file : QDir(out.path()).entryInfoList(QDir::Files | QDir::Hidden))
            suffixes << file.suffix();
        EXPECT_EQ(suffixes, c.files);
        const QString log = LogLines().join(u'\n');
        // Even when the CSV is written, the log reports INCOMPLETE and names the certificate that
        // did not fit, with the system's reason.
        EXPECT_TRUE(log.contains(QStringLiteral("Calibration check: INCOMPLETE; cannot write ")));
        EXPECT_TRUE(log.contains(QStringLiteral(".pdf: File too large"))) << log.toStdString();
    }
}

} // namespace
} // namespace lw::test
