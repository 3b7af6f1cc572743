#pragma once

#include <QObject>

#include <initializer_list>

class QPushButton;
class QWidget;

namespace Ui {
class THart6Com;
}

namespace lw {

class CommandContext;
class InstrumentSession;

// A Read/Write row whose change handler does nothing but enable the row's Write button.
struct WriteRow {
    QWidget* value; // a QLineEdit or a QComboBox
    QPushButton* write;
};

// Wires each row's value control to enable its Write button, for as long as owner lives. An
// edit counts every change of its text, one set from a reply too (the read then disables
// Write); a list counts only what the user does (a selection, or typing into an editable list,
// whose typed text never joins the list), never a selection set from a reply. Throws
// std::logic_error for a control of any other kind.
void ConnectWriteRows(QObject& owner, std::initializer_list<WriteRow> rows);

// One group box's handlers, with the door, the form and the instrument session at hand. The window creates
// the modules; each wires its own controls in Connect(), beside its handlers.
class Module : public QObject {
public:
    explicit Module(CommandContext& ctx);
    virtual void Connect() = 0;

protected:
    void ConnectWriteRows(std::initializer_list<WriteRow> rows) { lw::ConnectWriteRows(*this, rows); }

    CommandContext& ctx_;
    Ui::THart6Com& ui_;
    InstrumentSession& session_;
};

} // namespace lw
