#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace lw::test {

// tshark's fields of every packet of a capture, one line per packet, fields separated by ';';
// `filter` is a display filter, `options` further tshark options (e.g. "-d" rules). A missing
// tshark fails the test (scripts/setup installs it).
inline QStringList Tshark(
    const QString& capture, const QStringList& fields, const QString& filter = {}, const QStringList& options = {})
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty()) {
        ADD_FAILURE() << "tshark is not installed (scripts/setup installs it)";
        return {};
    }
    QStringList args { QStringLiteral("-n"), QStringLiteral("-r"), capture, QStringLiteral("-T"),
        QStringLiteral("fields"), QStringLiteral("-E"), QStringLiteral("separator=;") };
    for (const QString& f : fields)
        args << QStringLiteral("-e") << f;
    if (!filter.isEmpty())
        args << QStringLiteral("-Y") << filter;
    args << options;
    QProcess p;
    p.start(tshark, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace lw::test
