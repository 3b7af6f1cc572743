#include "Module.h"

#include "CommandContext.h"
#include "ModuleLocking.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

#include <stdexcept>

namespace lw {

void ConnectWriteRows(QObject& owner, std::initializer_list<WriteRow> rows)
{
    for (const WriteRow& row : rows) {
        QPushButton* write = row.write;
        // A Write button kept disabled for the instrument on line stays so.
        auto enableWrite = [write] {
            if (!write->property(ModuleLocking::kBlockedProperty).toBool())
                write->setEnabled(true);
        };
        if (auto* edit = qobject_cast<QLineEdit*>(row.value))
            QObject::connect(edit, &QLineEdit::textChanged, &owner, enableWrite);
        else if (auto* list = qobject_cast<QComboBox*>(row.value)) {
            QObject::connect(list, &QComboBox::activated, &owner, enableWrite);
            // An editable list takes typing as a change too; what is typed never joins the
            // list, so its rows stay the table's rows.
            if (QLineEdit* typed = list->lineEdit()) {
                list->setInsertPolicy(QComboBox::NoInsert);
                QObject::connect(typed, &QLineEdit::textEdited, &owner, enableWrite);
            }
        } else
            throw std::logic_error("no write rule for " + row.value->objectName().toStdString());
    }
}

Module::Module(CommandContext& ctx)
    : ctx_(ctx)
    , ui_(ctx.Form())
    , session_(ctx.Session())
{
}

} // namespace lw
