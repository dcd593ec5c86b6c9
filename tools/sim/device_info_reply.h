#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/sim_config.h"

namespace vsim {

// The fields of the unit's "$LOG108" reply for one item of device information ("1", the item,
// then its values), in the normal or the legacy form the configuration calls for. nullopt for the
// items the unit does not answer (5, 6 and anything not listed).
std::optional<std::vector<std::string>> DeviceInfoFields(const SimConfig& config, int item);

// A signed number of half-hours as the unit's UTC offset byte: magnitude in bits 0-6, bit 7 set
// when negative, written as two upper-case hex digits.
std::string UtcOffsetHex(int halfHours);

}  // namespace vsim
