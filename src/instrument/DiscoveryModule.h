#pragma once

#include "CommandContext.h"
#include "Module.h"

#include <cstdint>
#include <string_view>

namespace lw {

struct Identity;

// "Module2-Online" connect and search, and "Module3-Instr. Infor": brings the instrument on
// line by polling address with command 0, shows its identity, sensor limits and range, sizes
// the window by its HART revision and unlocks the modules.
class DiscoveryModule : public Module {
    Q_OBJECT
public:
    // Polling addresses a search probes, in ascending order.
    static constexpr int kSearchAddresses = 16;
    static constexpr int kNarrowWidth = 864;
    static constexpr int kWideWidth = 1188;

    explicit DiscoveryModule(CommandContext& ctx);
    void Connect() override;

    void BTN_SearchAddrClick();
    void BTN_ConnectClick();

    // Command 15 into the range edits; 0, or -1 when the transaction failed. Also the body
    // of "Read Range", which has the response code put into words.
    int ReadRangeInfo(ResponseCode responseCode = ResponseCode::Unjudged);

    // The name tables, searched by the unmasked manufacturer identification; the words
    // "unknown manufactor" / "unknown device type" when there is no row.
    static std::string_view ManufacturerName(std::uint8_t manufacturer);
    static std::string_view DeviceTypeName(std::uint8_t manufacturer, std::uint8_t deviceType);

private:
    // The steps both buttons share before the first probe; false when the retry count or
    // gap time is not a number (the conversion error has been shown, nothing is sent).
    bool Prepare(bool search);
    // One command-0 probe at polling address `address` in short frames; true on a reply.
    bool Probe(int address, Line line);
    void Found(int address, bool search);
    void NotFound(bool search);
    enum class UnitRead { Ok, Failed, ForeignUnit, NoUnit };
    // One read of the identification sequence (no data) whose reply carries a pressure unit
    // followed by values in it up to lastField; the unit becomes the current unit when it is
    // in the table. *reply: the reply taken apart (no field when it carries none).
    UnitRead ReadWithPressureUnit(
        std::uint8_t command, std::string_view lastField, ResponseCode responseCode, CommandReply* reply);
    int ReadSensorLimits();
    void ShowIdentity(const Identity& identity);
    void FitWidthToRevision(const Fields& identity);
};

} // namespace lw
