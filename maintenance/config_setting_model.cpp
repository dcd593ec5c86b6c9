/*
 * Builds the parameter dialog's item list for each box from the setting table, keeps one selection
 * per box, and on OK writes the selected values into a copy of the unit's settings. The
 * constructor turns the reported record, or a default record marked as not reported, into
 * DeviceSettings, then Fill builds each box's list and selection from that setting's current
 * value. On legacy firmware it disables the boxes for settings the old firmware lacks. Ok checks
 * required boxes in dialog order, gets the identification code's bytes from DeviceIdToSend, and
 * only then stores each selected value or keeps the current one.
 */
#include "maintenance/config_setting_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "device/device_settings.h"
#include "maintenance/params_change.h"
#include "text/catalogue.h"

namespace {

// The items of a box: its choices, or its numbers.
std::vector<SettingItem> ItemsOf(const SettingRow& row)
{
    // A row's choices win; the numbered range is used only when it has none. For example, first
    // 10, last 30, step 10 and scale 2 give "10"/20, "20"/40 and "30"/60.
    std::vector<SettingItem> items;
    for (const SettingChoice& choice : row.choices) {
        items.push_back({Text(choice.item), choice.value});
    }
    if (row.choices.empty()) {
        for (int number = row.first; number <= row.last; number += row.step) {
            items.push_back({std::to_string(number), number * row.scale});
        }
    }
    return items;
}

// A reported value the list gains: the UTC offset to the half-hour, a value that means off as the
// dialog's own item names it.
std::string ReportedItemText(const SettingRow& row, int value)
{
    // A half-hour row always shows its added value as an offset, whether or not the row has an off
    // value.
    if (row.shown == ShownAs::HalfHours) {
        return FormatUtcOffset(value);
    }
    if (row.offValue && value == *row.offValue) {
        char text[32];
        // The catalogue's off text is a format that takes the value itself as its argument.
        std::snprintf(text, sizeof text, Text(TextId::CameraLimitOffItem), value);
        return text;
    }
    return std::to_string(value);
}

std::vector<ConfigSettingModel::Label> BoxesInDialogOrder()
{
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : SettingRows()) {
        rows.push_back(&row);
    }
    // The table's order is not the dialog's, so the rows are sorted by box position before their
    // labels are taken.
    std::sort(rows.begin(), rows.end(),
              [](const SettingRow* a, const SettingRow* b) { return a->boxPosition < b->boxPosition; });
    std::vector<ConfigSettingModel::Label> boxes;
    for (const SettingRow* row : rows) {
        boxes.push_back({row->box, row->boxLabel});
    }
    return boxes;
}

const SettingRow& RowOfBox(SettingBox box)
{
    // Linear search of the table; a box that no row names ends the program.
    for (const SettingRow& row : SettingRows()) {
        if (row.box == box) {
            return row;
        }
    }
    std::abort();  // every box is a setting's
}

}  // namespace

const std::vector<ConfigSettingModel::Label>& ConfigSettingModel::Boxes()
{
    // Built on the first call and reused afterwards; the label ids are turned into text only when
    // shown.
    static const std::vector<Label> boxes = BoxesInDialogOrder();
    return boxes;
}

const char* ConfigSettingModel::DeviceIdLabel()
{
    return Text(TextId::FieldDeviceId);
}

const char* ConfigSettingModel::LabelOf(SettingBox box)
{
    // The identification code's label is its own text, not one from a setting row.
    if (box == SettingBox::DeviceId) {
        return DeviceIdLabel();
    }
    return Text(RowOfBox(box).boxLabel);
}

// m_deviceIdText reads m_unitId.text after m_unitId is moved in, which relies on m_unitId being
// declared first.
ConfigSettingModel::ConfigSettingModel(const std::optional<CDeviceParams>& reported, UnitText deviceId,
                                       bool legacyFirmware)
    : m_unitId(std::move(deviceId)), m_deviceIdText(m_unitId.text), m_legacy(legacyFirmware)
{
    if (reported) {
        m_settings = SettingsFromRecord(*reported, m_unitId.bytes);
    } else {
        // Without a record, the defaults fill the boxes, and the cleared reported marker makes
        // Fill add only values a write keeps.
        m_settings = SettingsFromRecord(CDeviceParams{}, m_unitId.bytes);
        m_settings.reported.reset();  // nothing the unit said: every value is a choice
    }
    for (const SettingRow& row : SettingRows()) {
        const SettingWire& wire = WireOf(row.id);
        Fill(row, m_settings.*wire.value);
        if (m_legacy && !wire.legacyHasIt) {
            // The old firmware has no such setting: its choice would not be kept.
            Box& box = BoxOf(row.box);
            box.enabled = false;
            // A row that shows its value on legacy firmware keeps its reported selection, only
            // greyed; Ok skips the row either way, so the unit's value stays.
            if (!row.legacyShowsValue) {
                box.selected = 0;
            }
        }
    }
}

