// The window connected to another maker's flow device: its identity in the meanings of its
// revision, its values in its own unit, its date in HART's order, and no wide window.
#include "ForeignInstrument.h"
#include "InstrumentWindow.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

namespace lw::test {
namespace {

// Fixture whose helper connects the window to the foreign flow device at a chosen revision.
class ForeignInstrumentWindowTest : public InstrumentWindowTest {
protected:
    void ConnectForeign(int revision)
    {
        // The revision is set before ForeignFlowConfig, which receives the config and replaces it
        // with its result, so the chosen revision is kept.
        config.universalRevision = revision;
        config = ForeignFlowConfig(config);
        Connect();
    }
};

TEST_F(ForeignInstrumentWindowTest, ShowsItsIdentityAndItsUnitsWithoutComplaint)
{
    struct Case {
        int revision;
        const char* manufacturer;
        const char* deviceType;
    };
    // Revision 7 shows the 16-bit manufacturer code and the expanded device type. Revision 5 shows
    // the single bytes.
    for (const Case& c : { Case { 7, "manufacturer 0x00F9", "device type 0xF9FD" },
             Case { 5, "manufacturer 0xF9", "device type 0xFD" } }) {
        SCOPED_TRACE(c.revision);
        // The config is reset so that nothing from the previous case reaches ForeignFlowConfig.
        config = {};
        config.universalRevision = c.revision;
        config = ForeignFlowConfig(config);
        StartWindow();
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        EXPECT_EQ(ui().EDT_MfrName->text(), c.manufacturer);
        EXPECT_EQ(ui().EDT_DeviceType->text(), c.deviceType);
        EXPECT_FALSE(MessageLines().contains(QStringLiteral("Unit incorrect!")))
            << LogLines().join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(ui().EDT_SensorUpperLimit->text(), QStringLiteral("+5000.000"));
        EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), QStringLiteral("+2.5000e+03"));
        EXPECT_EQ(ui().EDT_RangeUnit->text(), QStringLiteral("kg/h"));
        window.reset();
    }
}

TEST_F(ForeignInstrumentWindowTest, AHart7InstrumentOfAnotherMakerLeavesTheWindowNarrow)
{
    // Both standard widths are stored in turn, and the window still ends at 864.
    for (const int stored : { 864, 1188 }) {
        SCOPED_TRACE(stored);
        platform.Store(QStringLiteral("width_size"), stored);
        config = ForeignFlowConfig({});
        StartWindow();
        OpenAndClick(ui().BTN_Connect);
        EXPECT_EQ(window->State().WindowWidth, 864);
        EXPECT_EQ(window->width(), 864);
        window.reset();
        QFile::remove(platform.SettingsPath());
    }
}

TEST_F(ForeignInstrumentWindowTest, UnitChooserOffersTheUnitsOfItsClass)
{
    ConnectForeign(7);
    Press(ui().BTN_ReadUnit);
    EXPECT_EQ(ui().COMBO_Unit->currentText(), QStringLiteral("kg/h"));
    // The chooser offers only the device's unit class: the pressure unit kPa and the volume-flow
    // unit m3/h are both missing.
    EXPECT_EQ(ui().COMBO_Unit->findText(QStringLiteral("kPa")), -1);
    EXPECT_EQ(ui().COMBO_Unit->findText(QStringLiteral("m3/h")), -1) << "volume flow is another class";
    const int tonnesPerHour = ui().COMBO_Unit->findText(QStringLiteral("t/h"));
    ASSERT_GE(tonnesPerHour, 0);
    ui().COMBO_Unit->setCurrentIndex(tonnesPerHour);
    Press(ui().BTN_SetUnit);
    // After choosing t/h, the instrument holds unit code 78.
    EXPECT_EQ(instrument->State().pvUnit, 78);
    EXPECT_TRUE(MessageLines().contains(QStringLiteral("Set unit succeed!")));
}

TEST_F(ForeignInstrumentWindowTest, DateTravelsInHartsOrder)
{
    ConnectForeign(7);
    Press(ui().BTN_ReadTAG);
    EXPECT_EQ(ui().EDT_Date->text(), QStringLiteral("2026-12-13"));

    ui().EDT_Date->setText(QStringLiteral("2024-05-17"));
    Press(ui().BTN_SetTAG);
    EXPECT_TRUE(MessageLines().contains(QStringLiteral("Set tag and so on ok!")))
        << MessageLines().join('|').toStdString();
    const auto& date = instrument->State().date;
    // The date is stored as day, month, and year minus 1900, so 2024 becomes 124.
    EXPECT_EQ((std::array<int, 3> { date[0], date[1], date[2] }), (std::array<int, 3> { 17, 5, 124 }));
    ui().EDT_Date->clear();
    Press(ui().BTN_ReadTAG);
    // The edit is cleared before the read, so the text shown must come back from the instrument.
    EXPECT_EQ(ui().EDT_Date->text(), QStringLiteral("2024-05-17"));
}

} // namespace
} // namespace lw::test
