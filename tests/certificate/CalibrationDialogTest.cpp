/*
 * Drives the instrument window's calibration-check dialog end to end against a simulated
 * transmitter that carries a sensor offset and an output error. The fixture connects the window
 * first. OpenDialog then triggers the menu action and reaches the modal dialog through a
 * zero-delay timer. Answer replies to each QuestionAsked signal with readings from a bench built
 * on the platform clock and the instrument. The tests check the record, the certificate's text and
 * first page through the poppler tools, the CSV rows, the window log and the fields remembered
 * between openings. They also check that a cancel leaves fixed-current mode and that a silent
 * instrument drops the connection.
 */
#include "CalibrationDialog.h"
#include "InstrumentWindow.h"
#include "SimBench.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// "Tools > Calibration Check…" on the window on line with a simulated transmitter out of
// calibration, the technician played at a bench around it.
namespace lw::test {
namespace {

// Waits up to 60 s. If the program times out, cannot start or exits non-zero, it returns a marker
// with the program's standard error instead of its output, so a later contains check fails and
// prints the reason.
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
        // These errors give the expected figures on the 0 to 100 kPa span. 0.5 kPa of offset is
        // +0.5 % of PV. On the 16 mA span it adds 0.08 mA, and with the extra 0.04 mA the total is
        // 0.12 mA, or +0.75 % of current.
        config.sensorOffsetKPa = 0.5;
        config.outputErrorMa = 0.04;
        Connect();
        // Checked after Connect, so a test only runs with both a connected window and a usable
        // temporary folder.
        ASSERT_TRUE(folder.isValid());
    }

    // Opens the dialog from the menu and hands it to `drive` once it shows; returns when it closed.
    void OpenDialog(const std::function<void(CalibrationDialog&)>& drive)
    {
        auto* action = window->findChild<QAction*>(QStringLiteral("ActionCalibrationCheck"));
        ASSERT_NE(action, nullptr);
        bool driven = false;
        // The zero-delay timer only fires once the dialog's own event loop runs, which is when
        // activeModalWidget is the dialog. If the assertion fails, only this lambda returns, and
        // the EXPECT on `driven` reports it.
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<CalibrationDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            driven = true;
            drive(*dialog);
            // Closing the dialog here is what lets trigger() return to the test.
            dialog->done(0);
        });
        action->trigger();
        EXPECT_TRUE(driven);
    }

    // The technician's answers; `cancelAt` a kind of question cancels instead.
    void Answer(CalibrationDialog& dialog, const QString& cancelAt = {})
    {
        // Queued, so each reply runs from the event loop after the dialog's emit has returned, not
        // nested inside it. A "point" question gets both the reference and the meter. "trim" gets
        // only the reference, "meter" only the meter, and "adjust" ticks both trims. Every kind
        // except cancelAt then presses Next.
        QObject::connect(
            &dialog, &CalibrationDialog::QuestionAsked, &dialog,
            [this, &dialog, cancelAt](const QString& kind, double value) {
                const auto edit
                    = [&](const char* name) { return dialog.findChild<QLineEdit*>(QString::fromLatin1(name)); };
                if (kind == cancelAt) {
                    emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->clicked();
                    return;
                }
                if (kind == QStringLiteral("point") || kind == QStringLiteral("trim"))
                    edit("EditReference")->setText(QString::number(Bench().Apply(value), 'g', 9));
                if (kind == QStringLiteral("point") || kind == QStringLiteral("meter"))
                    edit("EditMeter")->setText(QString::number(Bench().Meter(), 'f', 4));
                if (kind == QStringLiteral("adjust")) {
                    dialog.findChild<QCheckBox*>(QStringLiteral("CheckTrimSensor"))->setChecked(true);
                    dialog.findChild<QCheckBox*>(QStringLiteral("CheckTrimOutput"))->setChecked(true);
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
    // A new SimBench on each call, always over the fixture's current clock and instrument.
    SimBench Bench() { return { platform.clock, *instrument }; }
};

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
        // The record is read as soon as the click returns, so the whole check, including the
        // queued answers, has run inside it.
        emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->clicked();
        const cal::CalibrationRecord& r = dialog.Record();
        // Five points per phase. With every as-found point failing and the as-left points passing
        // after the trims, the overall result is PASS.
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
        // Set only when documentation images are wanted; the screenshot does not affect the test.
        if (const char* docs = std::getenv("LOOPWISE_DOCS_DIR"))
            dialog.grab().save(QString::fromLocal8Bit(docs) + QStringLiteral("/calibration-dialog.png"));
    });
    // After the dialog closes, the transmitter's output again follows the process.
    EXPECT_FALSE(instrument->State().fixedCurrent);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(LogLines().join(u'\n').contains(QStringLiteral("Calibration check: PASS; certificate ")));

    const QString text
        = RunProgram(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    for (const char* expected : { "Calibration Certificate", "PT-101", "Device ID", "4660", "Manufacturer",
             "Druckmeister DPC-9", "SN 40417", "2027-03-31", "A. Technician", "0 to 100 kPa", "Linear", "0.500 s",
             "As found: FAIL", "As left: PASS", "Overall result: PASS", "+0.500", "+0.750",
             "Lower sensor trim at 0 kPa", "D/A trim at 20 mA", "Reviewed by" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();

    const QString png = folder.filePath(QStringLiteral("page"));
    RunProgram(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png });
    EXPECT_GT(QFile(png + QStringLiteral(".png")).size(), 1000);
    if (const char* docs = std::getenv("LOOPWISE_DOCS_DIR"))
        RunProgram(QStringLiteral("pdftoppm"),
            { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                QString::fromLocal8Bit(docs) + QStringLiteral("/calibration-certificate") });

    QFile points(csv);
    ASSERT_TRUE(points.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(points.readAll()).trimmed().split(u'\n');
    // One header row plus five as-found and five as-left rows. Row 1 is the as-found point at 0 %,
    // and row 10 is the as-left point at 100 %.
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
    OpenDialog([&](CalibrationDialog& dialog) {
        Fill(dialog, "EditFolder", folder.path());
        // Cancels at the first meter question, which comes while the output is held at a fixed
        // current.
        Answer(dialog, QStringLiteral("meter"));
        emit dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->clicked();
        EXPECT_TRUE(dialog.CertificatePath().isEmpty());
        EXPECT_TRUE(instrument->State().fixedCurrent == false);
    });
    const auto commands = instrument->Commands();
    // Command 40 is sent twice: once to fix the output at 4 mA, and once to leave fixed mode on
    // cancel.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 40), 2); // fixed at 4 mA, then left
    EXPECT_FALSE(instrument->State().fixedCurrent);
    // No certificate and no CSV file may exist after a cancel.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(LogLines().join(u'\n').contains(
        QStringLiteral("Calibration check: cancelled; the output follows the process.")));
}

// An instrument that stops answering in the middle of the check: the check stops, and the window
// takes the path of any failed command (port closed, the search next).
TEST_F(CalibrationDialogTest, AnInstrumentFallingSilentStopsTheCheckAndTheWindowReturnsToThePortSearch)
{
    // The first incoming trace line with " cmd 1 " puts the instrument into silence, so every
    // later command of the check goes unanswered.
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
    // The dialog reports the end as "failed" rather than "cancelled".
    EXPECT_EQ(ended, QStringLiteral("failed"));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    // The button text and the state show the window took the failed-command path and closed its
    // port.
    EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
    EXPECT_FALSE(window->State().Connected);
}

} // namespace
} // namespace lw::test
