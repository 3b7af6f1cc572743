// The form as the user first sees it: every control's kind, text and initial state, and
// whether each caption is readable at this platform's fonts.
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace lw {
namespace {

// One expected starting state per named control. The defaults cover the common case, so most rows
// give only a name, a class and what differs. Initialisation is positional, so setting a late
// field such as tag or listOnly means writing out every field before it, as the Module 8 command
// rows do with `{}, false, true, false, 32767, false, 1`.
struct ControlCase {
    const char* name;
    const char* kind; // class name
    QString text = {}; // caption, title or initial text
    QStringList items = {};
    // BurstStatus is listed as disabled for this reason: its own flag may be on, but
    // BurstStatusPanel is disabled, and the check below confirms that.
    bool enabled = true; // effective, parents included
    // Compared through isVisibleTo(parentWidget()), which looks only at the control's own hidden
    // flag and those of ancestors up to that parent. The fixture never shows the window, so that
    // makes no difference here. The alarm-current rows and PageControl1 set this to false.
    bool visible = true; // within its parent
    bool readOnly = false;
    // Checked only for QLineEdit rows. EDT_Tag, EDT_Message and EDT_LongTag override it with 8, 24
    // and 32.
    int maxLength = 32767; // edits: the toolkit's "no limit"
    // Checked as the inverse of isEditable() on combo boxes. Only COMBO_TransferFunction sets it,
    // so every other drop-down in the table must accept typed text.
    bool listOnly = false; // drop-downs that refuse typed text
    // Compared with the widget's dynamic "tag" property through toInt(). A property that was never
    // set gives an invalid QVariant, whose toInt() is 0, so the default matches controls without a
    // tag.
    int tag = 0;
};

// A no-break space, which is a different character from an ordinary blank. L_SoftVer's caption
// puts three of these before one ordinary space, and QString comparison tells them apart, so
// retyping them as plain spaces fails that row.
const QString kNbsp = QString(QChar(0xA0));

// clang-format off
    const std::vector<ControlCase> kControls = {
        // Group boxes
        { "GroupBox3", "QGroupBox", "Module3-Instr. Infor" },
        { "GroupBox2", "QGroupBox", "Module2-Online" },
        { "GroupBox1", "QGroupBox", "Module1-Comm Setting" },
        { "GroupBox4", "QGroupBox", "Module4-Process Variables" },
        { "GroupBox5", "QGroupBox", "Module5-Range Setting" },
        { "GroupBox6", "QGroupBox", "Module6-Sensor Trim" },
        { "GroupBox8", "QGroupBox", "Module7-Loop Test/Trim" },
        { "GroupBox9", "QGroupBox", "Module8-Burst mode Setting" },
        { "GroupBox11", "QGroupBox", "Debug" },
        { "GroupBox7", "QGroupBox", "Module9-Common Parameter Setting" },
        { "GroupBox10", "QGroupBox", "Module10-Special Parameter Setting" },
        { "GroupBox13", "QGroupBox", "Module11-OUT Setting" },
        { "GroupBox14", "QGroupBox", "Module12-Alarm/Saturation Current Setting" },
        { "GroupBox12", "QGroupBox", "Module13-Address Setting" },
        // Module 1
        { "COMBO_FindCom", "QComboBox" },
        { "BTN_FindCom", "QPushButton", "Search Comm" },
        { "QuitBtn", "QPushButton", "Exit" },
        { "BTN_OpenCom", "QPushButton", "Open Comm", {}, false },
        { "ClearBtn", "QPushButton", "Clear" },
        { "Memo1", "QPlainTextEdit", "", {}, true, true, true },
        // Module 2
        { "L_PollingAddr", "QLabel", "Polling Addr" },
        { "BTN_Connect", "QPushButton", "Loopwise", {}, false },
        { "BTN_SearchAddr", "QPushButton", "Search Addr.", {}, false },
        { "EDT_ShortAddr", "QLineEdit" },
        { "BTN_SetAddr", "QPushButton", "Set Addr.", {}, false },
        // Module 3
        { "L_MfrName", "QLabel", "MFR" },
        { "L_DeviceType", "QLabel", "D-Type" },
        { "L_SerialNum", "QLabel", "D-ID" },
        { "L_SensorUpperLimit", "QLabel", "Upper Sensor Limit" },
        { "L_SensorLowerLimit", "QLabel", "Lower Sensor Limit" },
        { "L_MinSpan", "QLabel", "Min Span" },
        { "EDT_MfrName", "QLineEdit", "", {}, false },
        { "EDT_DeviceType", "QLineEdit", "", {}, false },
        { "EDT_SerialNum", "QLineEdit", "", {}, false },
        { "EDT_SensorUpperLimit", "QLineEdit", "", {}, false },
        { "EDT_SensorLowerLimit", "QLineEdit", "", {}, false },
        { "EDT_MinSpan", "QLineEdit", "", {}, false },
        // Module 4
        { "L_PrimaryVarible", "QLabel", "Primary Variable" },
        { "L_PVUnit", "QLabel", "PV Unit" },
        { "L_RangePercent", "QLabel", "Percent of Range(%)" },
        { "L_DataCurrent", "QLabel", "D-Current(mA)" },
        { "EDT_PrimaryVarible", "QLineEdit", "", {}, false },
        { "EDT_PVUnit", "QLineEdit", "", {}, false },
        { "EDT_RangePercent", "QLineEdit", "", {}, false },
        { "EDT_DataCurrent", "QLineEdit", "", {}, false },
        { "BTN_AutoRead", "QPushButton", "Auto Read", {}, false },
        { "BTN_StopAutoRead", "QPushButton", "Stop Read", {}, false },
        // Module 5
        { "L_RangeUpperLimit", "QLabel", "Upper Range Value" },
        { "L_RangeLowerLimit", "QLabel", "Lower Range Value" },
        { "L_RangeUnit", "QLabel", "Range Unit" },
        { "EDT_RangeUpperLimit", "QLineEdit" },
        { "EDT_RangeLowerLimit", "QLineEdit" },
        { "EDT_RangeUnit", "QLineEdit", "", {}, true, true, true },
        { "BTN_PushZero", "QPushButton", "Apply 0%", {}, false },
        { "BTN_PushSpan", "QPushButton", "Apply 100%", {}, false },
        { "BTN_SetRange", "QPushButton", "Set Range", {}, false },
        { "BTN_ReadRange", "QPushButton", "Read Range", {}, false },
        // Module 6
        { "L_DataHigher", "QLabel", "Upper Trim Point" },
        { "L_DataLower", "QLabel", "Lower Trim Point" },
        { "L_DataUnit", "QLabel", "Trim Unit" },
        { "EDT_DataHigher", "QLineEdit" },
        { "EDT_DataLower", "QLineEdit" },
        { "EDT_DataUnit", "QLineEdit" },
        { "BTN_TrimLower", "QPushButton", "Lo. Sensor Trim", {}, false },
        { "BTN_TrimHigher", "QPushButton", "Up. Sensor Trim", {}, false },
        { "BTN_ShiftZero", "QPushButton", "Shift Zero", {}, false },
        { "BTN_ReadTrimValue", "QPushButton", "Read Adjust Value", {}, false },
        // Module 7
        { "L_DataCurrent2", "QLabel", "Fixed Current(mA)" },
        { "L_LoopCurrent", "QLabel", "Current Read(mA)" },
        { "EDT_DataCurrent2", "QLineEdit" },
        { "EDT_LoopCurrent", "QLineEdit" },
        { "BTN_FixCurrent", "QPushButton", "Enter Fixed", {}, false },
        { "BTN_ExitFixCurrent", "QPushButton", "Exit Fixed", {}, false },
        { "BTN_DACZero", "QPushButton", "4mA Trim", {}, false },
        { "BTN_DACGain", "QPushButton", "20mA Trim", {}, false },
        // Module 8: the indicator sits in a disabled panel
        { "BurstStatus", "QRadioButton", "Burst Mode", {}, false },
        { "Command1Btn", "QPushButton", "Command #1", {}, false, true, false, 32767, false, 1 },
        { "Command2Btn", "QPushButton", "Command #2", {}, false, true, false, 32767, false, 2 },
        { "Command3Btn", "QPushButton", "Command #3", {}, false, true, false, 32767, false, 3 },
        { "BTN_EnterBurst", "QPushButton", "Enter Burst Mode", {}, false, true, false, 32767, false, 3 },
        { "BTN_ExitBurst", "QPushButton", "Exit Burst Mode", {}, false },
        // Module 9
        { "L_TransferFunction", "QLabel", "Transfer Func." },
        { "COMBO_TransferFunction", "QComboBox", "", { "Linear", "Square root" }, false, true, false, 32767, true },
        { "BTN_ReadTransferFunc", "QPushButton", "Read", {}, false },
        { "BTN_SetTransferFunc", "QPushButton", "Write", {}, false },
        { "L_Unit", "QLabel", "Unit" },
        { "COMBO_Unit", "QComboBox", "", {}, false },
        { "BTN_ReadUnit", "QPushButton", "Read", {}, false },
        { "BTN_SetUnit", "QPushButton", "Write", {}, false },
        { "L_DampValue", "QLabel", "Damping" },
        { "EDT_DampValue", "QLineEdit", "", {}, false },
        { "L_DampUnit", "QLabel", "s" },
        { "BTN_ReadDamp", "QPushButton", "Read", {}, false },
        { "BTN_SetDamp", "QPushButton", "Write", {}, false },
        { "L_Tag", "QLabel", "Tag" },
        { "EDT_Tag", "QLineEdit", "", {}, false, true, false, 8 },
        { "BTN_ReadTAG", "QPushButton", "Read", {}, false },
        { "BTN_SetTAG", "QPushButton", "Write", {}, false },
        { "L_Descriptor", "QLabel", "Descriptior" },
        { "EDT_Descriptor", "QLineEdit", QString(26, u' '), {}, false },
        { "L_Date", "QLabel", "Date" },
        { "EDT_Date", "QLineEdit", "", {}, false },
        { "L_Message", "QLabel", "Message" },
        { "EDT_Message", "QLineEdit", "", {}, false, true, false, 24 },
        { "BTN_ReadMsg", "QPushButton", "Read", {}, false },
        { "BTN_SetMsg", "QPushButton", "Write", {}, false },
        { "L_Assembly", "QLabel", "Assembly" },
        { "EDT_Assembly", "QLineEdit", "", {}, false },
        { "BTN_ReadAssembly", "QPushButton", "Read", {}, false },
        { "BTN_SetAssembly", "QPushButton", "Write", {}, false },
        // Module 10
        { "L_Protect", "QLabel", "W-Protect" },
        { "COMBO_Protect", "QComboBox", "", { "Not protect", "Write protect" }, false },
        { "BTN_ReadProtect", "QPushButton", "Read", {}, false },
        { "BTN_SetProtect", "QPushButton", "Write", {}, false },
        { "L_Display", "QLabel", "Display" },
        { "COMBO_Display", "QComboBox", "", { "PV", "Percent", "Current", "OUT" }, false },
        { "BTN_ReadDisplay", "QPushButton", "Read", {}, false },
        { "BTN_SetDisplay", "QPushButton", "Write", {}, false },
        { "L_Alarm", "QLabel", "Alarm Direction" },
        { "COMBO_Alarm", "QComboBox", "", { "High", "Low", "Keep" }, false },
        { "BTN_ReadAlarm", "QPushButton", "Read", {}, false },
        { "BTN_SetAlarm", "QPushButton", "Write", {}, false },
        { "L_SmallSignalCutoff", "QLabel", "Low Cutoff(%FS)" },
        { "EDT_SmallSignalCutoff", "QLineEdit", "", {}, false },
        { "BTN_ReadCutOff", "QPushButton", "Read", {}, false },
        { "BTN_WriteCutOff", "QPushButton", "Write", {}, false },
        { "L_LongTag", "QLabel", "Log Tag" },
        { "EDT_LongTag", "QLineEdit", "", {}, false, true, false, 32 },
        { "BTN_ReadLongTag", "QPushButton", "Read", {}, false },
        { "BTN_WriteLongTag", "QPushButton", "Wrte", {}, false },
        { "L_SoftVer", "QLabel", "Board" + kNbsp + kNbsp + kNbsp + " Ver." },
        { "EDT_SoftVer", "QLineEdit", "", {}, false },
        { "L_DispVer", "QLabel", "Soft. Ver." },
        { "EDT_DispVer", "QLineEdit", "", {}, false },
        { "BTN_ReadSoftVer", "QPushButton", "Read", {}, false },
        // Module 11: the 37 OUT units are added at start, in table order
        { "COMBO_OutUnit", "QComboBox", "", { " m3/s", " m3/m", " m3/h", " m3/d", "  L/s", "  L/m", "  L/h", "ft3/s", "ft3/m", "ft3/h", "gal/s", "gal/m", "gal/h", "   m3", "    L", "  gal", "  ft3", "  in3", "    m", "   mm", "   ft", "   in", "   kg", "    t", "   lb", " kg/s", " kg/m", " kg/h", "  t/m", "  t/h", "  t/d", " lb/s", " lb/m", " lb/h", "kg/m3", " kg/L", "  g/L" }, false },
        { "L_OutValue", "QLabel", "OUT Value" },
        { "L_OutUnit", "QLabel", "OUT Unit" },
        { "L_OutURV", "QLabel", "OUT URV" },
        { "L_OutLRV", "QLabel", "OUT LRV" },
        { "EDT_OutValue", "QLineEdit", "", {}, false },
        { "EDT_OutURV", "QLineEdit" },
        { "EDT_OutLRV", "QLineEdit" },
        { "BTN_ReadOutRange", "QPushButton", "Read" },
        { "BTN_WriteOutRange", "QPushButton", "Write", {}, false },
        // Module 12: the alarm-current row is hidden at the default width
        { "L_HighAlarmCurrent", "QLabel", "Alarm High(mA)", {}, true, false },
        { "L_LowAlarmCurrent", "QLabel", "Alarm Low(mA)", {}, true, false },
        { "EDT_HighAlarmCurrent", "QLineEdit", "", {}, true, false },
        { "EDT_LowAlarmCurrent", "QLineEdit", "", {}, true, false },
        { "BTN_ReadAlarmCurrrent", "QPushButton", "Read", {}, true, false },
        { "BTN_WriteAlarmCurrrent", "QPushButton", "Write", {}, false, false },
        { "L_HighSaCurrent", "QLabel", "Satur. High(mA)" },
        { "L_LowSaCurrent", "QLabel", "Satur. Low(mA)" },
        { "EDT_HighSaCurrent", "QLineEdit" },
        { "EDT_LowSaCurrent", "QLineEdit" },
        { "BTN_ReadSaCurrent", "QPushButton", "Read" },
        { "BTN_WriteSaCurrent", "QPushButton", "Write", {}, false },
        { "L_PressHighAlert", "QLabel", "High Alert Value" },
        { "L_PressLowAlert", "QLabel", "Low Alert Value" },
        { "EDT_PressHighAlert", "QLineEdit", "", {}, false },
        { "EDT_PressLowAlert", "QLineEdit", "", {}, false },
        // Module 13
        { "L_MfrName2", "QLabel", "MFR-ID(Hex)" },
        { "L_DeviceType2", "QLabel", "D-Type(Hex)" },
        { "L_SerialNum2", "QLabel", "D-ID(Hex)" },
        { "EDT_MfrName2", "QLineEdit" },
        { "EDT_DeviceType2", "QLineEdit" },
        { "EDT_SerialNum2", "QLineEdit" },
        { "BTN_Read_HARTAddr", "QPushButton", "Read" },
        { "BTN_Set_HARTAddr", "QPushButton", "Write", {}, false },
        // Debug group and the hidden engineering page
        { "PasswordEdt", "QLineEdit" },
        { "Button2", "QPushButton", "Secret Code" },
        { "PageControl1", "QTabWidget", "", {}, true, false },
        { "L_DPValue", "QLabel", "DP_AD" },
        { "L_T2Value", "QLabel", "T2_AD" },
        { "L_T1Value", "QLabel", "T1_AD" },
        { "L_TSValue", "QLabel", "TS_AD" },
        { "L_APValue", "QLabel", "AP_AD" },
        { "DPValueEdt", "QLineEdit" },
        { "T2ValueEdt", "QLineEdit" },
        { "T1ValueEdt", "QLineEdit" },
        { "TSValueEdt", "QLineEdit" },
        { "APValueEdt", "QLineEdit" },
        { "L_HART", "QLabel", "输入（HART浮点数)" },
        { "HARTEdt", "QLineEdit", "c0 01 02 03" },
        { "L_Float", "QLabel", "输出（10进制）" },
        { "FloatEdt", "QLineEdit", "-2.01574778556824", {}, true, true, true },
        { "L_Float2", "QLabel", "输入10进制）" },
        { "Float2Edt", "QLineEdit", "10" },
        { "L_HART2", "QLabel", "输出（HART浮点数)" },
        { "HART2Edt", "QLineEdit", "41 20 00 00" },
        { "MasterRadioGrp", "QGroupBox", "主机选择" },
        { "MasterRadioGrpItem0", "QRadioButton", "第1主机" },
        { "MasterRadioGrpItem1", "QRadioButton", "第2主机(手持通信器)" },
        { "L_RepeatNum", "QLabel", "重发次数" },
        { "RepeatNumEdt", "QLineEdit", "3" },
        { "L_GapTime", "QLabel", "GapTijme(ms)" },
        // the store's default "18" replaces the designed "20" at start
        { "GapTimeEdt", "QLineEdit", "18" },
    };
// clang-format on

QString TextOf(const QWidget* widget)
{
    // Returns the text a user reads for each class: a caption, a group title, edit contents or the
    // current entry. One QAbstractButton branch serves both QPushButton and QRadioButton rows.
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    // Every drop-down row in the table expects empty text here, even the ones whose items are
    // filled in. So at start the form must leave each combo box with no current entry.
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(widget))
        return memo->toPlainText();
    // Covers QTabWidget and any other class not listed above, which is why PageControl1's row
    // gives no text.
    return {};
}

// A fresh platform and window are built for each test. The platform is declared first, so it is
// constructed before the window that takes it by reference and destroyed after it.
class FormTest : public ::testing::Test {
protected:
    test::TestPlatform platform;
    THart6Com window { platform };
};

// Walks the whole table. A failed EXPECT reports the row through SCOPED_TRACE and moves on. A
// failed ASSERT returns from the test body, so one missing name leaves all later rows unchecked.
TEST_F(FormTest, EveryControlStartsAsDesigned)
{
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        // findChild searches all descendants recursively, so controls nested inside group boxes,
        // panels and tab pages are found by object name alone.
        QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        // className() is the most-derived class registered with the meta-object system. A row
        // therefore names the exact class, not a base such as QAbstractButton.
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        EXPECT_EQ(TextOf(widget), c.text);
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        EXPECT_EQ(widget->isVisibleTo(widget->parentWidget()), c.visible);
        EXPECT_EQ(widget->property("tag").toInt(), c.tag);
        // These checks apply to line edits only. PasswordEdt is the one line edit expected to mask
        // its input, and every other line edit must echo normally.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->isReadOnly(), c.readOnly);
            EXPECT_EQ(edit->maxLength(), c.maxLength);
            EXPECT_EQ(
                edit->echoMode(), QLatin1String(c.name) == u"PasswordEdt" ? QLineEdit::Password : QLineEdit::Normal);
        }
        // Memo1 is the only QPlainTextEdit row, and it is marked read-only.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            EXPECT_EQ(memo->isReadOnly(), c.readOnly);
        }
        // The item texts are gathered in order and compared as one list, so the count, the order
        // and any leading spaces must all match. COMBO_OutUnit, for example, must hold exactly the
        // 37 padded unit strings.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            EXPECT_EQ(items, c.items);
            EXPECT_EQ(combo->isEditable(), !c.listOnly);
        }
    }
}

