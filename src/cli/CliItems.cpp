#include "CliItems.h"

#include "HartDate.h"
#include "NumberConversion.h"
#include "PackedAscii.h"
#include "TextRecords.h"
#include "WriteChecks.h"

#include <algorithm>
#include <charconv>

namespace lw {
namespace {

constexpr ReadItem kReadItems[] = {
    { "pv", 1, { "pv", "unit" } },
    { "current", 2, { "current" } },
    { "percent", 2, { "percent" } },
    { "range", 15, { "upper", "lower", "unit" } },
    { "unit", 15, { "unit" } },
    { "damping", 15, { "damping" } },
    { "transfer-function", 15, { "transfer-function" } },
    { "tag", 13, { "tag" } },
    { "descriptor", 13, { "descriptor" } },
    { "date", 13, { "date" } },
    { "message", 12, { "message" } },
    { "assembly", 16, { "assembly" } },
    { "long-tag", 20, { "long-tag" } },
    { "write-protect", 15, { "write-protect" } },
    { "alarm-direction", 15, { "alarm-direction" } },
    { "display", 165, { "display" } },
    { "version", 172, { "version" } },
    { "alarm-current", 221, { "alarm-low", "alarm-high" } },
    { "saturation-current", 223, { "saturation-low", "saturation-high" } },
    { "out", 214, { "out", "out-unit", "out-lower", "out-upper" } },
    { "cutoff", 218, { "cutoff" } },
    { "status", 0, {} },
};

// A single-line refusal appended to the others.
void Refuse(std::string* refusal, std::string_view line)
{
    if (refusal == nullptr)
        return;
    if (!refusal->empty())
        *refusal += '\n';
    *refusal += line;
}

constexpr std::string_view kWritable[] = { "tag", "descriptor", "date", "message", "damping", "assembly", "long-tag" };

} // namespace

std::span<const ReadItem> ReadItems()
{
    return kReadItems;
}

const ReadItem* FindReadItem(std::string_view name)
{
    const auto* found = std::find_if(
        std::begin(kReadItems), std::end(kReadItems), [&](const ReadItem& item) { return item.name == name; });
    return found != std::end(kReadItems) ? found : nullptr;
}

std::string WritableNames()
{
    std::string out;
    for (const auto name : kWritable)
        out += (out.empty() ? "" : " ") + std::string(name);
    return out;
}

std::optional<std::vector<WriteRequest>> CheckWrites(std::span<const std::string> entries, std::string* refusal)
{
    std::vector<WriteRequest> writes;
    WriteRequest tagRecord { 18, {}, true };
    bool refused = false;
    // The value as a write carries it, checked as every write of the tool is.
    const auto passes = [&](std::string_view name, const Fields& value) {
        const auto why = CheckWriteValue(*FindConfigParameter(name), value);
        if (why) {
            Refuse(refusal, *why);
            refused = true;
        }
        return !why;
    };
    for (const std::string& entry : entries) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos) {
            Refuse(refusal, "write: expected NAME=VALUE, got \"" + entry + "\"");
            refused = true;
            continue;
        }
        const std::string_view name = std::string_view(entry).substr(0, equals);
        const std::string_view value = std::string_view(entry).substr(equals + 1);

        if (name == "tag" || name == "descriptor") {
            // Each entry alone; the record is completed from the instrument.
            const std::string_view field = name == "tag" ? "tag" : "descriptor"; // not a view of the entry
            if (passes(field, { { field, std::string(value) } }))
                tagRecord.values.Set(field, std::string(value));
        } else if (name == "date") {
            const TagRecordEntries checked = CheckTagRecord("", "", value);
            if (!checked.typedDate) {
                Refuse(refusal, "\"Date\"Format\"year-month-day\"!");
                refused = true;
            } else if (!checked.date) {
                Refuse(refusal, "\"Date\" out of range: year 1900~2155, month and day 0~255!");
                refused = true;
            } else if (passes(name, { { "date", *checked.date } })) {
                tagRecord.values.Set("date", *checked.date);
            }
        } else if (name == "message") {
            if (passes(name, { { "message", std::string(value) } }))
                writes.push_back({ 17, { { "message", std::string(value) } } });
        } else if (name == "damping") {
            const auto damping = ParseSingle(value);
            if (TrimmedText(value).empty()) {
                Refuse(refusal, "Please enter data first!");
                refused = true;
            } else if (!damping) {
                Refuse(refusal, "Invalid damping value!");
                refused = true;
            } else if (passes(name, { { "damping", *damping } })) {
                writes.push_back({ 34, { { "damping", *damping } } });
            }
        } else if (name == "assembly") {
            const std::string_view text = TrimmedText(value);
            long long number = -1;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
            // A number no request field could carry is out of range like any other.
            const auto carried = number < 0 || number > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(number);
            if (text.empty()) {
                Refuse(refusal, "Please enter data!");
                refused = true;
            } else if (ec != std::errc() || end != text.data() + text.size()) {
                Refuse(refusal, "Invalid assembly!");
                refused = true;
            } else if (passes(name, { { "assembly", carried } })) {
                writes.push_back({ 19, { { "assembly", carried } } });
            }
        } else if (name == "long-tag") {
            if (passes(name, { { "long-tag", std::string(value) } }))
                writes.push_back({ 22, { { "long-tag", std::string(value) } } });
        } else {
            Refuse(refusal, "write: no value named \"" + std::string(name) + "\" (writable: " + WritableNames() + ")");
            refused = true;
        }
    }
    if (refused)
        return std::nullopt;
    if (tagRecord.values.Size() > 0)
        writes.insert(writes.begin(), std::move(tagRecord));
    return writes;
}

} // namespace lw
