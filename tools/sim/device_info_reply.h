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

}  // namespace vsim
