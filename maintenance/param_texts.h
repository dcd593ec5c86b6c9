#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "maintenance/device_params_view.h"
#include "protocol/device_params.h"
#include "update/db_version_text.h"

// How the device parameter page shows what the unit reported.

// The fifteen fields in the page's order, each with its label.
struct ParamsField {
    ParamsCtl id;
    const char* label;
};
extern const ParamsField kParamsFields[15];
const char* ParamsFieldLabel(ParamsCtl id);

// The UTC offset byte (half-hours, sign and magnitude) in whole hours, truncated toward zero:
// 0x10 shows 8, 0x98 shows -12, 0x0B shows 5.
std::string UtcOffsetText(std::uint8_t byte);
// 2 "MAIN", 3 "SIMPLE", anything else "FULL".
std::string FunctionTypeText(int type);
// 2 "City Mode", anything else "High Seppd Mode".
std::string AmModeText(int mode);
// 1 "Disable", 2 "150", anything else "1/2 Alert Distance".
std::string RoadAlertText(int alert);
// The speed compensation byte (sign and magnitude) as a signed number.
std::string SpeedCompensationText(std::uint8_t byte);
// "裝置內無測速照相資料庫" for a zero date with issue 258, else "%d%02d%02d%04d".
std::string UnitDbVersionText(const DbVersion& version);

// The parameter fields of a record in the order the page fills them: 1033, 1034, 1037, 1038
// ("N/A" in the three alert and alarm fields under the legacy firmware), 1024, 1031, 1028, 1029,
// 1030, 1018 and 1026.
std::vector<std::pair<ParamsCtl, std::string>> ParamsFieldTexts(const CDeviceParams& record, int poiCount,
                                                                bool legacyFirmware);
