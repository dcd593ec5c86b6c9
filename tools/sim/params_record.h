#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/sim/sim_config.h"

namespace vsim {

// The parameter record as command 104 carries it: 32 bytes in wire order.
inline constexpr std::size_t kParamsPayloadSize = 32;
using ParamsPayload = std::array<std::uint8_t, kParamsPayloadSize>;

// Takes a written record into the unit's settings and identification code, so that reading them
// back gives what was written. The old firmware has no alert and alarm settings: it leaves its
// own as they are whatever the record's bytes 20-23 hold.
void ApplyParamsPayload(const ParamsPayload& payload, bool legacy, SimConfig& config);

}  // namespace vsim
