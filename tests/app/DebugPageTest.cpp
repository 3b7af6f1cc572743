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

namespace lw {
namespace {

TEST(DebugPageTest, NumberConversionTabConvertsBothWays)
{
    test::TestPlatform platform;
    THart6Com window(platform);
    const Ui::THart6Com& ui = window.Form();

    struct HexCase {
        QString hex;
        QString decimal;
    };
    for (const HexCase& c : { HexCase { "42 c8 00 00", "100" }, HexCase { "c0 01 02 03", "-2.01574778556824" },
             HexCase { "41 20 00 00", "10" } }) {
        ui.HARTEdt->clear();
        QTest::keyClicks(ui.HARTEdt, c.hex);
        EXPECT_EQ(ui.FloatEdt->text(), c.decimal) << c.hex.toStdString();
    }

    struct DecimalCase {
        QString typed;
        QString hex;
    };
    // Text that is not a number leaves the last output in place.
    for (const DecimalCase& c : { DecimalCase { "-100", "c2 c8 00 00" }, DecimalCase { "10", "41 20 00 00" },
             DecimalCase { "1x", "41 20 00 00" }, DecimalCase { "", "41 20 00 00" },
             DecimalCase { " 1.5e0 ", "3f c0 00 00" } }) {
        ui.Float2Edt->setText(c.typed);
        EXPECT_EQ(ui.HART2Edt->text(), c.hex) << c.typed.toStdString();
    }
}

} // namespace
} // namespace lw
