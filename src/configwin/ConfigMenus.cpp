/*
 * Adds the configuration entries to the File menu and feeds the write journal from the session's
 * transactions. Saving and comparing both start with CanSend and then read every parameter through
 * ReadInstrument, whose commands go through a Sender that prepares the line before the first
 * command only. Comparing opens a CompareDialog; its Write button leads to WriteToInstrument,
 * which runs the restore checks, plans the steps, checks the values, asks for confirmation with
 * the list of steps, then runs them and marks each row's result. All user interaction goes through
 * the askFileName, confirm and inform hooks, and a link that stops answering is handed to the
 * window through LinkLost.
 */
#include "ConfigMenus.h"

#include "CommandRun.h"
#include "CompareDialog.h"
#include "ConnectionState.h"
#include "InstrumentSession.h"
#include "LogTimes.h"
#include "WholeFile.h"
#include "WriteChecks.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lw {
namespace {

const QString kConfigFilter = QStringLiteral("Configuration (*.json);;All files (*)");

// Joins the parameter names with ", ": parameters "A" and "B" give "A, B", and an empty list gives
// an empty string.
QString Names(const std::vector<const ConfigParameter*>& parameters)
{
    QStringList names;
    for (const ConfigParameter* p : parameters)
        names << QString::fromLatin1(p->name.data(), p->name.size());
    return names.join(QStringLiteral(", "));
}

} // namespace

// The window is the QObject parent, so this object is deleted together with the window.
ConfigMenus::ConfigMenus(QMenu& file, ConfigWindowParts parts)
    : QObject(&parts.window)
    , parts_(std::move(parts))
{
    // Default dialogs; tests replace these hooks before triggering an action.
    askFileName = [this](const QString& caption, bool save, const QString& filter) {
        return save ? QFileDialog::getSaveFileName(&parts_.window, caption, {}, filter)
                    : QFileDialog::getOpenFileName(&parts_.window, caption, {}, filter);
    };
    confirm = [this](const QString& text) {
        return QMessageBox::question(&parts_.window, QStringLiteral("Loopwise Tool"), text) == QMessageBox::Yes;
    };
    inform = [this](const QString& text) {
        QMessageBox::information(&parts_.window, QStringLiteral("Loopwise Tool"), text);
    };
    // An empty journal path means no journal and no observer on the session.
    if (!parts_.journalPath.empty()) {
        journal_ = std::make_unique<WriteJournal>(parts_.journalPath);
        parts_.session.SetTransactionObserver(
            [this](TransactionPhase phase, std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply) {
                journal_->Observe(phase, request, reply);
                // Failed() stays set once a line could not be written, so without journalReported_
                // every later transaction would report again; the fault is told once.
                if (journal_->Failed() && !journalReported_ && parts_.report) {
                    journalReported_ = true;
                    parts_.report(QString::fromStdString("*** Write journal: " + journal_->LastError()));
                }
            });
    }
    logTimes_ = new LogTimes(parts_.memo);

    file.addSeparator();
    // Each entry holds the menu text, an object name by which the action can be found, and the
    // slot that its triggered signal runs.
    const struct {
        const char* text;
        const char* name;
        void (ConfigMenus::*slot)();
    } entries[] = {
        { "Save Configuration…", "ActionSaveConfiguration", &ConfigMenus::SaveConfiguration },
        { "Compare with Instrument…", "ActionCompareWithInstrument", &ConfigMenus::CompareWithInstrument },
        { "Show Write Journal", "ActionShowWriteJournal", &ConfigMenus::ShowWriteJournal },
        { "Save Log…", "ActionSaveLog", &ConfigMenus::SaveLog },
    };
    for (const auto& entry : entries) {
        QAction* action = file.addAction(QString::fromUtf8(entry.text));
        action->setObjectName(QString::fromLatin1(entry.name));
        connect(action, &QAction::triggered, this, entry.slot);
    }
}

