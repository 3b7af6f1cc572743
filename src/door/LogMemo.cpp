#include "LogMemo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lw {

LogMemo::LogMemo(QPlainTextEdit& memo, int maxLines)
    : memo_(memo)
    , maxLines_(std::max(maxLines, 2))
{
    // An undo history would keep every dropped line (and the memo is read-only anyway).
    memo_.document()->setUndoRedoEnabled(false);
}

void LogMemo::Append(const QString& line)
{
    memo_.appendPlainText(line);
    if (Lines() > maxLines_)
        DropOldest();
}

int LogMemo::Lines() const
{
    const QTextDocument* document = memo_.document();
    // An empty memo is one empty block.
    return document->isEmpty() ? 0 : document->blockCount();
}

QString LogMemo::DroppedText(long long dropped)
{
    return QStringLiteral("[%1 earlier lines dropped]").arg(dropped);
}

void LogMemo::DropOldest()
{
    QTextDocument* document = memo_.document();
    // The memo may have been emptied behind this object's back: then the count starts anew.
    const bool marked = dropped_ > 0 && document->firstBlock().text() == DroppedText(dropped_);
    if (!marked)
        dropped_ = 0;
    // Down to nine tenths of the cap with the marker, so that dropping happens once in a while
    // (and at least the marker and the newest line stay).
    const int keep = std::max(maxLines_ - std::max(maxLines_ / 10, 1), 2);
    const int remove = document->blockCount() - (keep - 1);
    dropped_ += remove - (marked ? 1 : 0);

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(document->findBlockByNumber(remove).position(), QTextCursor::KeepAnchor);
    cursor.insertText(DroppedText(dropped_) + QChar(u'\n'));
    cursor.endEditBlock();
}

void LogMemo::Clear()
{
    memo_.clear();
    dropped_ = 0;
#if defined(__GLIBC__)
    // The freed text lies in the middle of the heap; without this the process keeps it.
    ::malloc_trim(0);
#endif
}

} // namespace lw
