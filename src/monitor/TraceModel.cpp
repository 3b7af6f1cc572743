/*
 * Serves the line monitor's rows to a Qt view as a flat table with no child rows. Rows live in a
 * deque: Append adds them at the end and trims the oldest from the front so no more than kCapacity
 * remain, announcing the removal and then the insertion to attached views. data chooses text,
 * colour and font for each role from the row's flags. Cell converts a stored UTF-8 cell to a
 * QString for both display and export.
 */
#include "TraceModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace lw {

int TraceModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a request for child rows, and this table has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TraceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TraceRow::kColumnCount;
}

QString TraceModel::Cell(int row, int column) const
{
    // There is no bounds check here: callers must pass a row and column in range, as data does
    // after its own check.
    const std::string& text = Row(row).row.cells[static_cast<std::size_t>(column)];
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TraceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= TraceRow::kColumnCount)
        return {};
    const TraceRow& row = Row(index.row()).row;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return Cell(index.row(), index.column());
    case Qt::ForegroundRole:
        // The foreground checks run in this order, so on a timeout row a failing check cell or
        // line-error cell stays red rather than brown.
        if (row.badCheck && index.column() == TraceRow::kCheck)
            return QBrush(QColor(0xB0, 0x00, 0x00));
        if (row.lineError && index.column() == TraceRow::kLineErrors)
            return QBrush(QColor(0xB0, 0x00, 0x00));
        if (row.kind == TraceKind::Timeout)
            return QBrush(QColor(0x80, 0x50, 0x00));
        return {};
    case Qt::BackgroundRole:
        // Cleared outranks a bad check, which outranks a request, so a cleared row with a bad
        // check shows yellow.
        if (row.cleared)
            return QBrush(QColor(0xFF, 0xF0, 0xB0));
        if (row.badCheck)
            return QBrush(QColor(0xFF, 0xE0, 0xE0));
        if (row.kind == TraceKind::Request)
            return QBrush(QColor(0xEE, 0xF4, 0xFF));
        return {};
    case Qt::FontRole:
        if (row.cleared) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant TraceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Anything but horizontal display text falls back to the base class, which also supplies the
    // vertical row numbers.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= TraceRow::kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    const std::string_view header = TraceRow::kHeaders[static_cast<std::size_t>(section)];
    return QString::fromLatin1(header.data(), static_cast<qsizetype>(header.size()));
}

void TraceModel::Append(std::vector<MonitorRow> rows)
{
    if (rows.empty())
        return;
    // Only the newest kCapacity incoming rows can survive, so older ones are dropped before the
    // model is touched; with a capacity of 100 and 130 new rows, the first 30 go.
    if (rows.size() > kCapacity)
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rows.size() - kCapacity));
    // Counts the held rows that must go so that old and new rows together fit: with a capacity of
    // 100, 90 rows held and 20 arriving, rows 0 to 9 are removed.
    const std::size_t excess = rows_.size() + rows.size() > kCapacity ? rows_.size() + rows.size() - kCapacity : 0;
    if (excess > 0) {
        beginRemoveRows({}, 0, static_cast<int>(excess) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(excess));
        endRemoveRows();
    }
    // Removal finishes before this, so first is the shrunken size and the inserted indices match
    // what views were told.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (MonitorRow& row : rows)
        rows_.push_back(std::move(row));
    endInsertRows();
}

void TraceModel::Clear()
{
    // A reset tells views to drop all their row state at once, instead of a removal notice for
    // every row.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

} // namespace lw
