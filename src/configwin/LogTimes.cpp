/*
 * Records the UTC time at which each line of a plain-text memo first appeared, and renders the
 * memo with those times. The constructor hooks the document's contentsChange signal, so Stamp tags
 * new or changed blocks as they arrive. TimedText later reads the tags back in block order, one
 * output line per block.
 */
#include "LogTimes.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace lw {
namespace {

class LineTime : public QTextBlockUserData {
public:
    explicit LineTime(QDateTime at)
        : at_(std::move(at))
    {
    }
    const QDateTime& At() const { return at_; }

private:
    QDateTime at_;
};

} // namespace

LogTimes::LogTimes(QPlainTextEdit& memo)
    : QObject(&memo)
    , memo_(memo)
{
    connect(memo.document(), &QTextDocument::contentsChange, this,
        [this](int position, int, int added) { Stamp(position, added); });
}

void LogTimes::Stamp(int position, int added)
{
    QTextDocument& document = *memo_.document();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The block holding the end of the inserted text, e.g. position 40 with 12 characters added
    // gives the block at 52, which is where the walk stops.
    const QTextBlock last = document.findBlock(position + added);
    for (QTextBlock block = document.findBlock(position); block.isValid(); block = block.next()) {
        // A block that already carries a time keeps it, so editing or extending a line never
        // restamps it; only blocks without one take `now`.
        if (block.userData() == nullptr)
            block.setUserData(new LineTime(now));
        if (block == last)
            break;
    }
}

QString LogTimes::TimedText() const
{
    QString out;
    const QTextDocument& document = *memo_.document();
    if (document.isEmpty())
        return out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const auto* time = static_cast<const LineTime*>(block.userData());
        // A block with no time, such as one never passed to Stamp, shows "-" where the time would
        // be.
        out += (time != nullptr ? time->At().toString(Qt::ISODateWithMs) : QStringLiteral("-")) + QStringLiteral("  ")
            + block.text() + u'\n';
    }
    return out;
}

} // namespace lw
