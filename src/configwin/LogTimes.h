#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace lw {

// The time each line of the log memo arrived, kept beside the memo's text (in its blocks'
// user data) so the memo shows exactly what it always showed. Lines the memo drops take their
// times with them.
class LogTimes : public QObject {
    Q_OBJECT
public:
    explicit LogTimes(QPlainTextEdit& memo);

    // Every line as "2026-12-13T10:00:00.123Z  text".
    QString TimedText() const;

private:
    void Stamp(int position, int added);

    QPlainTextEdit& memo_;
};

} // namespace lw