ConfigMenus::~ConfigMenus()
{
    // Removes the observer, which captures this, so the session cannot call into a destroyed
    // object.
    if (journal_)
        parts_.session.SetTransactionObserver({});
}

bool ConfigMenus::CanSend()
{
    // The connection is checked first, then the other loop. An unset busy hook counts as not busy.
    if (!parts_.state.Connected) {
        inform(QStringLiteral("No instrument is connected: connect first."));
        return false;
    }
    if (parts_.busy && parts_.busy()) {
        inform(QStringLiteral("\"Auto Read\" is running: stop it first."));
        return false;
    }
    return true;
}

CommandSender ConfigMenus::Sender()
{
    // The line is emptied before the first command only; each one after follows the last reply.
    return [this, first = true](const CommandLayout& command, std::span<const std::uint8_t> data) mutable {
        const LineStart start = first ? LineStart::Prepare : LineStart::AsIs;
        first = false;
        return parts_.session.RunRaw(command.number, data, start);
    };
}

std::optional<Configuration> ConfigMenus::ReadInstrument(const QString& title)
{
    // The progress range is the number of configuration parameters. The callback receives the
    // count done, and returning false (after Cancel) stops the read.
    const auto total = static_cast<int>(ConfigParameters().size());
    QProgressDialog progress(title, QStringLiteral("Cancel"), 0, total, &parts_.window);
    progress.setObjectName(QStringLiteral("ConfigProgress"));
    progress.setWindowModality(Qt::WindowModal);
    // Zero minimum duration makes the progress dialog appear at once instead of after a delay.
    progress.setMinimumDuration(0);
    Configuration config;
    const ReadOutcome outcome
        = ReadConfiguration(Sender(), parts_.state.LongAddress, config, [&](std::size_t done, std::size_t) {
              progress.setValue(static_cast<int>(done));
              return !progress.wasCanceled();
          });
    // Closes the progress dialog before any message box appears.
    progress.reset();
    if (outcome == ReadOutcome::Cancelled) {
        inform(QStringLiteral("Cancelled: nothing was saved or compared."));
        return std::nullopt;
    }
    if (outcome == ReadOutcome::NoReply) {
        inform(QStringLiteral("No reply from the instrument: nothing was saved or compared."));
        // Runs after the message, so the user sees why before the window's failure path takes
        // over.
        LinkLost();
        return std::nullopt;
    }
    config.toolVersion = LOOPWISE_VERSION;
    config.savedAt = UtcTimestamp();
    return config;
}

void ConfigMenus::SaveConfiguration()
{
    if (!CanSend())
        return;
    QString path = askFileName(QStringLiteral("Save Configuration"), true, kConfigFilter);
    if (path.isEmpty())
        return;
    // A name without an extension gets the filter's, so "Compare with Instrument" lists it; a
    // file already there under that name is replaced only when the user says so.
    if (!QFileInfo(path).fileName().contains(u'.')) {
        path += QStringLiteral(".json");
        if (QFileInfo::exists(path) && !confirm(QStringLiteral("%1 already exists. Replace it?").arg(path)))
            return;
    }
    // The instrument is read only after a name was chosen, so cancelling the dialog sends nothing.
    const auto config = ReadInstrument(QStringLiteral("Reading the configuration…"));
    if (!config)
        return;
    std::string error;
    if (!WriteFileAtomically(path.toStdString(), ConfigurationJson(*config), &error)) {
        inform(QStringLiteral("The configuration was not saved: %1").arg(QString::fromStdString(error)));
        return;
    }
    // Parameters the instrument refused are still saved, marked as refused, and listed for the
    // user.
    QStringList refused;
    for (const ParameterValue& v : config->parameters)
        if (v.refusal)
            refused << QString::fromLatin1(v.parameter->name.data(), v.parameter->name.size());
    inform(QStringLiteral("Configuration saved to %1.").arg(path)
        + (refused.isEmpty() ? QString()
                             : QStringLiteral("\nRefused by the instrument (kept as refused): %1.")
                                   .arg(refused.join(QStringLiteral(", ")))));
}

