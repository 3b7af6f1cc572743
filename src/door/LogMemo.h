#pragma once

#include <QString>

class QPlainTextEdit;

namespace lw {

// The log memo: whole lines appended at the end, the most recent ones kept. A memo that grew
// without bound would take some 800 bytes a line, gigabytes over a week of "Auto Read"; so once
// it holds maxLines lines the oldest tenth goes in one step and the first line says how many
// lines were dropped so far ("[1234 earlier lines dropped]").
class LogMemo {
public:
    static constexpr int kMaxLines = 100'000;

    explicit LogMemo(QPlainTextEdit& memo, int maxLines = kMaxLines);

    void Append(const QString& line);
    // Empties the memo and gives its memory back to the system.
    void Clear();

    // Lines shown, the marker line included.
    int Lines() const;
    // Lines dropped since the memo was last emptied.
    long long Dropped() const { return dropped_; }
    int MaxLines() const { return maxLines_; }
    static QString DroppedText(long long dropped);

private:
    void DropOldest();

    QPlainTextEdit& memo_;
    int maxLines_;
    long long dropped_ = 0;
};

} // namespace lw
