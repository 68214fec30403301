// What the power status and the power notifications of this module share.
#pragma once

#include <string>

#include "platform/devices/power.h"

namespace qx::devices {

// The folder read as the power-supply class (SetPowerSupplyRoot).
std::string PowerSupplyRoot();
void SetRootForStatus(const std::string& folder);
// The power status as the power-supply class under `root` tells it.
SYSTEM_POWER_STATUS_EX2 ReadPowerStatus(const std::string& root);

}  // namespace qx::devices
