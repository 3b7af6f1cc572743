#pragma once

#include "Configuration.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace lw {

// The file against the instrument: one row per parameter (parameter, file, instrument,
// result), differences marked, "Differences only" hides the rest. "Write to Instrument" hands
// the comparison to writeToInstrument, which marks each row's result through MarkResult.
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    CompareDialog(const Configuration& file, const Configuration& instrument, QWidget* parent = nullptr);

    QTableWidget& Table() { return *table_; }
    QCheckBox& DifferencesOnly() { return *differencesOnly_; }
    QPushButton& WriteButton() { return *write_; }
    QLabel& Counter() { return *counter_; }
    const Comparison& Rows() const { return comparison_; }

    // The result column of the parameter's row.
    void MarkResult(const ConfigParameter& parameter, const QString& text, bool ok);

    std::function<void(CompareDialog&)> writeToInstrument;

private:
    void Filter();

    Configuration file_, instrument_;
    Comparison comparison_;
    QTableWidget* table_ = nullptr;
    QCheckBox* differencesOnly_ = nullptr;
    QPushButton* write_ = nullptr;
    QLabel* counter_ = nullptr;
};

} // namespace lw
