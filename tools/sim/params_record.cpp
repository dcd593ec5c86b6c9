#include "tools/sim/params_record.h"

#include <algorithm>

#include "protocol/device_setting_wire.h"

namespace vsim {

void ApplyParamsPayload(const ParamsPayload& payload, bool legacy, SimConfig& config)
{
    // The code is kept as written, also an empty one: the PC sends the code it read, or none.
    const auto idEnd = std::find(payload.begin(), payload.begin() + kDeviceIdPayloadSlot, 0);
    config.deviceId.assign(payload.begin(), idEnd);
    for (const SettingWire& row : SettingWires()) {
        if (legacy && !row.legacyHasIt) {
            continue;  // the old firmware keeps its own whatever the bytes hold
        }
        config.params.*row.value = PayloadValue(row, payload.data());
    }
}

}  // namespace vsim
