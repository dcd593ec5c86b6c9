/*
 * Parses and formats the command line's text forms of settings, and merges a change into the
 * settings to be written. Each parser returns nullopt for malformed text or for a value outside
 * the bounds in param_bounds.h. ApplyParamsChange overwrites only the settings a change names, so
 * the caller must first fill the settings from the unit's own record.
 */
#include "maintenance/params_change.h"

#include <charconv>
#include <utility>

#include "device/unit_text.h"
#include "maintenance/param_bounds.h"

namespace pb = param_bounds;

// Accepts one optional sign. from_chars takes "-" but not "+", so a leading "+" is dropped here
// first, and "+-5" is refused rather than read as -5. For example, "+7" gives 7 and "7x" gives
// nothing.
std::optional<int> ParseInteger(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Emptiness is checked after stripping, so "+" alone gives nullopt; overflow shows up as a
    // from_chars error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

namespace {

// An absent value stays absent, and both bounds are inclusive.
std::optional<int> InRange(std::optional<int> value, int low, int high)
{
    if (value && *value >= low && *value <= high) {
        return value;
    }
    return std::nullopt;
}

}  // namespace

// Scans every wire row and returns true at the first row the legacy firmware lacks that has a
// value in the change.
bool ParamsChange::NamesSettingTheLegacyFirmwareLacks() const
{
    for (const SettingWire& row : SettingWires()) {
        if (!row.legacyHasIt && (*this)[row.id]) {
            return true;
        }
    }
    return false;
}

void ApplyParamsChange(const ParamsChange& change, DeviceSettings& settings)
{
    for (const SettingWire& row : SettingWires()) {
        // Each row names, by pointer to member, the DeviceSettings field it writes; a setting the
        // change does not name keeps the value already there.
        settings.*row.value = change[row.id].value_or(settings.*row.value);
    }
    settings.deviceId = change.deviceId.value_or(settings.deviceId);
}

std::optional<int> ParseUtcOffset(std::string_view text)
{
    // The sign is read from the text before the hours are parsed, because "-0" parses as 0 and
    // would lose it.
    const bool negative = !text.empty() && text.front() == '-';
    int halfHour = 0;
    // Only ":30" or ":00" may follow the colon, and ":00" adds nothing. For example, "5:30" gives
    // hours 5 and halfHour 1, hence 11.
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view minutes = text.substr(colon + 1);
        if (minutes != "30" && minutes != "00") {
            return std::nullopt;
        }
        halfHour = minutes == "30" ? 1 : 0;
        text = text.substr(0, colon);
    }
    const std::optional<int> hours = ParseInteger(text);
    if (!hours) {
        return std::nullopt;
    }
    // "-0:30" is half an hour west of UTC: the sign belongs to the whole offset.
    const int magnitude = 2 * (*hours < 0 ? -*hours : *hours) + halfHour;
    // The result is in half-hours, bounded by twice the table's hour range. For example, "-3:30"
    // is negative with hours -3, so the magnitude is 2*3+1=7 and the result is -7.
    return InRange(negative ? -magnitude : magnitude, 2 * pb::kUtcHoursMin, 2 * pb::kUtcHoursMax);
}

// The inverse of ParseUtcOffset: -7 gives "-3:30", 11 gives "5:30", -1 gives "-0:30" and 0 gives
// "0".
std::string FormatUtcOffset(int halfHours)
{
    const int magnitude = halfHours < 0 ? -halfHours : halfHours;
    std::string text = halfHours < 0 ? "-" : "";
    text += std::to_string(magnitude / 2);
    if (magnitude % 2 != 0) {
        text += ":30";
    }
    return text;
}

DeviceIdBytes EncodeDeviceId(std::string_view text)
{
    DeviceIdBytes result;
    // Fails when the UTF-8 text cannot be encoded in the unit's code page; that problem is checked
    // before any other.
    const std::optional<std::string> bytes = EncodeUnitText(text);
    if (!bytes) {
        result.problem = DeviceIdProblem::NotInCodePage;
        return result;
    }
    result.bytes = *bytes;
    // The code page's second bytes lie above 0x40: only a character of its own can be one of these.
    for (const char c : result.bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The control range includes byte 0, so an embedded NUL is refused too.
        if (byte < 0x20 || byte == 0x7F || c == ',' || c == '*' || c == '$') {
            result.problem = DeviceIdProblem::ForbiddenCharacter;
            return result;
        }
    }
    // Length is counted in encoded bytes, not characters, so two-byte characters reach the limit
    // with half as many characters.
    if (result.bytes.size() > static_cast<std::size_t>(pb::kDeviceIdMaxBytes)) {
        result.problem = DeviceIdProblem::TooLong;
    }
    return result;
}

// Drops which problem was found; callers that need the reason use EncodeDeviceId.
std::optional<std::string> ParseDeviceId(std::string_view text)
{
    DeviceIdBytes id = EncodeDeviceId(text);
    if (id.problem != DeviceIdProblem::None) {
        return std::nullopt;
    }
    return std::move(id.bytes);
}

std::optional<std::pair<int, int>> ParseAlarmTime(std::string_view text)
{
    const std::size_t colon = text.find(':');
    // The colon must follow one or two hour characters and precede exactly two, so "7:05" and
    // "07:05" pass while "7:5" and "123:00" do not.
    if (colon == std::string_view::npos || text.substr(colon + 1).size() != 2 || colon == 0 || colon > 2) {
        return std::nullopt;
    }
    const std::optional<int> hour = InRange(ParseInteger(text.substr(0, colon)), 0, pb::kAlarmHourMax);
    const std::optional<int> minute = InRange(ParseInteger(text.substr(colon + 1)), 0, pb::kAlarmMinuteMax);
    // Signs are refused here because ParseInteger would accept "+7" or "-0". For example, "-0:30"
    // parses as hour 0 yet is refused.
    if (!hour || !minute || text.front() == '+' || text.front() == '-' || text[colon + 1] == '+' ||
        text[colon + 1] == '-') {
        return std::nullopt;
    }
    return std::pair<int, int>(*hour, *minute);
}
