#pragma once

#include <QApplication>

#include <functional>

namespace lw {

// The application object: an exception escaping an event handler is shown in the standard
// error dialog and the event loop goes on.
class LoopwiseApplication : public QApplication {
    Q_OBJECT
public:
    using ErrorReporter = std::function<void(const QString& message)>;

    LoopwiseApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces the error dialog (tests record the messages instead).
    void SetErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }

private:
    ErrorReporter reporter_;
};

} // namespace lw
