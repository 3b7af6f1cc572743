// The access code behind which the engineering page hides.
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(DebugPageTest, PageShownExactlyForTheCodeWithoutSurroundingBlanks)
{
    struct Case {
        QString entry;
        bool shown;
    };
    const Case cases[] = {
        { "63846384", true },
        { "  63846384\t ", true },
        { QString(u'\x01') + "63846384" + u'\x1f', true }, // control characters count as blanks
        { "638463841", false },
        { "6384638", false },
        { "6384 6384", false },
        { QString(QChar(0xA0)) + "63846384", false }, // a no-break space is not a blank
        { "", false },
    };
    test::TestPlatform platform;
    THart6Com window(platform);
    const Ui::THart6Com& ui = window.Form();
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        // Start from the opposite state, so each click must decide.
        ui.PageControl1->setVisible(!c.shown);
        ui.PasswordEdt->setText(c.entry);
        QTest::mouseClick(ui.Button2, Qt::LeftButton);
        EXPECT_EQ(ui.PageControl1->isVisible(), c.shown);
        EXPECT_EQ(ui.PasswordEdt->text(), c.entry) << "the entry stays";
    }
    EXPECT_TRUE(ui.Memo1->toPlainText().isEmpty());
}

} // namespace
} // namespace lw
