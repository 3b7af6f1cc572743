#include "Parameters.h"
#include "FrameText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

// The parameter table against the catalogue it stands on: a row naming a field its commands do
// not carry, or a request a restore could not fill, fails here before any instrument sees it.
namespace lw {
namespace {

bool Carries(std::span<const FieldLayout> layout, std::string_view name)
{
    return FindFieldLayout(layout, name) != nullptr;
}

TEST(ParameterTable, EveryRowNamesFieldsItsCommandsCarry)
{
    std::set<std::string_view> names;
    for (const Parameter& p : Parameters()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_TRUE(names.insert(p.name).second) << "twice";
        ASSERT_NE(FindCommandLayout(p.readCommand), nullptr);
        const auto reply = p.ReadLayout().reply;
        EXPECT_EQ(p.Fields().empty(), p.deviceStatus);
        for (const FieldPair& f : p.Fields())
            EXPECT_TRUE(Carries(reply, f.read)) << f.read;
        for (const auto shown : p.Shown())
            EXPECT_TRUE(Carries(reply, shown)) << shown;
        EXPECT_TRUE(p.unitField.empty() || Carries(reply, p.unitField));
        const bool maker = p.readCommand >= 128 || p.writeCommand.value_or(0) >= 128;
        EXPECT_EQ(p.MakerSpecific(), maker);
        if (!p.Writable()) {
            EXPECT_TRUE(p.Rules().empty());
            EXPECT_FALSE(p.restored);
            continue;
        }
        ASSERT_NE(FindCommandLayout(*p.writeCommand), nullptr);
        const CommandLayout& write = p.WriteLayout();
        EXPECT_TRUE(write.writes);
        // Every value the write carries is checked before it goes.
        for (const FieldPair& f : p.Fields()) {
            EXPECT_TRUE(Carries(write.request, f.write)) << f.write;
            EXPECT_NE(p.RuleFor(f.write), nullptr) << f.write;
        }
        for (const EntryRule& rule : p.Rules()) {
            EXPECT_TRUE(Carries(write.request, rule.field)) << rule.field;
            EXPECT_NE(rule.invalid, nullptr) << rule.field;
        }
        // The request's every value comes from some parameter it writes (an optional field
        // the parameters leave out is not sent).
        for (const FieldLayout& field : write.request) {
            if (field.type == FieldType::Fixed || field.optional)
                continue;
            bool filled = false;
            for (const Parameter& q : Parameters())
                for (const FieldPair& f : q.Fields())
                    filled = filled || (q.writeCommand == p.writeCommand && f.write == field.name);
            EXPECT_TRUE(filled) << field.name;
        }
    }
    // The restored rows stand together in restore order: the unit before the range, the write
    // protection last.
    std::vector<std::string_view> restored;
    for (const Parameter& p : RestoredParameters())
        restored.push_back(p.name);
    EXPECT_EQ(restored.size(),
        static_cast<std::size_t>(
            std::count_if(Parameters().begin(), Parameters().end(), [](const Parameter& p) { return p.restored; })));
    ASSERT_FALSE(restored.empty());
    EXPECT_LT(
        std::find(restored.begin(), restored.end(), "unit"), std::find(restored.begin(), restored.end(), "range"));
    EXPECT_EQ(restored.back(), "write-protect");
}

TEST(ParameterTable, TheLineMonitorLabelsARowsFieldsByItsRow)
{
    for (const Parameter& p : Parameters())
        for (const MonitorLabel& label : p.Labels()) {
            SCOPED_TRACE(std::string(p.name) + " " + std::string(label.field));
            // The command that carries the field, read or written, every byte 0.
            std::span<const FieldLayout> layout = p.ReadLayout().reply;
            if (!Carries(layout, label.field))
                layout = p.WriteLayout().request;
            ASSERT_TRUE(Carries(layout, label.field));
            ASSERT_TRUE(label.upper.empty() || Carries(layout, label.upper));
            const std::vector<std::uint8_t> zeros(LayoutBytes(layout, true), 0);
            const std::string text = FieldsText(layout, DecodeFields(layout, zeros));
            const std::string shown = std::string(label.label) + (label.upper.empty() ? " " : " 0…0");
            EXPECT_NE(text.find(shown), std::string::npos) << text;
        }
}

TEST(ParameterTable, TheCommandsNamedAsNotSentAreNoneOfTheCatalogues)
{
    for (const int number : OtherCommandNumbers())
        EXPECT_EQ(FindCommandLayout(number), nullptr) << number << " is sent";
    for (const CommandLayout& c : Commands())
        EXPECT_EQ(CommandName(c.number), c.name);
}

} // namespace
} // namespace lw
