#include "Module.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace lw {

void Module::ConnectWriteRows(std::initializer_list<WriteRow> rows)
{
    for (const WriteRow& row : rows) {
        QPushButton* write = row.write;
        auto enableWrite = [write] { write->setEnabled(true); };
        if (auto* edit = qobject_cast<QLineEdit*>(row.value))
            connect(edit, &QLineEdit::textChanged, this, enableWrite);
        else if (auto* list = qobject_cast<QComboBox*>(row.value))
            connect(list, &QComboBox::activated, this, enableWrite);
        else
            throw std::logic_error("no write rule for " + row.value->objectName().toStdString());
    }
}

} // namespace lw
