#pragma once

#include "Configuration.h"
#include "WriteJournal.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QPlainTextEdit;
class QWidget;

namespace lw {

class CompareDialog;
class InstrumentSession;
class LogTimes;
struct ConnectionState;

// What the File menu's configuration entries need of the window.
struct ConfigWindowParts {
    QWidget& window;
    InstrumentSession& session;
    ConnectionState& state;
    QPlainTextEdit& memo;
    // True while another loop owns the link ("Auto Read"): nothing may be sent then.
    std::function<bool()> busy;
    // Where the write journal goes; empty for none.
    std::string journalPath;
    // Called when the instrument stopped answering part-way: the window's failure path.
    std::function<void()> linkLost;
    // Tells the user of a fault of the tool's own (the write journal cannot be written): the
    // log and the status bar.
    std::function<void(const QString&)> report;
};

// "Save Configuration…", "Compare with Instrument…", "Show Write Journal" and "Save Log…" in
// the window's File menu, and the write journal fed from every transaction of the window's link.
class ConfigMenus : public QObject {
    Q_OBJECT
public:
    ConfigMenus(QMenu& file, ConfigWindowParts parts);
    ~ConfigMenus() override;

    void SaveConfiguration();
    void CompareWithInstrument();
    void ShowWriteJournal();
    void SaveLog();

    // The dialogs, replaceable in tests: a file name to save to (save) or open, of the
    // filter's kind; a yes/no question; a message.
    std::function<QString(const QString& caption, bool save, const QString& filter)> askFileName;
    std::function<bool(const QString& text)> confirm;
    std::function<void(const QString& text)> inform;
    // Told of each comparison dialog before it shows (tests click in it and close it).
    std::function<void(CompareDialog&)> onCompareDialog;
    // Told of the journal table before it shows.
    std::function<void(QWidget&)> onJournalDialog;

private:
    bool CanSend();
    // Reads the instrument with a cancellable progress dialog; nothing when cancelled or
    // when it did not answer (the message has been shown).
    std::optional<Configuration> ReadInstrument(const QString& title);
    CommandSender Sender();
    void LinkLost();
    void WriteToInstrument(CompareDialog& dialog, const Configuration& file, const Configuration& instrument);

    ConfigWindowParts parts_;
    std::unique_ptr<WriteJournal> journal_;
    bool journalReported_ = false; // a failing journal is reported once
    LogTimes* logTimes_ = nullptr;
};

} // namespace lw