// Window-level properties: the title, the title-bar buttons, the fixed size, the client area
// placement and the layout of the engineering page.
TEST_F(FormTest, WindowPanelMemoAndPagesAreAsDesigned)
{
    EXPECT_EQ(window.windowTitle(), u"Loopwise Tool(Ver1.0.4E)");
    // The window offers minimize and close buttons but no maximize button, which matches the equal
    // minimum and maximum sizes checked next.
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";
    // The menu bar above and the status bar below add their heights to the designed one.
    EXPECT_EQ(
        window.Control("ClientArea")->geometry(), QRect(0, window.Control("MenuBar")->height(), window.width(), 592));
    // The window height is 592 plus both bar heights. With a 21 px menu bar and a 20 px status
    // bar, for instance, it would be 633.
    EXPECT_EQ(window.height(), 592 + window.Control("MenuBar")->height() + window.Control("StatusBar")->height());

    const Ui::THart6Com& ui = window.Form();
    // GroupBox14 must lie within Panel2: its right edge, 890 + 273 = 1163, is inside the panel's
    // 1177 px width.
    EXPECT_EQ(ui.Panel2->geometry(), QRect(0, 0, 1177, 553));
    EXPECT_EQ(ui.GroupBox14->geometry(), QRect(890, 156, 273, 209));
    // The log does not wrap lines, and it always shows both scroll bars.
    EXPECT_EQ(ui.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(ui.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(ui.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // This disabled panel is what makes the burst indicator row report enabled as false.
    EXPECT_FALSE(ui.BurstStatusPanel->isEnabled());
    // The masking character is asked of the style through SH_LineEdit_PasswordCharacter, so it
    // depends on the style the line edit uses.
    EXPECT_EQ(ui.PasswordEdt->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, ui.PasswordEdt), u'*');

    EXPECT_EQ(ui.PageControl1->geometry(), QRect(8, 51, 193, 216));
    // The page count is asserted before widget(0) to widget(2) are indexed. widget() returns
    // nullptr for a missing index, and calling objectName() on it would crash instead of failing.
    ASSERT_EQ(ui.PageControl1->count(), 3);
    // The page order does not follow the page numbers: TabSheet2, then TabSheet3, then TabSheet1.
    EXPECT_EQ(ui.PageControl1->widget(0)->objectName(), u"TabSheet2");
    EXPECT_EQ(ui.PageControl1->tabText(0), u"调试信息");
    EXPECT_EQ(ui.PageControl1->widget(1)->objectName(), u"TabSheet3");
    EXPECT_EQ(ui.PageControl1->tabText(1), u"数值转换");
    EXPECT_EQ(ui.PageControl1->widget(2)->objectName(), u"TabSheet1");
    EXPECT_EQ(ui.PageControl1->tabText(2), u"系统参数");
    // Index 2 is the last page, TabSheet1, which is the page open when the engineering page is
    // first revealed.
    EXPECT_EQ(ui.PageControl1->currentIndex(), 2);
}

// Log accepts both std::string and QString. Each call adds one line, lines are joined with a
// single newline and no trailing one, and ClearBtn empties the log.
TEST_F(FormTest, LogAppendsOneLinePerCallAndClearEmptiesIt)
{
    window.Log(std::string("first"));
    window.Log(QStringLiteral("second"));
    EXPECT_EQ(window.Form().Memo1->toPlainText(), u"first\nsecond");
    window.Form().ClearBtn->click();
    EXPECT_TRUE(window.Form().Memo1->toPlainText().isEmpty());
}

// BurstModeChanged(true) checks the indicator, enables the exit button and disables the enter
// button. BurstModeChanged(false) reverses all three, and the order of the two calls tests both
// directions.
TEST_F(FormTest, BurstIndicatorFollowsTheLink)
{
    const Ui::THart6Com& ui = window.Form();
    window.BurstModeChanged(true);
    EXPECT_TRUE(ui.BurstStatus->isChecked());
    EXPECT_TRUE(ui.BTN_ExitBurst->isEnabled());
    EXPECT_FALSE(ui.BTN_EnterBurst->isEnabled());
    window.BurstModeChanged(false);
    EXPECT_FALSE(ui.BurstStatus->isChecked());
    EXPECT_FALSE(ui.BTN_ExitBurst->isEnabled());
    EXPECT_TRUE(ui.BTN_EnterBurst->isEnabled());
}

// Captions fit their controls at this platform's font, and no control covers another
// or reaches past its box. The alarm rows and the engineering page are measured too.
TEST_F(FormTest, EveryCaptionIsReadable)
{
    // ApplyWindowWidth reads the width from State(), so the value is set first. At 1105 the
    // alarm-current row is shown, so its captions are measured alongside the rest.
    window.State().WindowWidth = 1105;
    window.ApplyWindowWidth();
    window.Form().PageControl1->setVisible(true);

    // Each label's text, on a single line, must fit the label's contentsRect (its area inside the
    // frame and margins) both in width and in font height.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QFontMetrics fm = label->fontMetrics();
        EXPECT_LE(fm.horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LE(fm.height(), label->height());
    }
    // The space for a button's text comes from the style. initFrom copies the button's rect, font
    // and state, and the text is added so the style can size the area around it. Radio buttons use
    // SE_RadioButtonContents, the area beside the indicator; push buttons use
    // SE_PushButtonContents, the area inside the bevel.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        const QRect contents = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), contents.width());
        EXPECT_LE(button->fontMetrics().height(), contents.height());
    }
    // Asks the style where it draws each group box title. The title must be at least as wide as
    // its text and must end inside the box.
    for (QGroupBox* box : window.findChildren<QGroupBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // QRect::right() is inclusive (x + width − 1), so the limit width − 1 is the box's last
        // pixel column.
        EXPECT_LE(title.right(), box->width() - 1);
        EXPECT_GE(title.width(), box->fontMetrics().horizontalAdvance(box->title()));
    }
    QTabWidget* pages = window.Form().PageControl1;
    // sizeHint() of the tab bar is the width all three tabs need at this font.
    EXPECT_LE(pages->tabBar()->sizeHint().width(), pages->width()) << "tabs need scroll buttons";

    // Named controls inside every box, page and panel; the boxes are placed by the form.
    for (QWidget* parent : window.findChildren<QWidget*>()) {
        // Overlap and containment are checked only inside group boxes, pages named TabSheet… and
        // BurstStatusPanel. Every other parent is skipped.
        if (qobject_cast<QGroupBox*>(parent) == nullptr && !parent->objectName().startsWith(u"TabSheet")
            && parent != window.Form().BurstStatusPanel)
            continue;
        // Only direct children with an object name are taken. Unnamed widgets and those named with
        // the qt_ prefix, which Qt uses for its own internal children, are left out.
        std::vector<QWidget*> children;
        for (QObject* object : parent->children())
            if (auto* child = qobject_cast<QWidget*>(object);
                child != nullptr && !child->objectName().isEmpty() && !child->objectName().startsWith(u"qt_"))
                children.push_back(child);
        // Each pair is compared once because j starts at i + 1, so 4 children give 6 checks.
        // QRect::intersects is false for rectangles that only share an edge: one spanning x 0–9
        // and one starting at x 10 do not overlap, so controls may abut.
        for (std::size_t i = 0; i < children.size(); ++i) {
            SCOPED_TRACE(children[i]->objectName().toStdString());
            EXPECT_TRUE(parent->rect().contains(children[i]->geometry())) << "outside its box";
            for (std::size_t j = i + 1; j < children.size(); ++j)
                EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                    << "overlaps " << children[j]->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace lw
