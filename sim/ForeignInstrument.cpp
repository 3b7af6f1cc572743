#include "ForeignInstrument.h"

namespace lw {

TransmitterConfig ForeignFlowConfig(TransmitterConfig base)
{
    base.foreign = true;
    base.manufacturerId = 0xF9; // expanded device type 0xF9FD; HART 5: manufacturer 249, type 253
    base.deviceType = 0xFD;
    base.manufacturerCode = 0x00F9;
    base.softwareVersion = "F7.02";
    base.tag = "FT-201";
    // kg/h: a flow in either direction up to 5000 kg/h, 1250 kg/h flowing.
    base.sensorUpperLimit = 5000.0;
    base.sensorLowerLimit = -5000.0;
    base.minimumSpan = 50.0;
    base.pressure = 1250.0;
    return base;
}

} // namespace lw
