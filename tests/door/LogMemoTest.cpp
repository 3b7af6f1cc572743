// The log memo keeps the most recent lines up to its cap, says how many went before them, and
// "Clear" starts it afresh.
#include "LogMemo.h"

#include <QPlainTextEdit>
#include <QStringList>

#include <gtest/gtest.h>

namespace lw {
namespace {

QStringList Lines(const QPlainTextEdit& memo)
{
    return memo.toPlainText().split(u'\n');
}

QString Line(int n)
{
    return QStringLiteral("line %1").arg(n);
}

// After any number of lines: never more than the cap; the last lines in order up to the newest;
// the marker first once any went, with the exact number that went.
TEST(LogMemoTest, KeepsTheNewestLinesUnderTheCapBehindAMarkerWithTheCountDropped)
{
    const struct {
        int maxLines;
        int appended;
        int shown; // marker included
    } cases[] = {
        { 10, 5, 5 }, { 10, 10, 10 }, { 10, 11, 9 }, // over the cap: down to nine tenths
        { 10, 12, 10 }, { 10, 13, 9 }, { 10, 1000, 10 }, { 100, 1001, 99 },
        { 2, 7, 2 }, // the smallest cap: the marker and the newest line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxLines << " lines at most, " << c.appended << " appended");
        QPlainTextEdit widget;
        LogMemo memo(widget, c.maxLines);
        for (int n = 1; n <= c.appended; ++n)
            memo.Append(Line(n));
        const QStringList lines = Lines(widget);
        ASSERT_EQ(lines.size(), c.shown);
        EXPECT_EQ(memo.Lines(), c.shown);
        const int kept = c.appended > c.maxLines ? c.shown - 1 : c.shown;
        const long long dropped = c.appended - kept;
        EXPECT_EQ(memo.Dropped(), dropped);
        if (dropped > 0) {
            EXPECT_EQ(lines.front(), QStringLiteral("[%1 earlier lines dropped]").arg(dropped));
        }
        for (int i = 0; i < kept; ++i)
            ASSERT_EQ(lines[lines.size() - kept + i], Line(c.appended - kept + 1 + i));
    }
}

TEST(LogMemoTest, AnEntryOfSeveralLinesCountsEachAndClearingStartsTheCountAgain)
{
    QPlainTextEdit widget;
    LogMemo memo(widget, 10);
    for (int n = 1; n <= 9; ++n)
        memo.Append(Line(n));
    memo.Append(QStringLiteral("\n*** Unable to send message\n")); // three lines
    EXPECT_EQ(memo.Lines(), 9);
    EXPECT_EQ(memo.Dropped(), 4);
    EXPECT_EQ(
        Lines(widget).mid(6), (QStringList { QString(), QStringLiteral("*** Unable to send message"), QString() }));

    // Emptied by "Clear": nothing shown, nothing counted, the next drop counts from zero.
    memo.Clear();
    EXPECT_EQ(widget.toPlainText(), QString());
    EXPECT_EQ(memo.Lines(), 0);
    EXPECT_EQ(memo.Dropped(), 0);
    for (int n = 1; n <= 11; ++n)
        memo.Append(Line(n));
    EXPECT_EQ(Lines(widget).front(), QStringLiteral("[3 earlier lines dropped]"));

    // Emptied behind its back (the widget itself cleared): the count starts again as well.
    widget.clear();
    for (int n = 1; n <= 11; ++n)
        memo.Append(Line(n));
    EXPECT_EQ(Lines(widget).front(), QStringLiteral("[3 earlier lines dropped]"));
    EXPECT_EQ(Lines(widget).back(), Line(11));
}

} // namespace
} // namespace lw
