#pragma once

#include <QObject>

#include <initializer_list>

class QPushButton;
class QWidget;

namespace lw {

// A Read/Write row whose change handler does nothing but enable the row's Write button.
struct WriteRow {
    QWidget* value; // a QLineEdit or a QComboBox
    QPushButton* write;
};

// One group box's handlers. The window creates the modules; each wires its own controls in
// Connect(), beside its handlers.
class Module : public QObject {
public:
    virtual void Connect() = 0;

protected:
    // Wires each row's value control to enable its Write button. An edit counts every change of
    // its text, one set from a reply too (the read then disables Write); a list counts only a
    // selection the user makes, never one set from a reply. Throws std::logic_error for a
    // control of any other kind.
    void ConnectWriteRows(std::initializer_list<WriteRow> rows);
};

} // namespace lw
