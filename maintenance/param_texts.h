#pragma once
#include <string>
#include <utility>
#include <vector>

#include "maintenance/device_params_view.h"
#include "maintenance/device_setting_table.h"
#include "protocol/device_params.h"
#include "text/catalogue.h"
#include "update/db_version_text.h"

// How the device parameter page shows what the unit reported. The settings' fields come from
// their rows (maintenance/device_setting_table.h); the others are the firmware versions, the
// identification code, the POI count and the database version.

// The fifteen fields in the page's order, each with its label (a catalogue entry, read when shown:
// the table is made before the program chooses its language).
struct ParamsField {
    ParamsCtl id;
    TextId label;
};
extern const std::vector<ParamsField> kParamsFields;
const char* ParamsFieldLabel(ParamsCtl id);

// The no-database text (update/db_version_text.h) for a zero date with issue 258, else
// "%d%02d%02d%04d".
std::string UnitDbVersionText(const DbVersion& version);

// The settings' fields of a record, then the POI count, in the order the page fills them: 1033,
// 1034, 1037, 1038 ("N/A" in the three alert and alarm fields under the legacy firmware), 1024,
// 1031, 1028, 1029, 1030, 1018 and 1026.
std::vector<std::pair<ParamsCtl, std::string>> ParamsFieldTexts(const CDeviceParams& record, int poiCount,
                                                                bool legacyFirmware);