void ConfigMenus::CompareWithInstrument()
{
    if (!CanSend())
        return;
    const QString path = askFileName(QStringLiteral("Compare with Instrument"), false, kConfigFilter);
    if (path.isEmpty())
        return;
    std::string error;
    const auto text = ReadWholeFile(path.toStdString(), &error);
    // The file is parsed only when it was read; either failure leaves its reason in error.
    const auto file = text ? ParseConfiguration(*text, &error) : std::nullopt;
    if (!file) {
        inform(QStringLiteral("%1 cannot be used: %2. Nothing was sent.").arg(path, QString::fromStdString(error)));
        return;
    }
    // The instrument is read only once the file is usable, so a bad file sends nothing.
    const auto instrument = ReadInstrument(QStringLiteral("Reading the instrument…"));
    if (!instrument)
        return;
    CompareDialog dialog(*file, *instrument, &parts_.window);
    // Captures locals by reference; they stay alive because both exec and the onCompareDialog hook
    // run inside this function.
    dialog.writeToInstrument = [&](CompareDialog& d) { WriteToInstrument(d, *file, *instrument); };
    // With a hook set, the dialog is handed to it instead of being executed, and it is destroyed
    // on return.
    if (onCompareDialog) {
        onCompareDialog(dialog);
        return;
    }
    dialog.exec();
}

void ConfigMenus::WriteToInstrument(CompareDialog& dialog, const Configuration& file, const Configuration& instrument)
{
    // Checked again because the dialog stays open while the connection or Auto Read can change.
    if (!CanSend())
        return;
    std::string reason;
    const RestoreCheck check = CheckRestore(file, instrument, &reason);
    QString because = QString::fromStdString(reason);
    // The first letter is raised so the reason can begin the message.
    if (!because.isEmpty())
        because[0] = because[0].toUpper();
    // A different device type or a write-protected instrument stops the restore outright; a
    // different instrument of the same type only asks.
    if (check == RestoreCheck::AnotherDeviceType || check == RestoreCheck::WriteProtected) {
        inform(because + u'.');
        return;
    }
    if (check == RestoreCheck::AnotherInstrument && !confirm(because + QStringLiteral(". Write to it all the same?")))
        return;
    // The polling address, tags and burst settings name an instrument on its line: to another
    // instrument they go only when asked for on their own.
    bool withIdentity = SameInstrument(file, instrument);
    if (!withIdentity) {
        QString identity;
        // Lists only identity parameters that differ and have a value on both sides, as instrument
        // → file. When none are listed, withIdentity stays false without a question.
        for (const ConfigDifference& row : dialog.Rows().rows)
            if (row.differs && row.file != nullptr && row.instrument != nullptr && IsIdentityParameter(*row.parameter))
                identity += QStringLiteral("\n  %1: %2 → %3")
                                .arg(QString::fromLatin1(row.parameter->name.data(), row.parameter->name.size()),
                                    QString::fromStdString(row.instrument->Shown()),
                                    QString::fromStdString(row.file->Shown()));
        withIdentity = !identity.isEmpty()
            && confirm(QStringLiteral("The file also names another instrument on the line. Write its identity too "
                                      "(No leaves these as the instrument holds them)?")
                + identity);
    }
    std::vector<std::string> skipped;
    std::vector<RestoreStep> plan = PlanRestore(dialog.Rows(), instrument, &skipped, withIdentity);
    if (plan.empty()) {
        inform(QStringLiteral("Nothing to write."));
        return;
    }
    // The file's values pass the checks a write typed by hand passes, or nothing goes.
    if (const std::vector<std::string> refusals = CheckRestoreValues(plan); !refusals.empty()) {
        QString lines;
        for (const std::string& line : refusals)
            lines += QStringLiteral("\n  ") + QString::fromStdString(line);
        inform(QStringLiteral("The file holds values no write may carry; nothing written:") + lines);
        return;
    }
    QString list;
    // One line per step: the parameter names it carries, then its command's name.
    for (const RestoreStep& step : plan)
        list += QStringLiteral("\n  %1: %2")
                    .arg(Names(step.parameters),
                        QString::fromLatin1(step.command->name.data(), step.command->name.size()));
    if (!confirm(QStringLiteral("Write these differences to the instrument?") + list))
        return;
    // After each step, every parameter the step carries is marked; ok only when the step reached
    // Done.
    const bool finished = RunRestore(plan, file, Sender(), [&](const RestoreStep& step) {
        const bool ok = step.state == RestoreStep::State::Done;
        for (const ConfigParameter* p : step.parameters)
            dialog.MarkResult(*p, QString::fromStdString(step.Outcome()), ok);
    });
    // Disabled after any run, finished or not, so the same plan cannot be sent twice from this
    // dialog.
    dialog.WriteButton().setEnabled(false);
    if (!finished) {
        // Sorts the steps into written, no reply (outcome unknown) and not written, for the
        // message.
        const RestoreSummary summary = SummariseRestore(plan);
        inform(QStringLiteral("Stopped: no reply from the instrument.\nWritten: %1\nNo reply, not known whether "
                              "written: %2\nNot written: %3")
                   .arg(QString::fromStdString(summary.written), QString::fromStdString(summary.unknown),
                       QString::fromStdString(summary.unwritten)));
        LinkLost();
    }
}

