#pragma once

#include "FrameTrace.h"
#include "TraceDecoder.h"

#include <QAbstractTableModel>

#include <deque>
#include <vector>

namespace lw {

// A decoded row and the entry it came from (for export); a mark row has an empty entry.
struct MonitorRow {
    TraceRow row;
    TraceEntry entry;
};

// The line monitor's rows: appended at the end, the oldest removed once there are more than
// the frame trace holds, so the view never outgrows the trace.
class TraceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr std::size_t kCapacity = FrameTrace::kCapacity;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Append(std::vector<MonitorRow> rows);
    void Clear();
    const MonitorRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // The cell text, as shown and exported.
    QString Cell(int row, int column) const;

private:
    std::deque<MonitorRow> rows_;
};

} // namespace lw
