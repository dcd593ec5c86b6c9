/*
 * Builds the fields of a device-information reply for one requested item from the SimConfig. Each
 * list starts with "1" and the item number, followed by that item's values. DeviceInfoFields
 * chooses the case. The parameter item goes through ParamFields, which walks SettingWires in
 * order. The database item goes through DbDateField. Both switch to the old layout when
 * UsesLegacyForm reports it for the config, and items without a case give nullopt.
 */
#include "tools/sim/device_info_reply.h"

#include <algorithm>
#include <cstdio>

#include "protocol/device_setting_wire.h"

namespace vsim {
namespace {

// These are the item numbers DeviceInfoFields switches on; 5 and 6 have no constant, so they reach
// the default and get nullopt.
constexpr int kItemSecondFirmware = 0;
constexpr int kItemMainFirmware = 1;
constexpr int kItemDeviceId = 2;
constexpr int kItemParams = 3;
constexpr int kItemDbVersion = 4;
constexpr int kItemRegion = 7;

std::vector<std::string> ParamFields(const SimConfig& config, bool legacy)
{
    std::vector<std::string> fields{"1", std::to_string(kItemParams)};
    // Collapses each run of consecutive rows the legacy form lacks into one placeholder field.
    // Every reported row clears it, so a later run gets its own placeholder: rows A(kept), B(not),
    // C(not), D(kept) give A, placeholder, D.
    bool placeholderSent = false;
    for (const SettingWire& row : SettingWires()) {
        if (legacy && !row.legacyHasIt) {
            // The old firmware keeps a placeholder where the newer one reports its alert settings.
            if (!placeholderSent) {
                fields.push_back(kLegacyPlaceholderField);
            }
            placeholderSent = true;
            continue;
        }
        placeholderSent = false;
        fields.push_back(ReplyFieldText(row, config.params.*row.value));
    }
    // The POI count always follows the last setting, in both forms.
    fields.push_back(std::to_string(config.poiCount));
    return fields;
}

std::string DbDateField(const SimConfig& config, bool legacy)
{
    // The masks wrap values that are out of range, e.g. a dbMonth of 257 becomes 1 and a dbYear of
    // 0x12345 becomes 0x2345.
    const auto year = static_cast<unsigned>(config.dbYear) & 0xFFFF;
    const auto month = static_cast<unsigned>(config.dbMonth) & 0xFF;
    const auto day = static_cast<unsigned>(config.dbDay) & 0xFF;
    if (legacy) {
        // The old firmware sends the date as four raw bytes: year big-endian, month, day.
        return std::string{static_cast<char>(year >> 8), static_cast<char>(year & 0xFF), static_cast<char>(month),
                           static_cast<char>(day)};
    }
    // The masks cap the text at 4+2+2 hex digits, so 16 bytes always hold it with its terminator;
    // year 255, month 1, day 2 give "00FF0102".
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04X%02X%02X", year, month, day);
    return digits;
}

}  // namespace

std::optional<std::vector<std::string>> DeviceInfoFields(const SimConfig& config, int item)
{
    // Computed for every item but only read by items 3 and 4.
    const bool legacy = UsesLegacyForm(config);
    const std::string itemText = std::to_string(item);
    switch (item) {
    case kItemSecondFirmware:
        return std::vector<std::string>{"1", itemText, config.secondFirmware};
    case kItemMainFirmware:
        return std::vector<std::string>{"1", itemText, config.mainFirmware};
    case kItemDeviceId:
        return std::vector<std::string>{"1", itemText, config.deviceId};
    case kItemParams:
        return ParamFields(config, legacy);
    case kItemDbVersion:
        return std::vector<std::string>{"1", itemText, std::to_string(config.dbIssue), DbDateField(config, legacy)};
    case kItemRegion: {
        std::string region = config.region;
        // The region is sent reversed, e.g. "ABC" goes out as "CBA".
        std::reverse(region.begin(), region.end());
        return std::vector<std::string>{"1", itemText, region};
    }
    default:
        return std::nullopt;
    }
}

}  // namespace vsim
