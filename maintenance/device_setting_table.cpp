/*
 * Turns a setting's plain value into the page's text, and a params set option's text back into a
 * plain value, driven entirely by the setting's row.
 */
#include "maintenance/device_setting_table.h"

std::string ShownText(const SettingRow& row, int value)
{
    switch (row.shown) {
    case ShownAs::Number:
        break;
    case ShownAs::HalfHours:
        // Integer division truncates toward zero, so 7 half-hours shows as 3 and -3 shows as -1.
        return std::to_string(value / 2);
    case ShownAs::Choice:
        for (const SettingChoice& choice : row.choices) {
            if (choice.value == value) {
                return Text(choice.shown);
            }
        }
        // A value no choice names falls back to the row's otherwise index; for RoadAlert
        // (otherwise 2), a reported 9 shows as the third choice's text.
        return Text(row.choices[static_cast<std::size_t>(row.otherwise)].shown);
    }
    return std::to_string(value);
}

std::string SentText(const SettingRow& row, int value)
{
    // Only the UTC offset differs from the page text, keeping the half-hour.
    return row.shown == ShownAs::HalfHours ? FormatUtcOffset(value) : ShownText(row, value);
}

bool NotAvailableUnderLegacy(const SettingRow& row)
{
    return !WireOf(row.id).legacyHasIt && !row.legacyShowsValue;
}

SettingFieldText FieldTextOf(const SettingRow& row, const CDeviceParams& record, bool legacyFirmware)
{
    if (legacyFirmware && NotAvailableUnderLegacy(row)) {
        // The old firmware has no such setting, whatever its record holds.
        return {row.field, Text(row.fieldLabel), Text(TextId::NotAvailable)};
    }
    return {row.field, Text(row.fieldLabel), ShownText(row, RecordValue(WireOf(row.id), record))};
}

std::optional<int> ParseOptionValue(const SettingRow& row, std::string_view text)
{
    if (!row.choices.empty()) {
        for (const SettingChoice& choice : row.choices) {
            if (text == choice.option) {
                return choice.value;
            }
        }
        // For a row with choices, only the exact option names are accepted.
        return std::nullopt;
    }
    if (row.shown == ShownAs::HalfHours) {
        return ParseUtcOffset(text);
    }
    const std::optional<int> value = ParseInteger(text);
    // The listed numbers are scaled before comparing; speed compensation (first -20, last 20,
    // scale 1) takes -20 to 20, so 21 gives nothing.
    if (value && *value >= row.first * row.scale && *value <= row.last * row.scale) {
        return value;
    }
    return std::nullopt;
}
