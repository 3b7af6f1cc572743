/*
 * Builds the dialog that sets a saved configuration beside one just read from the instrument. The
 * constructor copies both configurations and runs CompareConfigurations once. It then fills a
 * four-column table so that table row i always stands for comparison_.rows[i], a match that Filter
 * and MarkResult rely on to hide rows and to find the row of a parameter. The Write button only
 * calls the writeToInstrument hook, which the caller sets after construction and which reports
 * back row by row through MarkResult.
 */
#include "CompareDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lw {
namespace {

// A side without the parameter shows "(none)". Otherwise the cell is the shown value, followed by
// a space and the unit when there is one: a shown "20" with unit "mA" becomes "20 mA".
QString Cell(const ParameterValue* value)
{
    if (value == nullptr)
        return QStringLiteral("(none)");
    const std::string unit = value->Unit();
    return QString::fromStdString(value->Shown() + (unit.empty() ? "" : " " + unit));
}

const QColor kDifferent(255, 228, 196);

} // namespace

CompareDialog::CompareDialog(const Configuration& file, const Configuration& instrument, QWidget* parent)
    : QDialog(parent)
    , file_(file)
    , instrument_(instrument)
    , comparison_(CompareConfigurations(file_, instrument_))
{
    setObjectName(QStringLiteral("CompareDialog"));
    setWindowTitle(QStringLiteral("Compare with Instrument"));
    table_ = new QTableWidget(static_cast<int>(comparison_.rows.size()), 4, this);
    table_->setObjectName(QStringLiteral("CompareTable"));
    table_->setHorizontalHeaderLabels({ QStringLiteral("Parameter"), QStringLiteral("File"),
        QStringLiteral("Instrument"), QStringLiteral("Result") });
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Table row indices equal comparison row indices and nothing reorders the table afterwards, so
    // later lookups by row number stay valid.
    for (int row = 0; row < table_->rowCount(); ++row) {
        const ConfigDifference& d = comparison_.rows[static_cast<std::size_t>(row)];
        // The result column starts empty; MarkResult fills it once a write has been tried.
        const QString cells[] = { QString::fromLatin1(d.parameter->name.data(), d.parameter->name.size()), Cell(d.file),
            Cell(d.instrument), QString() };
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Every cell of a differing row is highlighted and bold, the still-empty result cell
            // included.
            if (d.differs) {
                item->setBackground(kDifferent);
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            table_->setItem(row, column, item);
        }
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);

    const std::size_t differences = comparison_.Differences();
    QString counter
        = differences == 1 ? QStringLiteral("1 difference. ") : QStringLiteral("%1 differences. ").arg(differences);
    // counterMoved is optional: empty means the instrument keeps no change counter. When it holds
    // true, both identities' changeCounter values are dereferenced for the message.
    if (!comparison_.counterMoved)
        counter += QStringLiteral("The instrument keeps no change counter.");
    else if (*comparison_.counterMoved)
        counter += QStringLiteral("The change counter moved since the file was saved (%1, now %2).")
                       .arg(*file_.identity.changeCounter)
                       .arg(*instrument_.identity.changeCounter);
    else
        counter += QStringLiteral("The change counter has not moved since the file was saved.");
    counter_ = new QLabel(counter, this);
    counter_->setObjectName(QStringLiteral("CompareCounter"));
    differencesOnly_ = new QCheckBox(QStringLiteral("Differences only"), this);
    differencesOnly_->setObjectName(QStringLiteral("DifferencesOnly"));
    write_ = new QPushButton(QStringLiteral("Write to Instrument"), this);
    write_->setObjectName(QStringLiteral("WriteToInstrument"));
    // With no differences there is nothing to write, so the button starts disabled.
    write_->setEnabled(differences > 0);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(differencesOnly_, &QCheckBox::toggled, this, &CompareDialog::Filter);
    // The hook is checked at click time, so a click before a hook is set does nothing.
    connect(write_, &QPushButton::clicked, this, [this] {
        if (writeToInstrument)
            writeToInstrument(*this);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(differencesOnly_);
    buttons->addStretch(1);
    buttons->addWidget(write_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counter_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(760, 560);
}

void CompareDialog::Filter()
{
    // A row is hidden only while the box is ticked and the row does not differ; unticking shows
    // every row again.
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->setRowHidden(
            row, differencesOnly_->isChecked() && !comparison_.rows[static_cast<std::size_t>(row)].differs);
}

void CompareDialog::MarkResult(const ConfigParameter& parameter, const QString& text, bool ok)
{
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Rows are matched by the address of the parameter description, not by its name, so
        // callers must pass the same ConfigParameter object the comparison holds. Every matching
        // row is marked.
        if (comparison_.rows[static_cast<std::size_t>(row)].parameter != &parameter)
            continue;
        QTableWidgetItem* item = table_->item(row, 3);
        item->setText(text);
        item->setForeground(ok ? QColor(0, 110, 0) : QColor(180, 0, 0));
    }
}

} // namespace lw
