#include "AddressModule.h"

#include "CommandContext.h"

namespace lw {

AddressModule::AddressModule(CommandContext& ctx, MonitorModule& monitor)
    : ctx_(ctx)
    , monitor_(monitor)
{
}

// TODO(address): handlers being written.
void AddressModule::BTN_SetAddrClick() { }
void AddressModule::EDT_ShortAddrChange() { }
void AddressModule::BTN_Read_HARTAddrClick() { }
void AddressModule::BTN_Set_HARTAddrClick() { }
void AddressModule::EDT_MfrName2Change() { }
void AddressModule::EDT_DeviceType2Change() { }
void AddressModule::EDT_SerialNum2Change() { }

} // namespace lw
