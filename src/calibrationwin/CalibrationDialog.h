#pragma once

#include "CalibrationCheck.h"
#include "Certificate.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QSpinBox;
class QTableWidget;

namespace lw {

class InstrumentSession;

// "Tools > Calibration Check…": the check step by step on the instrument on line. The
// reference equipment, technician, notes, tolerance, points and output folder are remembered;
// at the end the certificate (PDF) and the points (CSV) go into the output folder, each written
// whole or not at all; a check the instrument stopped answering keeps the points measured,
// marked INCOMPLETE. Cancel ends the check at any question with the output following the
// process, and writes nothing.
class CalibrationDialog : public QDialog, private cal::Technician {
    Q_OBJECT
public:
    struct Services {
        InstrumentSession& session;
        // Empty when a check may start now, else why not.
        std::function<QString()> whyNotReady;
        std::function<std::unique_ptr<QSettings>()> openSettings;
        std::function<void(const QString&)> log;
        // Called when a check stops or is cancelled: the window takes its failure path if the
        // link gave the instrument up meanwhile.
        std::function<void()> afterStop;
    };

    CalibrationDialog(Services services, QWidget* parent = nullptr);
    ~CalibrationDialog() override;

    // Where the last check's files went (empty until written).
    QString CertificatePath() const { return pdfPath_; }
    QString CsvPath() const { return csvPath_; }
    const cal::CalibrationRecord& Record() const { return record_; }

signals:
    // A question waits for the technician: "point" and "trim" with the pressure to apply,
    // "meter" with the fixed current, "adjust".
    void QuestionAsked(const QString& kind, double value);
    void CheckEnded(const QString& outcome);

public slots:
    void Start();
    void reject() override;

private:
    std::optional<cal::PointEntry> AtPoint(
        cal::Phase phase, std::size_t index, double percent, double pressure) override;
    std::optional<cal::Adjustment> ChooseAdjustment(const cal::CalibrationRecord& record) override;
    std::optional<cal::PointEntry> AtTrimPoint(bool upper, double pressure) override;
    std::optional<double> MeterAtFixedCurrent(double ma) override;
    void PointJudged(cal::Phase phase, const cal::PointResult& result) override;
    void Progress(const std::string& line) override;
    void Refused(const std::string& why) override;

    // Shows a question and waits for Next (true) or Cancel (false).
    bool Ask(const QString& kind, double value, const QString& prompt, bool reference, bool meter);
    std::optional<double> EntryValue(QLineEdit* edit) const;
    void LoadSettings();
    void SaveSettings();
    // The certificate and the points into the output folder; false when either could not be
    // written (the status says why).
    bool WriteOutputs();
    void SetStatus(const QString& text);

    Services services_;
    cal::CalibrationRecord record_;
    std::vector<double> points_;
    QLineEdit* pointsEdit_;
    QDoubleSpinBox* tolerance_;
    QSpinBox* samples_;
    QLineEdit* refName_;
    QLineEdit* refSerial_;
    QLineEdit* refDue_;
    QLineEdit* technician_;
    QPlainTextEdit* notes_;
    QComboBox* paper_;
    QLineEdit* folder_;
    QLabel* prompt_;
    QLineEdit* reference_;
    QLineEdit* meter_;
    QCheckBox* trimSensor_;
    QCheckBox* trimOutput_;
    QTableWidget* table_;
    QLabel* status_;
    QPushButton* start_;
    QPushButton* next_;
    QPushButton* cancel_;
    QEventLoop* waiting_ = nullptr;
    bool answer_ = false;
    // Why the last answer was refused, shown with the question asked again; empty for none.
    QString refused_;
    bool running_ = false;
    QString pdfPath_, csvPath_;
};

// Adds "Calibration Check…" to the window's Tools menu; each use opens a modal dialog on the
// services of that moment.
void AddCalibrationMenu(QMenu& tools, QWidget& window, std::function<CalibrationDialog::Services()> services);

} // namespace lw
