// The Write-row rule: an edit's every text change enables Write, a list only a selection the
// user makes does.
#include "Module.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace lw {
namespace {

// The Write button starts disabled, so any enabling seen in a test is done by ConnectWriteRows.
struct Row {
    Row() { write.setEnabled(false); }
    QPushButton write;
};

TEST(WriteRowsTest, AReplyInAnEditEnablesWriteAReplyInAListDoesNot)
{
    QLineEdit edit;
    QComboBox list;
    list.addItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    Row editRow;
    Row listRow;
    QObject owner;
    // Each pair ties a value control to its Write button; owner is the QObject passed in along
    // with them.
    ConnectWriteRows(owner, { { &edit, &editRow.write }, { &list, &listRow.write } });

    // As a read fills them.
    list.setCurrentIndex(2);
    edit.setText(QStringLiteral("+1.5000e+00"));
    // setCurrentIndex, as a read uses it, does not enable the list's Write, while setText on the
    // edit does enable the edit's Write.
    EXPECT_FALSE(listRow.write.isEnabled());
    EXPECT_TRUE(editRow.write.isEnabled());

    // The user picks another item.
    QTest::keyClick(&list, Qt::Key_Up);
    // Key_Up from index 2 moves the list to 1, a change the user makes, so the list's Write is now
    // enabled.
    ASSERT_EQ(list.currentIndex(), 1);
    EXPECT_TRUE(listRow.write.isEnabled());
}

TEST(WriteRowsTest, TypingIntoAnEditEnablesItsWriteOnly)
{
    QLineEdit first;
    QLineEdit second;
    Row firstRow;
    Row secondRow;
    QObject owner;
    ConnectWriteRows(owner, { { &first, &firstRow.write }, { &second, &secondRow.write } });
    // Only the edit that was typed into gets its Write enabled.
    QTest::keyClicks(&second, "12");
    EXPECT_FALSE(firstRow.write.isEnabled());
    EXPECT_TRUE(secondRow.write.isEnabled());
}

TEST(WriteRowsTest, TypingIntoAnEditableListIsAChangeThatNeverJoinsTheList)
{
    QComboBox list;
    list.setEditable(true);
    list.addItems({ QStringLiteral("PV"), QStringLiteral("mA") });
    Row row;
    QObject owner;
    ConnectWriteRows(owner, { { &list, &row.write } });
    list.setCurrentIndex(1); // as a read sets it
    EXPECT_FALSE(row.write.isEnabled());

    // Text typed into the combo's own line edit counts as a change.
    QTest::keyClicks(list.lineEdit(), "x");
    EXPECT_TRUE(row.write.isEnabled());
    QTest::keyClick(list.lineEdit(), Qt::Key_Return);
    // An editable QComboBox by default adds typed text on Return; a count still of 2 shows the
    // text was not added.
    EXPECT_EQ(list.count(), 2);
}

TEST(WriteRowsTest, AControlWithoutARuleIsRefused)
{
    QPushButton notAValue;
    notAValue.setObjectName(QStringLiteral("BTN_Read"));
    Row row;
    QObject owner;
    // A push button is neither an edit nor a list, so ConnectWriteRows throws std::logic_error
    // rather than wiring it.
    EXPECT_THROW(ConnectWriteRows(owner, { { &notAValue, &row.write } }), std::logic_error);
}

} // namespace
} // namespace lw
