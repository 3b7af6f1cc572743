#include "FrameText.h"

#include "DeviceStatus.h"
#include "Format.h"
#include "Parameters.h"

#include <algorithm>
#include <array>

namespace lw {
namespace {

struct NamedCommand {
    int number;
    std::string_view name;
};

// Commands this tool does not send but another master or a bursting instrument may put on the
// line; the ones it sends are named in the catalogue, and none of them is here.
constexpr NamedCommand kOtherCommands[] = {
    { 8, "Read Dynamic Variable Classifications" },
    { 11, "Read Unique Identifier Associated with Tag" },
    { 21, "Read Unique Identifier Associated with Long Tag" },
    { 38, "Reset Configuration Changed Flag" },
    { 41, "Perform Self Test" },
    { 42, "Perform Device Reset" },
    { 49, "Write Primary Variable Transducer Serial Number" },
    { 51, "Write Dynamic Variable Assignments" },
    { 53, "Write Device Variable Units" },
    { 59, "Write Number of Response Preambles" },
};

// Fields of no parameter that the line monitor shows under a label of its own or with a unit,
// and two shown as one range; a parameter's fields take their labels from its row.
constexpr MonitorLabel kOtherShownFields[] = {
    { "pressure", {}, "pressure", Quantity::Pressure },
    { "min-span", {}, "min span", Quantity::Pressure },
    { "device-id", {}, "device ID", Quantity::Hex },
    { "sensor-lower", "sensor-upper", "sensor limits", Quantity::Pressure },
    { "lower-trim", "upper-trim", "trim points", Quantity::Pressure },
    { "low-alert", "high-alert", "alerts", Quantity::Pressure },
    // The requests that write the alarm and the saturation currents alike.
    { "low", "high", "currents", Quantity::Milliamps },
};

// The label of a field or a range that holds the name; nullptr when it has none.
const MonitorLabel* FindLabel(std::string_view name, bool range)
{
    const auto matches = [&](const MonitorLabel& l) {
        return range ? !l.upper.empty() && (l.field == name || l.upper == name) : l.upper.empty() && l.field == name;
    };
    for (const MonitorLabel& l : kOtherShownFields)
        if (matches(l))
            return &l;
    for (const Parameter& p : Parameters())
        for (const MonitorLabel& l : p.Labels())
            if (matches(l))
                return &l;
    return nullptr;
}

const MonitorLabel* FindShownField(std::string_view name)
{
    return FindLabel(name, false);
}

const MonitorLabel* FindShownRange(std::string_view name)
{
    return FindLabel(name, true);
}

// The label of a field with no entry of its own: its name in words.
std::string Label(std::string_view name)
{
    std::string label(name);
    std::replace(label.begin(), label.end(), '-', ' ');
    return label;
}

std::string Number(const FieldLayout& field, const FieldValue& value, bool reading)
{
    if (const auto* number = std::get_if<float>(&value))
        return Format(reading ? "%+.4e" : "%g", static_cast<double>(*number));
    return FormatFieldValue(field, value);
}

// The fields of a layout and the units its values are in.
class FieldsWriter {
public:
    FieldsWriter(std::span<const FieldLayout> layout, const Fields& fields)
        : layout_(layout)
        , fields_(fields)
    {
        for (const FieldLayout& f : layout)
            if (const FieldValue* v = fields.Find(f.name)) {
                if (f.type == FieldType::PressureUnit)
                    pressureUnit_ = FormatFieldValue(f, *v);
                else if (f.type == FieldType::OutUnit)
                    outUnit_ = FormatFieldValue(f, *v);
            }
    }

    std::string Text()
    {
        // Which units the values take, so that a unit no value takes is shown by itself.
        for (const FieldLayout& f : layout_) {
            if (!fields_.Has(f.name))
                continue;
            const Quantity q = QuantityOf(f.name);
            pressureUsed_ = pressureUsed_ || q == Quantity::Pressure;
            outUsed_ = outUsed_ || q == Quantity::OutValue;
        }
        std::string out;
        for (const FieldLayout& f : layout_) {
            const std::string item = Item(f);
            if (item.empty())
                continue;
            if (!out.empty())
                out += ", ";
            out += item;
        }
        return out;
    }

private:
    static Quantity QuantityOf(std::string_view name)
    {
        if (const MonitorLabel* s = FindShownField(name))
            return s->quantity;
        if (const MonitorLabel* r = FindShownRange(name))
            return r->quantity;
        return Quantity::None;
    }