void ConfigMenus::LinkLost()
{
    // The window's failure path is optional; without it nothing more happens.
    if (parts_.linkLost)
        parts_.linkLost();
}

void ConfigMenus::ShowWriteJournal()
{
    // With no journal path configured, the default path is read.
    const std::string path = parts_.journalPath.empty() ? WriteJournal::DefaultPath() : parts_.journalPath;
    const auto entries = WriteJournal::ReadEntries(path);
    QDialog dialog(&parts_.window);
    dialog.setObjectName(QStringLiteral("WriteJournalDialog"));
    dialog.setWindowTitle(QStringLiteral("Write Journal"));
    auto* table = new QTableWidget(static_cast<int>(entries.size()), 7, &dialog);
    table->setObjectName(QStringLiteral("WriteJournalTable"));
    table->setHorizontalHeaderLabels({ QStringLiteral("Time"), QStringLiteral("Instrument"), QStringLiteral("Command"),
        QStringLiteral("Parameter"), QStringLiteral("Before"), QStringLiteral("Sent"), QStringLiteral("Response") });
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < table->rowCount(); ++row) {
        const JournalEntry& e = entries[static_cast<std::size_t>(row)];
        const QString cells[]
            = { QString::fromStdString(e.time), QString::fromStdString(e.longAddress), QString::number(e.command),
                  QString::fromStdString(e.parameter), e.before ? QString::fromStdString(*e.before) : QString(),
                  QString::fromStdString(e.sent), QString::fromStdString(e.response) };
        // Cell order matches the header labels set above.
        for (int column = 0; column < 7; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->resizeColumnsToContents();
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    dialog.resize(900, 480);
    // As with the comparison dialog, a hook receives the dialog in place of exec.
    if (onJournalDialog) {
        onJournalDialog(dialog);
        return;
    }
    dialog.exec();
}

void ConfigMenus::SaveLog()
{
    const QString path
        = askFileName(QStringLiteral("Save Log"), true, QStringLiteral("Log (*.txt *.log);;All files (*)"));
    if (path.isEmpty())
        return;
    // Whole or not at all: a log saved before under that name stays when this one cannot be.
    std::string error;
    // encodeName turns the chosen path into the file system's encoding. The text written is
    // LogTimes' TimedText, not the memo's raw contents.
    if (!WriteWholeFile(QFile::encodeName(path).toStdString(), logTimes_->TimedText().toStdString(), error))
        inform(QStringLiteral("The log was not saved: cannot write %1: %2").arg(path, QString::fromStdString(error)));
}

} // namespace lw