void ConfigSettingModel::Fill(const SettingRow& row, int value)
{
    std::vector<SettingItem> items = ItemsOf(row);
    // A value the unit reported goes back as it is, even one a chosen value could not be; without
    // a record, only a value a write keeps joins the list.
    const SettingWire& wire = WireOf(row.id);
    // A value counts as kept when the wire has no bounds or when it lies within low to high
    // inclusive.
    const bool kept = !wire.bounded || (value >= wire.low && value <= wire.high);
    const bool addReported = row.listGainsReported && (kept || m_settings.reported.has_value());
    const auto named = [value](const SettingItem& item) { return item.value == value; };
    if (addReported && std::none_of(items.begin(), items.end(), named)) {
        const std::string text = ReportedItemText(row, value);
        // Inserted before the first greater value, so an ascending list stays ascending: with
        // items 10, 20, 30 and a reported 25, the new item lands at index 2.
        const auto at =
            std::find_if(items.begin(), items.end(), [value](const SettingItem& item) { return item.value > value; });
        items.insert(at, {text, value});
    }
    Box& target = m_boxes[row.box];
    target.items = std::move(items);
    const auto found = std::find_if(target.items.begin(), target.items.end(), named);
    // No item naming the value leaves the box unselected (-1), and Ok then keeps the value as it
    // is.
    target.selected = found == target.items.end() ? -1 : static_cast<int>(found - target.items.begin());
}
ConfigSettingModel::Box& ConfigSettingModel::BoxOf(SettingBox box)
{
    // operator[] creates an empty box for a box not yet filled, while the const overload's at()
    // throws std::out_of_range instead.
    return m_boxes[box];
}

const ConfigSettingModel::Box& ConfigSettingModel::BoxOf(SettingBox box) const
{
    return m_boxes.at(box);
}

const std::vector<SettingItem>& ConfigSettingModel::Items(SettingBox box) const
{
    return BoxOf(box).items;
}

int ConfigSettingModel::Selected(SettingBox box) const
{
    return BoxOf(box).selected;
}

void ConfigSettingModel::Select(SettingBox box, int index)
{
    Box& target = BoxOf(box);
    target.selected = index >= 0 && index < static_cast<int>(target.items.size()) ? index : -1;
}

bool ConfigSettingModel::Enabled(SettingBox box) const
{
    return BoxOf(box).enabled;
}

int ConfigSettingModel::ValueOr(SettingBox box, int kept) const
{
    const Box& source = BoxOf(box);
    // Without a selection the caller's value is returned, so a box left unselected writes back
    // what the settings already hold.
    return source.selected >= 0 ? source.items[static_cast<std::size_t>(source.selected)].value : kept;
}

std::optional<ConfigSettingModel::Refusal> ConfigSettingModel::DeviceIdToSend(std::string* bytes) const
{
    // Untouched text is compared with the unit's own decoded text, so the unit's raw bytes go back
    // even when re-encoding them would fail.
    if (m_deviceIdText == m_unitId.text) {
        *bytes = m_unitId.bytes;  // left as shown: the unit's own bytes, whatever they are
        return std::nullopt;
    }
    const DeviceIdBytes id = EncodeDeviceId(m_deviceIdText);
    switch (id.problem) {
    case DeviceIdProblem::None:
        *bytes = id.bytes;
        return std::nullopt;
    case DeviceIdProblem::NotInCodePage:
        return Refusal{SettingBox::DeviceId, Text(TextId::DeviceIdNotInCodePage)};
    case DeviceIdProblem::ForbiddenCharacter:
        return Refusal{SettingBox::DeviceId, Text(TextId::DeviceIdForbiddenCharacter)};
    // Too long is not a refusal: control falls to the end and sends the unit's original bytes.
    case DeviceIdProblem::TooLong:
        break;
    }
    // A code that does not fit its slot is not taken: the unit keeps its own.
    *bytes = m_unitId.bytes;
    return std::nullopt;
}

std::optional<ConfigSettingModel::Refusal> ConfigSettingModel::Ok()
{
    // Boxes are checked in dialog order, so the refusal names the topmost box without a selection.
    for (const Label& entry : Boxes()) {
        if (RowOfBox(entry.box).choiceRequired && Selected(entry.box) < 0) {
            char text[128];
            std::snprintf(text, sizeof text, Text(TextId::ChooseItemFirst), Text(entry.label));
            return Refusal{entry.box, text};
        }
    }
    std::string deviceId;
    if (std::optional<Refusal> refused = DeviceIdToSend(&deviceId)) {
        return refused;
    }
    // Nothing in m_settings is changed before this point, so a refused OK leaves the settings
    // untouched.
    DeviceSettings& s = m_settings;
    for (const SettingRow& row : SettingRows()) {
        const SettingWire& wire = WireOf(row.id);
        if (m_legacy && !wire.legacyHasIt) {
            continue;  // the old firmware keeps none of it
        }
        // The current value passed as the fallback keeps a reported value that no selection
        // replaces.
        s.*wire.value = ValueOr(row.box, s.*wire.value);
    }
    s.deviceId = deviceId;
    return std::nullopt;
}
