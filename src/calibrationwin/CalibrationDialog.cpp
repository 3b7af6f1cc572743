/*
 * Runs a calibration check in a dialog that acts as the check's Technician, so RunCheck calls back
 * into it for every entry. The settings form is filled from the settings store and saved once
 * Start has checked the points, readiness and output folder. Start then runs RunCheck
 * synchronously. Each question goes through Ask, which spins a nested event loop until Next or
 * Cancel quits it. waiting_, answer_ and running_ are shared by Ask, the Next handler and reject.
 * Judged points are appended to the table, and on Done, or on a failure after some points, a PDF
 * certificate and a CSV of points are written under one name.
 */
#include "CalibrationDialog.h"

#include "Format.h"
#include "InstrumentSession.h"
#include "WholeFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace lw {
namespace {

// All keys live under this one group, so LoadSettings and SaveSettings read and write the same
// entries.
const QString kGroup = QStringLiteral("Calibration");

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Every character that is not a letter, digit, '-' or '_' becomes '_', as in "PT 101/A" to
// "PT_101_A". An empty tag gives "instrument", so the file name never starts with the separator.
QString SafeName(QString text)
{
    for (QChar& c : text)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return text.isEmpty() ? QStringLiteral("instrument") : text;
}

} // namespace

CalibrationDialog::CalibrationDialog(Services services, QWidget* parent)
    : QDialog(parent)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("CalibrationDialog"));
    setWindowTitle(QStringLiteral("Calibration Check"));

    auto* setup = new QGroupBox(QStringLiteral("Check"), this);
    auto* form = new QFormLayout(setup);
    pointsEdit_ = Edit(setup, "EditPoints");
    pointsEdit_->setToolTip(QStringLiteral("Percent of range, in order; a run up and down repeats points"));
    tolerance_ = new QDoubleSpinBox(setup);
    tolerance_->setObjectName(QStringLiteral("SpinTolerance"));
    // The tolerance is percent of span and can never be zero: from 0.001 to 10.
    tolerance_->setRange(0.001, 10.0);
    tolerance_->setDecimals(3);
    tolerance_->setSingleStep(0.05);
    tolerance_->setPrefix(QStringLiteral("± "));
    tolerance_->setSuffix(QStringLiteral(" % of span"));
    samples_ = new QSpinBox(setup);
    samples_->setObjectName(QStringLiteral("SpinSamples"));
    // Matches CalibrationRun's floor of one reading per point; twenty is the most.
    samples_->setRange(1, 20);
    refName_ = Edit(setup, "EditReferenceName");
    refSerial_ = Edit(setup, "EditReferenceSerial");
    refDue_ = Edit(setup, "EditReferenceDue");
    refDue_->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    technician_ = Edit(setup, "EditTechnician");
    notes_ = new QPlainTextEdit(setup);
    notes_->setObjectName(QStringLiteral("EditNotes"));
    notes_->setMaximumHeight(48);
    paper_ = new QComboBox(setup);
    paper_->setObjectName(QStringLiteral("ComboPaper"));
    paper_->addItems({ QStringLiteral("A4"), QStringLiteral("Letter") });
    folder_ = Edit(setup, "EditFolder");
    form->addRow(QStringLiteral("Test points (%)"), pointsEdit_);
    form->addRow(QStringLiteral("Tolerance"), tolerance_);
    form->addRow(QStringLiteral("Readings per point"), samples_);
    form->addRow(QStringLiteral("Reference"), refName_);
    form->addRow(QStringLiteral("Reference serial no."), refSerial_);
    form->addRow(QStringLiteral("Reference cal. due"), refDue_);
    form->addRow(QStringLiteral("Technician"), technician_);
    form->addRow(QStringLiteral("Notes"), notes_);
    form->addRow(QStringLiteral("Paper"), paper_);
    form->addRow(QStringLiteral("Output folder"), folder_);

    auto* step = new QGroupBox(QStringLiteral("Step"), this);
    auto* stepLayout = new QFormLayout(step);
    prompt_ = new QLabel(QStringLiteral("Enter the check's details and press Start."), step);
    prompt_->setObjectName(QStringLiteral("LabelPrompt"));
    prompt_->setWordWrap(true);
    reference_ = Edit(step, "EditReference");
    meter_ = Edit(step, "EditMeter");
    meter_->setPlaceholderText(QStringLiteral("optional: loop current on a meter"));
    trimSensor_ = new QCheckBox(QStringLiteral("Sensor trim at the lower and upper range values"), step);
    trimSensor_->setObjectName(QStringLiteral("CheckTrimSensor"));
    trimOutput_ = new QCheckBox(QStringLiteral("D/A trim at 4 and 20 mA (needs a meter in the loop)"), step);
    trimOutput_->setObjectName(QStringLiteral("CheckTrimOutput"));
    stepLayout->addRow(prompt_);
    stepLayout->addRow(QStringLiteral("Reference reading"), reference_);
    stepLayout->addRow(QStringLiteral("Meter (mA)"), meter_);
    stepLayout->addRow(trimSensor_);
    stepLayout->addRow(trimOutput_);

    table_ = new QTableWidget(0, 8, this);
    table_->setObjectName(QStringLiteral("TablePoints"));
    table_->setHorizontalHeaderLabels({ QStringLiteral("Phase"), QStringLiteral("Point %"), QStringLiteral("Reference"),
        QStringLiteral("PV (spread)"), QStringLiteral("PV err %"), QStringLiteral("mA (ideal)"),
        QStringLiteral("mA err %"), QStringLiteral("Result") });
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setMinimumHeight(170);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("LabelStatus"));
    status_->setWordWrap(true);
    start_ = new QPushButton(QStringLiteral("Start"), this);
    start_->setObjectName(QStringLiteral("ButtonStart"));
    next_ = new QPushButton(QStringLiteral("Next"), this);
    next_->setObjectName(QStringLiteral("ButtonNext"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(start_);
    buttons->addWidget(next_);
    buttons->addWidget(cancel_);

    auto* top = new QHBoxLayout;
    top->addWidget(setup, 1);
    top->addWidget(step, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, &CalibrationDialog::Start);
    // Next only counts while Ask is waiting. It sets answer_ to true and ends Ask's nested loop.
    connect(next_, &QPushButton::clicked, this, [this] {
        if (waiting_ != nullptr) {
            answer_ = true;
            waiting_->quit();
        }
    });
    // Cancel goes through the overridden reject, so during a question it answers "cancel" instead
    // of closing the dialog.
    connect(cancel_, &QPushButton::clicked, this, &CalibrationDialog::reject);
    // The step inputs and Next stay disabled until a question enables the ones it needs.
    for (QWidget* w : std::initializer_list<QWidget*> { reference_, meter_, trimSensor_, trimOutput_, next_ })
        w->setEnabled(false);
    // The widgets must exist before LoadSettings fills them.
    LoadSettings();
    resize(900, 560);
}

CalibrationDialog::~CalibrationDialog() = default;

void CalibrationDialog::LoadSettings()
{
    // A key not yet saved takes a default: the default points, default tolerance and sample count,
    // A4, and the user's documents folder.
    const auto settings = services_.openSettings();
    settings->beginGroup(kGroup);
    pointsEdit_->setText(
        settings->value(QStringLiteral("Points"), Text(cal::FormatPoints(cal::DefaultPoints()))).toString());
    tolerance_->setValue(settings->value(QStringLiteral("Tolerance"), cal::kDefaultTolerancePercent).toDouble());
    samples_->setValue(settings->value(QStringLiteral("Samples"), cal::CalibrationRun::kDefaultSamples).toInt());
    refName_->setText(settings->value(QStringLiteral("ReferenceName")).toString());
    refSerial_->setText(settings->value(QStringLiteral("ReferenceSerial")).toString());
    refDue_->setText(settings->value(QStringLiteral("ReferenceDue")).toString());
    technician_->setText(settings->value(QStringLiteral("Technician")).toString());
    notes_->setPlainText(settings->value(QStringLiteral("Notes")).toString());
    paper_->setCurrentText(settings->value(QStringLiteral("Paper"), QStringLiteral("A4")).toString());
    folder_->setText(
        settings->value(QStringLiteral("Folder"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .toString());
}

// Called only from Start, after the inputs have been checked, so a start that is turned away saves
// nothing.
void CalibrationDialog::SaveSettings()
{
    const auto settings = services_.openSettings();
    settings->beginGroup(kGroup);
    settings->setValue(QStringLiteral("Points"), pointsEdit_->text());
    settings->setValue(QStringLiteral("Tolerance"), tolerance_->value());
    settings->setValue(QStringLiteral("Samples"), samples_->value());
    settings->setValue(QStringLiteral("ReferenceName"), refName_->text());
    settings->setValue(QStringLiteral("ReferenceSerial"), refSerial_->text());
    settings->setValue(QStringLiteral("ReferenceDue"), refDue_->text());
    settings->setValue(QStringLiteral("Technician"), technician_->text());
    settings->setValue(QStringLiteral("Notes"), notes_->toPlainText());
    settings->setValue(QStringLiteral("Paper"), paper_->currentText());
    settings->setValue(QStringLiteral("Folder"), folder_->text());
}

// Unlike direct writes to status_ (input hints), every line set here also goes to the log, when
// one is given.
void CalibrationDialog::SetStatus(const QString& text)
{
    status_->setText(text);
    if (services_.log)
        services_.log(QStringLiteral("Calibration check: ") + text);
}

void CalibrationDialog::Start()
{
    // Start blocks in RunCheck while nested event loops keep the dialog live, so this guard stops
    // a second check from starting inside the first.
    if (running_)
        return;
    std::string why;
    // The checks run in order: test points, then the session's readiness, then the output folder.
    // Each failure only shows a reason and leaves the record and settings untouched.
    const auto points = cal::ParsePoints(pointsEdit_->text().toStdString(), &why);
    if (!points) {
        status_->setText(QStringLiteral("Test points: ") + Text(why));
        return;
    }
    if (const QString reason = services_.whyNotReady ? services_.whyNotReady() : QString(); !reason.isEmpty()) {
        status_->setText(reason);
        return;
    }
    if (!QDir(folder_->text()).exists() && !QDir().mkpath(folder_->text())) {
        status_->setText(QStringLiteral("The output folder cannot be made."));
        return;
    }
    SaveSettings();
    points_ = *points;
    // The record is cleared before the new details go in, so nothing from an earlier check carries
    // over into its identity or points.
    record_ = {};
    record_.reference
        = { refName_->text().toStdString(), refSerial_->text().toStdString(), refDue_->text().toStdString() };
    record_.technician = technician_->text().toStdString();
    record_.notes = notes_->toPlainText().toStdString();
    record_.tolerancePercent = tolerance_->value();
    record_.dateTime = cal::RecordTimeNow();
    table_->setRowCount(0);
    pdfPath_.clear();
    csvPath_.clear();

    running_ = true;
    start_->setEnabled(false);
    // The run exists only for this call. Any fixed output it still holds when RunCheck returns was
    // meant to be released there.
    cal::CalibrationRun run(services_.session, samples_->value());
    std::string error;
    const cal::CheckOutcome outcome = cal::RunCheck(run, record_, points_, *this, error);
    running_ = false;
    start_->setEnabled(true);
    // Whatever question was last open, its inputs are disabled again once the check returns.
    for (QWidget* w : std::initializer_list<QWidget*> { reference_, meter_, trimSensor_, trimOutput_, next_ })
        w->setEnabled(false);
    switch (outcome) {
    case cal::CheckOutcome::Done: {
        const bool written = WriteOutputs();
        const QString verdict = QString::fromLatin1(cal::Verdict(record_.Passed()).data());
        prompt_->setText(written ? QStringLiteral("Done: %1.").arg(verdict)
                                 : QStringLiteral("Done: %1, but not every file was written.").arg(verdict));
        emit CheckEnded(QStringLiteral("done"));
        break;
    }
    case cal::CheckOutcome::Cancelled:
        prompt_->setText(QStringLiteral("Cancelled."));
        SetStatus(error.empty() ? QStringLiteral("cancelled; the output follows the process.")
                                : QStringLiteral("cancelled; ") + Text(error));
        if (services_.afterStop)
            services_.afterStop();
        emit CheckEnded(QStringLiteral("cancelled"));
        break;
    case cal::CheckOutcome::Failed:
        prompt_->setText(QStringLiteral("Stopped."));
        SetStatus(QStringLiteral("stopped: ") + Text(error));
        // What was measured before is kept, marked as incomplete.
        if (const std::size_t measured = record_.asFound.size() + record_.asLeft.size(); measured > 0) {
            record_.incomplete = cal::StoppedAt(measured + 1, error);
            // The write result is not checked here; WriteOutputs has already put what happened in
            // the status line.
            WriteOutputs();
        }
        // afterStop runs only after a cancel or a failure, not after a completed check.
        if (services_.afterStop)
            services_.afterStop();
        emit CheckEnded(QStringLiteral("failed"));
        break;
    }
}

bool CalibrationDialog::WriteOutputs()
{
    // The name is the cleaned tag, a dash and the local time as yyyyMMdd-HHmmss. Both files share
    // it, differing only by extension.
    const QString base = QDir(folder_->text())
                             .filePath(QStringLiteral("%1-%2").arg(SafeName(Text(record_.identity.tag)),
                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString pdf = base + QStringLiteral(".pdf"), csv = base + QStringLiteral(".csv");
    // Each file whole or not at all; one that cannot be written does not keep the other back.
    QStringList said;
    bool whole = true;
    QString error;
    // Index 1 is "Letter" because of the order of addItems in the constructor; anything else is
    // A4.
    const PaperSize paper = paper_->currentIndex() == 1 ? PaperSize::Letter : PaperSize::A4;
    if (WriteCertificate(record_, pdf, paper, &error)) {
        pdfPath_ = pdf;
        said << QStringLiteral("certificate %1").arg(pdf);
    } else {
        whole = false;
        said << error;
    }
    std::string why;
    // The CSV path goes through the file-system encoding of the name before it reaches
    // WriteWholeFile.
    if (WriteWholeFile(QFile::encodeName(csv).toStdString(), cal::PointsCsv(record_), why)) {
        csvPath_ = csv;
        said << QStringLiteral("points %1").arg(csv);
    } else {
        whole = false;
        said << QStringLiteral("cannot write %1: %2").arg(csv, Text(why));
    }
    // When either file fails, the status starts with "INCOMPLETE" instead of the record's result,
    // followed by what each write said.
    const std::string_view result = whole ? record_.Result() : std::string_view("INCOMPLETE");
    SetStatus(QString::fromLatin1(result.data(), static_cast<qsizetype>(result.size())) + QStringLiteral("; ")
        + said.join(QStringLiteral(", ")));
    return whole;
}

// Cancel, Escape and closing the window all arrive here. During a question they answer "cancel".
// While a check runs between questions they are ignored. Otherwise the dialog closes.
void CalibrationDialog::reject()
{
    if (waiting_ != nullptr) {
        answer_ = false;
        waiting_->quit();
        return;
    }
    if (!running_)
        QDialog::reject();
}

// Returns true for Next and false for Cancel. answer_ is reset before the loop starts, so a loop
// that ends any other way counts as a cancel.
bool CalibrationDialog::Ask(const QString& kind, double value, const QString& prompt, bool reference, bool meter)
{
    // A question asked again after a refused answer says why first.
    prompt_->setText(refused_.isEmpty() ? prompt : QStringLiteral("Not taken: %1.\n%2").arg(refused_, prompt));
    // refused_ is used once, so only the question asked right after a refusal shows the reason.
    refused_.clear();
    reference_->setEnabled(reference);
    meter_->setEnabled(meter);
    // Both entries are cleared on every question, so a value typed for one point is never taken
    // for the next.
    reference_->clear();
    meter_->clear();
    next_->setEnabled(true);
    if (reference)
        reference_->setFocus();
    QEventLoop loop;
    waiting_ = &loop;
    answer_ = false;
    emit QuestionAsked(kind, value);
    loop.exec();
    // waiting_ points at a stack loop, so it must be null again before Ask returns; otherwise Next
    // or reject would quit a dead object.
    waiting_ = nullptr;
    next_->setEnabled(false);
    return answer_;
}

// The text is trimmed before parsing, so " 12.5 " is read as 12.5. Empty text, text that does not
// parse and non-finite results all give nothing.
std::optional<double> CalibrationDialog::EntryValue(QLineEdit* edit) const
{
    bool ok = false;
    const double value = edit->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Keeps asking until the entries are usable or the technician cancels. The reference is required.
// The meter may be blank, but text that is there must be a number.
std::optional<cal::PointEntry> CalibrationDialog::AtPoint(
    cal::Phase phase, std::size_t index, double percent, double pressure)
{
    const QString prompt
        = QStringLiteral("%1, point %2 of %3: apply %4 %5 (%6 % of range), then enter the reference "
                         "reading and, if a meter is in the loop, its current.")
              .arg(phase == cal::Phase::AsFound ? QStringLiteral("As found") : QStringLiteral("As left"))
              .arg(index + 1)
              .arg(points_.size())
              .arg(QString::number(pressure, 'g', 6), Text(record_.range.unit))
              .arg(percent);
    for (;;) {
        if (!Ask(QStringLiteral("point"), pressure, prompt, true, true))
            return std::nullopt;
        const auto reference = EntryValue(reference_);
        const auto meter = EntryValue(meter_);
        if (!reference)
            status_->setText(QStringLiteral("Enter the reference reading as a number."));
        else if (!meter_->text().trimmed().isEmpty() && !meter)
            status_->setText(QStringLiteral("Enter the meter's current as a number, or leave it empty."));
        else
            return cal::PointEntry { *reference, meter, reference_->text().trimmed().toStdString() };
    }
}

std::optional<cal::Adjustment> CalibrationDialog::ChooseAdjustment(const cal::CalibrationRecord& record)
{
    trimSensor_->setEnabled(true);
    trimOutput_->setEnabled(true);
    const bool pass = cal::AllPass(record.asFound);
    // Sensor trim is pre-ticked only when some as-found point failed. The D/A box is left as it
    // was.
    trimSensor_->setChecked(!pass);
    const QString prompt = QStringLiteral("As found: %1. Tick the trims to make and press Next (none ticked: the "
                                          "check ends as found).")
                               .arg(QString::fromLatin1(cal::Verdict(pass).data()));
    const bool go = Ask(QStringLiteral("adjust"), 0.0, prompt, false, false);
    trimSensor_->setEnabled(false);
    trimOutput_->setEnabled(false);
    if (!go)
        return std::nullopt;
    // Next with nothing ticked is not a cancel: it returns an Adjustment whose Any() is false.
    return cal::Adjustment { trimSensor_->isChecked(), trimOutput_->isChecked() };
}

std::optional<cal::PointEntry> CalibrationDialog::AtTrimPoint(bool upper, double pressure)
{
    const QString prompt = QStringLiteral("Sensor trim, %1 point: apply %2 %3, then enter the reference reading.")
                               .arg(upper ? QStringLiteral("upper") : QStringLiteral("lower"),
                                   QString::number(pressure, 'g', 6), Text(record_.range.unit));
    for (;;) {
        // The meter field stays disabled here, and the entry never carries a meter current.
        if (!Ask(QStringLiteral("trim"), pressure, prompt, true, false))
            return std::nullopt;
        if (const auto reference = EntryValue(reference_))
            return cal::PointEntry { *reference, std::nullopt, reference_->text().trimmed().toStdString() };
        status_->setText(QStringLiteral("Enter the reference reading as a number."));
    }
}

std::optional<double> CalibrationDialog::MeterAtFixedCurrent(double ma)
{
    // Loops until the reading is a number that MeterReadingFits accepts for this current, or the
    // technician cancels.
    const QString prompt = QStringLiteral("D/A trim: the output is fixed at %1 mA. Enter the meter's reading.").arg(ma);
    for (;;) {
        if (!Ask(QStringLiteral("meter"), ma, prompt, false, true))
            return std::nullopt;
        // The instrument takes readings within half a milliampere of the fixed current.
        if (const auto reading = EntryValue(meter_); reading && MeterReadingFits(ma, *reading))
            return reading;
        status_->setText(QStringLiteral("Enter the meter's reading in mA, within %1 mA of %2.")
                             .arg(static_cast<double>(kMeterBoundMa))
                             .arg(ma));
    }
}

// Appends one row per judged point in the header's column order. For example, the current cell
// reads "12.003 (12.000) meter" when the current came from the meter. The error columns always
// carry a sign, as in "+0.125".
void CalibrationDialog::PointJudged(cal::Phase phase, const cal::PointResult& r)
{
    const int row = table_->rowCount();
    table_->insertRow(row);
    const cal::Measurement& m = r.measured;
    const QStringList cells {
        phase == cal::Phase::AsFound ? QStringLiteral("As found") : QStringLiteral("As left"),
        QString::number(m.percent),
        Text(cal::ReferenceText(m)),
        QStringLiteral("%1 (%2)").arg(QString::number(m.pv.mean, 'f', 4), QString::number(m.pv.spread, 'f', 4)),
        QString::asprintf("%+.3f", r.pvErrorPercent),
        QStringLiteral("%1 (%2)%3")
            .arg(QString::number(r.currentMa, 'f', 3), QString::number(r.idealMa, 'f', 3),
                r.source == cal::CurrentSource::Meter ? QStringLiteral(" meter") : QString()),
        QString::asprintf("%+.3f", r.currentErrorPercent),
        QString::fromLatin1(cal::Verdict(r.pass).data()),
    };
    for (int c = 0; c < cells.size(); ++c)
        table_->setItem(row, c, new QTableWidgetItem(cells[c]));
    table_->scrollToBottom();
}

void CalibrationDialog::Progress(const std::string& line)
{
    SetStatus(Text(line));
}

// Unlike the base class, the reason is also kept in refused_, so the repeated question opens with
// it.
void CalibrationDialog::Refused(const std::string& why)
{
    refused_ = Text(why);
    SetStatus(QStringLiteral("not taken: ") + refused_);
}

void AddCalibrationMenu(QMenu& tools, QWidget& window, std::function<CalibrationDialog::Services()> services)
{
    // Each trigger calls the services factory afresh and runs the dialog modally on the stack; it
    // is destroyed when exec returns. The captured window reference must outlive the action.
    QAction* check = tools.addAction(QStringLiteral("Calibration Check…"));
    check->setObjectName(QStringLiteral("ActionCalibrationCheck"));
    QObject::connect(check, &QAction::triggered, &window, [&window, services] {
        CalibrationDialog dialog(services(), &window);
        dialog.exec();
    });
}

} // namespace lw
