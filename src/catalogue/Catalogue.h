#pragma once

#include "CommandClass.h"
#include "CommandFields.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// One command the tool sends: its number and name, whether it changes the instrument, and
// the layouts of its request and reply data (the reply's after the two status bytes).
struct CommandLayout {
    std::uint8_t number;
    std::string_view name;
    bool writes;
    std::span<const FieldLayout> request;
    std::span<const FieldLayout> reply;

    // The request data for these values, a date in the order of the instrument addressed;
    // nothing when one is missing or does not fit (*error says which).
    std::optional<std::vector<std::uint8_t>> BuildRequest(
        const Fields& values, std::string* error = nullptr, DateOrder dates = DateOrder::YearMonthDay) const
    {
        return EncodeFields(request, values, error, dates);
    }
    std::size_t RequestBytes() const { return LayoutBytes(request); }
    // Whom the command is for (universal, common practice, the maker's own).
    CommandClass Class() const { return CommandClassOf(number); }
    // The fields a request's data carry (what the line monitor shows of a request).
    Fields ReadRequest(std::span<const std::uint8_t> data, DateOrder dates = DateOrder::YearMonthDay) const
    {
        return DecodeFields(request, data, dates);
    }
    // Words for a response code other than 0 after this command.
    std::string_view Words(std::uint8_t responseCode) const;
};

// A reply taken apart: the two status bytes and the fields the data carry whole.
struct CommandReply {
    std::uint8_t responseCode = 0;
    std::uint8_t deviceStatus = 0;
    Fields fields;
    // Every field of the layout but the optional ones arrived.
    bool complete = false;
};

// payload: the reply's data from the response code on (what the frame's byte count covers).
// Nothing when it is shorter than the two status bytes. A date is read in `dates`, the order of
// the instrument that replied.
std::optional<CommandReply> ReadReply(
    const CommandLayout& command, std::span<const std::uint8_t> payload, DateOrder dates = DateOrder::YearMonthDay);
// The command data of a payload: what follows the two status bytes (none when it is shorter).
std::span<const std::uint8_t> ReplyData(std::span<const std::uint8_t> payload);

// Every command the tool sends, by number.
std::span<const CommandLayout> Commands();
const CommandLayout* FindCommandLayout(int number);

} // namespace lw
