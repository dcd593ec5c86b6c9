// The settings' two tables walked row by row: every setting has its place on the wire, on the
// page, in the dialog and on the command line; every value a row keeps goes to the unit and comes
// back in both firmware layouts, and every item and option stands for the wire value it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "device/device_settings.h"
#include "maintenance/config_setting_model.h"
#include "maintenance/device_setting_table.h"
#include "maintenance/maintenance_messages.h"
#include "maintenance/param_texts.h"
#include "protocol/reply_parser.h"
#include "text/catalogue.h"
#include "tools/sim/device_info_reply.h"
#include "tools/sim/params_record.h"
#include "tools/sim/sim_sentence.h"

namespace {

const char* Name(SettingId id)
{
    return Text(RowOf(id).fieldLabel);
}

// The values worth trying for a row: its bounds and just outside them, or the edges of its bytes.
std::vector<int> EdgeValues(const SettingWire& row)
{
    if (row.bounded) {
        return {row.low, row.high, row.low - 1, row.high + 1};
    }
    switch (row.form) {
    case PayloadForm::SignMagnitude:
        return {-127, -1, 0, 1, 127};
    case PayloadForm::Flag:
        return {0, 1, 7};
    case PayloadForm::Byte:
        return {0, 255};
    case PayloadForm::BigEndian16:
        break;
    }
    return {0, 0xFFFF};
}

// What a write keeps of a chosen value, as the row's bounds say.
int Kept(const SettingWire& row, int value)
{
    if (row.form == PayloadForm::Flag) {
        return value != 0 ? 1 : 0;
    }
    return row.bounded && (value < row.low || value > row.high) ? row.fallback : value;
}

// The unit's parameter reply for a simulated unit, as the program's parser reads it.
CDeviceParams ReportedBy(const vsim::SimConfig& unit)
{
    const std::string reply = vsim::BuildReply(108, *vsim::DeviceInfoFields(unit, Cmd108::kItemParams));
    auto parser = std::make_unique<ReplyParser>();
    parser->m_cmd108.m_bLegacyFormat = vsim::UsesLegacyForm(unit);
    parser->ParseBuffer(reply.data(), static_cast<int>(reply.size()));
    EXPECT_TRUE(parser->m_cmd108.m_hReplyEvent.IsSet()) << reply;
    return parser->m_cmd108.m_ReportedParams;
}

TEST(DeviceSettingTable, EverySettingHasItsOwnPlaceOnTheWireThePageTheDialogAndTheCommandLine)
{
    ASSERT_EQ(SettingWires().size(), SettingRows().size());
    std::set<std::size_t> payloadBytes;
    std::set<int> fieldPositions{0, 1, 2, 9, 14}, fillPositions, boxPositions, optionPositions{4, 8};
    std::set<int> fields, boxes;
    std::set<std::string> options;
    for (std::size_t i = 0; i < SettingWires().size(); ++i) {
        const auto id = static_cast<SettingId>(i);
        SCOPED_TRACE(Name(id));
        const SettingWire& wire = SettingWires()[i];
        EXPECT_EQ(wire.id, id) << "wire rows in id order";
        EXPECT_EQ(std::count_if(SettingRows().begin(), SettingRows().end(),
                                [id](const SettingRow& row) { return row.id == id; }),
                  1);
        EXPECT_NE(wire.byte == nullptr, wire.word == nullptr) << "one field of the record";
        EXPECT_EQ(wire.word != nullptr, wire.form == PayloadForm::BigEndian16);
        const std::size_t width = wire.form == PayloadForm::BigEndian16 ? 2 : 1;
        for (std::size_t at = wire.payloadOffset; at < wire.payloadOffset + width; ++at) {
            EXPECT_GE(at, kDeviceIdPayloadSlot);
            EXPECT_LT(at, kSettingsPayloadSize);
            EXPECT_TRUE(payloadBytes.insert(at).second) << "byte " << at << " taken twice";
        }
        if (i > 0) {
            EXPECT_GT(wire.payloadOffset, SettingWires()[i - 1].payloadOffset) << "rows in payload order";
        }

        const SettingRow& row = RowOf(id);
        EXPECT_TRUE(fieldPositions.insert(row.fieldPosition).second);
        EXPECT_TRUE(fillPositions.insert(row.fillPosition).second);
        EXPECT_TRUE(boxPositions.insert(row.boxPosition).second);
        EXPECT_TRUE(fields.insert(static_cast<int>(row.field)).second);
        EXPECT_TRUE(boxes.insert(static_cast<int>(row.box)).second);
        EXPECT_STRNE(Text(row.fieldLabel), "");
        EXPECT_STRNE(Text(row.boxLabel), "");
        EXPECT_NE(row.change, nullptr);
        if (row.option != nullptr) {
            EXPECT_TRUE(optionPositions.insert(row.optionPosition).second);
            EXPECT_TRUE(options.insert(row.option).second);
        }
        if (!row.choices.empty()) {
            EXPECT_EQ(row.shown, ShownAs::Choice);
            EXPECT_LT(static_cast<std::size_t>(row.otherwise), row.choices.size());
        }
    }
    EXPECT_EQ(payloadBytes.size(), kSettingsPayloadSize - kDeviceIdPayloadSlot) << "every byte has its setting";
    EXPECT_EQ(payloadBytes.size() + sizeof(CDeviceParams::m_szDeviceId), sizeof(CDeviceParams))
        << "every field of the record is a setting's or the identification code";

    // A copy of the record and a cleared record go by the rows.
    CDeviceParams record;
    int distinct = 1;
    for (const SettingWire& row : SettingWires()) {
        SetRecordValue(row, 100 + distinct++, record);
    }
    const CDeviceParams copy = record;
    const CDeviceParams cleared = CDeviceParams::Cleared();
    for (const SettingWire& row : SettingWires()) {
        EXPECT_EQ(RecordValue(row, copy), RecordValue(row, record)) << Name(row.id);
        EXPECT_EQ(RecordValue(row, cleared), 0) << Name(row.id);
    }
    const auto upTo = [](std::size_t count) {
        std::set<int> all;
        for (int n = 0; n < static_cast<int>(count); ++n) {
            all.insert(n);
        }
        return all;
    };
    EXPECT_EQ(fieldPositions, upTo(kParamsFields.size()));
    EXPECT_EQ(fillPositions, upTo(SettingRows().size()));
    EXPECT_EQ(boxPositions, upTo(SettingRows().size()));
    EXPECT_EQ(ConfigSettingModel::Boxes().size(), SettingRows().size());
}

TEST(DeviceSettingTable, EveryValueGoesToTheUnitAndComesBackInBothLayouts)
{
    for (const SettingWire& row : SettingWires()) {
        for (const bool legacy : {false, true}) {
            for (const int value : EdgeValues(row)) {
                SCOPED_TRACE(std::string(Name(row.id)) + (legacy ? ", legacy " : ", ") + std::to_string(value));
                const bool kept = !legacy || row.legacyHasIt;
                DeviceSettings chosen;
                chosen.*row.value = value;
                std::uint8_t payload[kDeviceSettingsPayloadSize];
                EncodeDeviceSettings(chosen, legacy, payload);
                const int expected = kept ? Kept(row, value) : 0;
                EXPECT_EQ(PayloadValue(row, payload), expected);

                // The simulated unit takes it, and reports it back the way its firmware does.
                vsim::SimConfig unit;
                unit.legacy = legacy;
                const int before = unit.params.*row.value;
                vsim::ParamsPayload bytes;
                std::copy(std::begin(payload), std::end(payload), bytes.begin());
                vsim::ApplyParamsPayload(bytes, legacy, unit);
                EXPECT_EQ(unit.params.*row.value, kept ? expected : before);

                const CDeviceParams reported = ReportedBy(unit);
                EXPECT_EQ(RecordValue(row, reported), kept ? expected : RecordValue(row, CDeviceParams{}));
                if (!kept) {
                    continue;
                }
                // Read back and written again unchanged, the unit gets its own bytes.
                std::uint8_t again[kDeviceSettingsPayloadSize];
                EncodeDeviceSettings(SettingsFromRecord(reported, ""), legacy, again);
                EXPECT_EQ(PayloadValue(row, again), expected);
                // The program takes a reported value outside the row's bounds as the fallback.
                EXPECT_EQ(RecordValue(row, BoundedSettings(reported, legacy)), Kept(row, expected));
            }
        }
    }
}

TEST(DeviceSettingTable, EveryItemAndOptionStandsForTheWireValueItNames)
{
    const ConfigSettingModel model(std::nullopt, UnitTextOf(""), false);
    for (const SettingRow& row : SettingRows()) {
        SCOPED_TRACE(Name(row.id));
        const SettingWire& wire = WireOf(row.id);
        const std::vector<SettingItem>& items = model.Items(row.box);
        ASSERT_FALSE(items.empty());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const SettingItem& item = items[i];
            SCOPED_TRACE(item.text);
            // The list offers only values a write keeps: the payload carries the item's value.
            DeviceSettings chosen;
            chosen.*wire.value = item.value;
            std::uint8_t payload[kDeviceSettingsPayloadSize];
            EncodeDeviceSettings(chosen, false, payload);
            EXPECT_EQ(PayloadValue(wire, payload), item.value);

            // A unit that holds the value opens the dialog on its item.
            CDeviceParams record;
            SetRecordValue(wire, item.value, record);
            EXPECT_EQ(ConfigSettingModel(record, UnitTextOf(""), false).Selected(row.box), static_cast<int>(i));
        }
        if (!row.choices.empty()) {
            ASSERT_EQ(items.size(), row.choices.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                const SettingChoice& choice = row.choices[i];
                EXPECT_EQ(items[i], (SettingItem{Text(choice.item), choice.value}));
                EXPECT_EQ(ShownText(row, choice.value), Text(choice.shown));
                if (row.option != nullptr) {
                    EXPECT_EQ(ParseOptionValue(row, choice.option), choice.value) << choice.option;
                }
            }
            EXPECT_EQ(ParseOptionValue(row, "none of them"), std::nullopt);
        } else if (row.option != nullptr) {
            // A number the option takes stands for number * scale, within the offered range.
            EXPECT_EQ(ParseOptionValue(row, std::to_string(row.first)), row.first * row.scale);
            EXPECT_EQ(ParseOptionValue(row, std::to_string(row.last)), row.last * row.scale);
            EXPECT_EQ(ParseOptionValue(row, std::to_string(row.first - 1)), std::nullopt);
            EXPECT_EQ(ParseOptionValue(row, std::to_string(row.last + 1)), std::nullopt);
        }
    }
}

}  // namespace

namespace {

// The page's labels are read in the language chosen at start-up, after the tables were made.
TEST(ParamsFieldLabels, FollowTheLanguageChosenAfterTheTablesWereMade)
{
    SetLanguage(Language::English);
    const auto lines = ParamsFieldLines(DeviceReadings{}, false);
    const std::string utc = ParamsFieldLabel(ParamsCtl::UtcOffset);
    const std::string deviceId = DeviceIdLabel();
    SetLanguage(Language::TraditionalChinese);
    ASSERT_EQ(lines.size(), kParamsFields.size());
    EXPECT_EQ(lines.front().first, "Silicon Lab MCU version");
    EXPECT_EQ(utc, "UTC offset");
    EXPECT_EQ(deviceId, "Device ID");
    EXPECT_STREQ(ParamsFieldLabel(ParamsCtl::UtcOffset), "UTC 補償值");
}

}  // namespace
