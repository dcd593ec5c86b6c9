/*
 * Builds the parameter page's field order and labels, and turns a device record into the texts the
 * page fills in. The page order merges five fixed fields with each setting row's fieldPosition,
 * sorted by position. The fill order instead sorts the rows by fillPosition and appends the POI
 * count last. Labels are kept as catalogue ids and looked up only when asked for.
 */
#include "maintenance/param_texts.h"

#include <algorithm>

#include "text/catalogue.h"

namespace {

struct PlacedField {
    int position;
    ParamsField field;
};

std::vector<ParamsField> PageFields()
{
    // The five fields that are not settings sit at fixed positions; the setting rows supply every
    // other position.
    std::vector<PlacedField> placed = {
        {0, {ParamsCtl::SecondFirmware, TextId::FieldSecondFirmware}},
        {1, {ParamsCtl::MainFirmware, TextId::FieldMainFirmware}},
        {2, {ParamsCtl::DeviceId, TextId::FieldDeviceId}},
        {9, {ParamsCtl::PoiCount, TextId::FieldPoiCount}},
        {14, {ParamsCtl::DbVersion, TextId::FieldDbVersion}},
    };
    for (const SettingRow& row : SettingRows()) {
        placed.push_back({row.fieldPosition, {row.field, row.fieldLabel}});
    }
    // Orders by position alone; the positions come from the list above and from the table's rows.
    std::sort(placed.begin(), placed.end(),
              [](const PlacedField& a, const PlacedField& b) { return a.position < b.position; });
    std::vector<ParamsField> fields;
    for (const PlacedField& entry : placed) {
        fields.push_back(entry.field);
    }
    return fields;
}

}  // namespace

// Built during static initialisation from the table. It holds label ids rather than texts, so a
// language chosen later still applies.
const std::vector<ParamsField> kParamsFields = PageFields();

const char* ParamsFieldLabel(ParamsCtl id)
{
    for (const ParamsField& field : kParamsFields) {
        if (field.id == id) {
            return Text(field.label);
        }
    }
    // An id that is not on the page gives an empty label, never null.
    return "";
}

std::string UnitDbVersionText(const DbVersion& version)
{
    // An all-zero date together with the empty-database number means the unit holds no database.
    if (version.year == 0 && version.month == 0 && version.day == 0 && version.number == kEmptyDbNumber) {
        return Text(TextId::NoDbInUnit);
    }
    return FormatDbVersion(version);
}

std::vector<std::pair<ParamsCtl, std::string>> ParamsFieldTexts(const CDeviceParams& record, int poiCount,
                                                                bool legacyFirmware)
{
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : SettingRows()) {
        rows.push_back(&row);
    }
    // Fill order is not page order: the rows are sorted here by fillPosition, not fieldPosition.
    std::sort(rows.begin(), rows.end(),
              [](const SettingRow* a, const SettingRow* b) { return a->fillPosition < b->fillPosition; });
    std::vector<std::pair<ParamsCtl, std::string>> fields;
    for (const SettingRow* row : rows) {
        SettingFieldText field = FieldTextOf(*row, record, legacyFirmware);
        fields.emplace_back(field.field, std::move(field.text));
    }
    // The POI count has no setting row, so it is appended after all the rows.
    fields.emplace_back(ParamsCtl::PoiCount, std::to_string(poiCount));
    return fields;
}