    std::size_t Position(std::string_view name) const
    {
        return static_cast<std::size_t>(std::find_if(layout_.begin(), layout_.end(), [&](const FieldLayout& g) {
            return g.name == name;
        }) - layout_.begin());
    }

    std::string Unit(Quantity q) const
    {
        switch (q) {
        case Quantity::Pressure:
            return pressureUnit_.empty() ? "" : ' ' + pressureUnit_;
        case Quantity::OutValue:
            return outUnit_.empty() ? "" : ' ' + outUnit_;
        case Quantity::Milliamps:
            return " mA";
        case Quantity::Percent:
            return " %";
        case Quantity::Seconds:
            return " s";
        case Quantity::None:
        case Quantity::Hex:
            break;
        }
        return "";
    }

    // One field as "label value unit"; empty for a field shown elsewhere or not carried.
    std::string Item(const FieldLayout& f) const
    {
        const FieldValue* value = fields_.Find(f.name);
        if (value == nullptr || f.name.empty())
            return {};
        if ((f.type == FieldType::PressureUnit && pressureUsed_) || (f.type == FieldType::OutUnit && outUsed_))
            return {};
        if (const MonitorLabel* r = FindShownRange(f.name)) {
            const FieldValue* lower = fields_.Find(r->field);
            const FieldValue* upper = fields_.Find(r->upper);
            if (lower != nullptr && upper != nullptr) {
                // At the first of the two in the layout.
                if (Position(f.name) > Position(f.name == r->field ? r->upper : r->field))
                    return {};
                return std::string(r->label) + ' ' + Number(f, *lower, false) + "…" + Number(f, *upper, false)
                    + Unit(r->quantity);
            }
        }
        const MonitorLabel* shown = FindShownField(f.name);
        const std::string label = shown != nullptr ? std::string(shown->label) : Label(f.name);
        if (shown != nullptr && shown->quantity == Quantity::Hex) {
            std::string hex;
            if (const auto* number = std::get_if<std::uint32_t>(value))
                for (int shift = 8 * (f.bytes - 1); shift >= 0; shift -= 8)
                    hex += Format("%02x", (*number >> shift) & 0xFFu);
            return label + ' ' + hex;
        }
        std::string text = Number(f, *value, shown != nullptr && shown->reading);
        if (std::holds_alternative<std::string>(*value)) {
            if (text.empty())
                return label + " \"\"";
            // A text from the line may hold control characters: none reaches a cell, where a tab
            // or a line break would split the row when it is copied or exported.
            std::replace_if(
                text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }, '?');
        }
        return label + ' ' + text + Unit(shown != nullptr ? shown->quantity : Quantity::None);
    }

    std::span<const FieldLayout> layout_;
    const Fields& fields_;
    std::string pressureUnit_, outUnit_;
    bool pressureUsed_ = false, outUsed_ = false;
};

} // namespace

std::string_view CommandName(int command)
{
    if (const CommandLayout* layout = FindCommandLayout(command))
        return layout->name;
    for (const NamedCommand& c : kOtherCommands)
        if (c.number == command)
            return c.name;
    return {};
}

std::vector<int> OtherCommandNumbers()
{
    std::vector<int> numbers;
    for (const NamedCommand& c : kOtherCommands)
        numbers.push_back(c.number);
    return numbers;
}

std::string FieldsText(std::span<const FieldLayout> layout, const Fields& fields)
{
    return FieldsWriter(layout, fields).Text();
}

std::string FrameDataText(const FoundFrame& frame)
{
    const CommandLayout* command = FindCommandLayout(frame.command);
    if (command == nullptr || !frame.Complete() || !frame.checkGood)
        return {};
    if (frame.type == FrameType::Stx) {
        if (frame.data.size() < command->RequestBytes())
            return {};
        return FieldsText(command->request, command->ReadRequest(frame.data));
    }
    const std::optional<CommandReply> reply = ReadReply(*command, frame.data);
    if (!reply || !CarriesDeviceStatus(reply->responseCode) || !reply->complete)
        return {};
    return FieldsText(command->reply, reply->fields);
}

TraceRow DescribeTraceEntry(const TraceEntry& entry, double originMs, const TraceEntry* previous)
{
    std::optional<FoundFrame> frame;
    TraceRow row = DecodeTraceEntry(entry, originMs, previous, &frame);
    if (!frame || frame->command < 0)
        return row;
    const std::string_view name = CommandName(frame->command);
    if (!name.empty())
        row.cells[TraceRow::kCommand] += ' ' + std::string(name);
    row.cells[TraceRow::kDecoded] = FrameDataText(*frame);
    return row;
}

} // namespace lw
