// The parameter dialog without its window: what it offers, what it selects on opening, what OK
// stores and when OK is refused.
#include <gtest/gtest.h>

#include "device/device_settings.h"
#include "device/unit_text.h"
#include "maintenance/config_setting_model.h"
#include "text/catalogue.h"

namespace {

// Builds the identification code as the model receives it from the unit: the raw bytes together
// with their code page 950 reading.
UnitText Id(const std::string& bytes)
{
    return UnitTextOf(bytes);
}

// Collects a box's item texts in list order, so a test can compare the whole list at once.
std::vector<std::string> Texts(const ConfigSettingModel& model, SettingBox box)
{
    std::vector<std::string> texts;
    for (const SettingItem& item : model.Items(box)) {
        texts.push_back(item.text);
    }
    return texts;
}

// Decimal strings from first to last, stepping by step. For example, Numbers(30, 120, 10) gives
// the ten strings "30" to "120". A last value that the step skips over is left out.
std::vector<std::string> Numbers(int first, int last, int step = 1)
{
    std::vector<std::string> texts;
    for (int value = first; value <= last; value += step) {
        texts.push_back(std::to_string(value));
    }
    return texts;
}

// A negative index from Selected means no item is chosen. It is shown as "(none)" so that it can
// be compared like any item text.
std::string SelectedText(const ConfigSettingModel& model, SettingBox box)
{
    const int index = model.Selected(box);
    return index < 0 ? "(none)" : model.Items(box)[static_cast<std::size_t>(index)].text;
}

int IndexOf(const ConfigSettingModel& model, SettingBox box, const std::string& text)
{
    const auto& items = model.Items(box);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].text == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A record as the unit reports it: UTC offset and compensation in sign and magnitude.
CDeviceParams Record(std::uint8_t utc, std::uint8_t compensation, int amLimit, int cameraLimit, int function = 1,
                     int roadAlert = 3)
{
    // The fields that are not set here keep the record's default values. UTC is counted in half
    // hours with a sign bit. For example, 0x10 is +16 half hours (shown as "8"), 0x0B is +11
    // (shown as "5:30") and 0x81 is -1 (shown as "-0:30"). For compensation, 0x85 is -5 and 0x99
    // is -25.
    CDeviceParams record;
    record.m_nUtcOffset = utc;
    record.m_nSpeedCompensation = compensation;
    // The limits are 16-bit fields, so a value such as 255 or 245 fits unchanged.
    record.m_nAmSpeedLimit = static_cast<std::uint16_t>(amLimit);
    record.m_nCameraSpeedLimit = static_cast<std::uint16_t>(cameraLimit);
    record.m_nFunctionType = static_cast<std::uint8_t>(function);
    record.m_nRoadAlert = static_cast<std::uint8_t>(roadAlert);
    return record;
}

TEST(ConfigSettingModel, ListsOfferOnlyWhatAWriteKeeps)
{
    const ConfigSettingModel model(Record(0x10, 0, 60, 100), Id("VK5A0012345"), false);
    EXPECT_EQ(Texts(model, SettingBox::Utc), Numbers(-12, 13));
    EXPECT_EQ(Texts(model, SettingBox::FunctionType), (std::vector<std::string>{"完整", "主要", "簡單"}));
    EXPECT_EQ(Texts(model, SettingBox::SpeedCompensation), Numbers(-20, 20));
    EXPECT_EQ(Texts(model, SettingBox::AmMode), (std::vector<std::string>{"High Seppd Mode", "City Mode"}));
    EXPECT_EQ(Texts(model, SettingBox::AmSpeedLimit), Numbers(30, 120, 10));
    EXPECT_EQ(Texts(model, SettingBox::CameraSpeedLimit), Numbers(50, 250, 10));
    EXPECT_EQ(Texts(model, SettingBox::RoadAlert), (std::vector<std::string>{"Disable", "150", "1/2 Alert Distance"}));
    EXPECT_EQ(Texts(model, SettingBox::AlarmHour), Numbers(0, 23));
    EXPECT_EQ(Texts(model, SettingBox::AlarmMinute), Numbers(0, 59));
    EXPECT_EQ(Texts(model, SettingBox::CriticalAlert), (std::vector<std::string>{"Disable", "Enable"}));

    // Every item survives the link's encoder unchanged.
    for (SettingBox box : {SettingBox::Utc, SettingBox::SpeedCompensation, SettingBox::AmSpeedLimit,
                           SettingBox::CameraSpeedLimit, SettingBox::AmMode, SettingBox::RoadAlert}) {
        // Each item is encoded on its own, with the other settings held at values their lists
        // offer. A failing check therefore names the item through item.text.
        for (const SettingItem& item : model.Items(box)) {
            DeviceSettings settings;
            settings.utcOffsetHalfHours = box == SettingBox::Utc ? item.value : 0;
            settings.speedCompensation = box == SettingBox::SpeedCompensation ? item.value : 0;
            settings.amSpeedLimit = box == SettingBox::AmSpeedLimit ? item.value : 30;
            settings.cameraSpeedLimit = box == SettingBox::CameraSpeedLimit ? item.value : 50;
            settings.amMode = box == SettingBox::AmMode ? item.value : 1;
            settings.roadAlert = box == SettingBox::RoadAlert ? item.value : 3;
            // The payload offsets checked below are 25 for compensation, 26 for UTC, 27 for AM
            // mode, 21 for road alert, and 28–29 and 30–31 for the two limits.
            std::uint8_t payload[kDeviceSettingsPayloadSize];
            EncodeDeviceSettings(settings, false, payload);
            // The sign-magnitude bytes must decode back to the chosen value. For -20 the byte is
            // 0x94.
            EXPECT_EQ(SignMagnitudeValue(payload[26]), settings.utcOffsetHalfHours) << item.text;
            EXPECT_EQ(SignMagnitudeValue(payload[25]), settings.speedCompensation) << item.text;
            EXPECT_EQ(payload[27], settings.amMode) << item.text;
            EXPECT_EQ(payload[21], settings.roadAlert) << item.text;
            // The limits are big-endian, high byte first. For example, 250 arrives as 0x00 then
            // 0xFA.
            EXPECT_EQ(payload[28] << 8 | payload[29], settings.amSpeedLimit) << item.text;
            EXPECT_EQ(payload[30] << 8 | payload[31], settings.cameraSpeedLimit) << item.text;
        }
    }
}

struct OpeningCase {
    const char* name;
    CDeviceParams record;
    std::map<SettingBox, std::string> selected;
    // A value that no item names is inserted directly after the named item. That is why the
    // expected selection is the named item's index plus one.
    std::map<SettingBox, std::string> itemBefore;  // a reported value the list gains, after this item
};

TEST(ConfigSettingModel, OpensOnTheReportedValuesAndAddsThoseTheListDoesNotName)
{
    // In the second case, 11 half hours falls between "5" and "6", 75 falls between 70 and 80, and
    // 245 falls between 240 and 250. The compensation value -25 lies outside -20..20 but is still
    // shown. Function type 0 and road alert 0 match no item, so nothing is selected.
    const OpeningCase cases[] = {
        {"listed values",
         Record(0x10, 0x85, 60, 100, 2, 1),
         {{SettingBox::Utc, "8"},
          {SettingBox::SpeedCompensation, "-5"},
          {SettingBox::AmSpeedLimit, "60"},
          {SettingBox::CameraSpeedLimit, "100"},
          {SettingBox::FunctionType, "主要"},
          {SettingBox::RoadAlert, "Disable"},
          {SettingBox::AmMode, "High Seppd Mode"},
          {SettingBox::AlarmHour, "6"},
          {SettingBox::AlarmMinute, "0"},
          {SettingBox::CriticalAlert, "Disable"}},
         {}},
        {"values between the items",
         Record(0x0B, 0x99, 75, 245),
         {{SettingBox::Utc, "5:30"},
          {SettingBox::SpeedCompensation, "-25"},
          {SettingBox::AmSpeedLimit, "75"},
          {SettingBox::CameraSpeedLimit, "245"}},
         {{SettingBox::Utc, "5"}, {SettingBox::AmSpeedLimit, "70"}, {SettingBox::CameraSpeedLimit, "240"}}},
        {"half an hour west",
         Record(0x81, 0x14, 120, 250),
         {{SettingBox::Utc, "-0:30"}, {SettingBox::SpeedCompensation, "20"}},
         {{SettingBox::Utc, "-1"}}},
        {"values no item names",
         Record(0x00, 0, 30, 50, 0, 0),
         {{SettingBox::Utc, "0"}, {SettingBox::FunctionType, "(none)"}, {SettingBox::RoadAlert, "(none)"}},
         {}},
        // Written back as reported, they stay as they are: only a chosen limit is bounded.
        {"limits a chosen value could not be",
         Record(0x00, 0, 140, 255),
         {{SettingBox::AmSpeedLimit, "140"}, {SettingBox::CameraSpeedLimit, "255 (Disable)"}},
         {{SettingBox::AmSpeedLimit, "120"}, {SettingBox::CameraSpeedLimit, "250"}}},
    };
    // Every case builds a fresh model, so no selection carries over from one case to the next.
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigSettingModel model(c.record, Id("VK5A0012345"), false);
        for (const auto& [box, text] : c.selected) {
            // The box is printed as its number, because the enum has no text form.
            EXPECT_EQ(SelectedText(model, box), text) << static_cast<int>(box);
        }
        for (const auto& [box, before] : c.itemBefore) {
            const int at = IndexOf(model, box, before);
            // ASSERT returns from the whole test, so a missing item also skips the cases after it.
            ASSERT_GE(at, 0);
            EXPECT_EQ(model.Selected(box), at + 1) << static_cast<int>(box);
        }
        // The edit shows the decoded text. The bytes come back out only through Settings().
        EXPECT_EQ(model.DeviceId(), "VK5A0012345");
    }
}

TEST(ConfigSettingModel, OkWithoutChangesGivesTheReportedValuesBack)
{
    // The last record holds out-of-list values: compensation 0x7F (127) and function type 7. OK
    // must still return them unchanged.
    for (const CDeviceParams& record :
         {Record(0x10, 0x85, 60, 100, 2, 1), Record(0x0B, 0x99, 75, 245), Record(0x81, 0x14, 120, 250),
          Record(0x00, 0, 30, 50, 0, 0), Record(0x98, 0x7F, 30, 50, 7, 2)}) {
        ConfigSettingModel model(record, Id("VK5A0012345"), false);
        // An empty optional means OK was accepted. Settings() is read only after that.
        ASSERT_FALSE(model.Ok().has_value());
        const DeviceSettings expected = SettingsFromRecord(record, "VK5A0012345");
        const DeviceSettings& got = model.Settings();
        EXPECT_EQ(got.utcOffsetHalfHours, expected.utcOffsetHalfHours);
        EXPECT_EQ(got.speedCompensation, expected.speedCompensation);
        EXPECT_EQ(got.amSpeedLimit, expected.amSpeedLimit);
        EXPECT_EQ(got.cameraSpeedLimit, expected.cameraSpeedLimit);
        EXPECT_EQ(got.functionType, expected.functionType);
        EXPECT_EQ(got.roadAlert, expected.roadAlert);
        EXPECT_EQ(got.amMode, expected.amMode);
        EXPECT_EQ(got.alarmHour, expected.alarmHour);
        EXPECT_EQ(got.alarmMinute, expected.alarmMinute);
        EXPECT_EQ(got.criticalAlert, expected.criticalAlert);
        EXPECT_EQ(got.deviceId, "VK5A0012345");
    }
}

// Select takes an index into the box's list, not a value.
TEST(ConfigSettingModel, OkStoresTheChosenItems)
{
    ConfigSettingModel model(Record(0x10, 0, 60, 100), Id("VK5A0012345"), false);
    model.Select(SettingBox::Utc, IndexOf(model, SettingBox::Utc, "-8"));
    model.Select(SettingBox::CameraSpeedLimit, IndexOf(model, SettingBox::CameraSpeedLimit, "120"));
    model.Select(SettingBox::SpeedCompensation, IndexOf(model, SettingBox::SpeedCompensation, "-3"));
    // Index 2 of the function list stores 3, index 1 of road alert stores 2, and index 1 of AM
    // mode stores 2. The alarm lists start at 0, so index 7 stores hour 7.
    model.Select(SettingBox::FunctionType, 2);
    model.Select(SettingBox::RoadAlert, 1);
    model.Select(SettingBox::AlarmHour, 7);
    model.Select(SettingBox::AlarmMinute, 45);
    model.Select(SettingBox::CriticalAlert, 1);
    model.Select(SettingBox::AmMode, 1);
    model.SetDeviceId("NEW-ID");
    ASSERT_FALSE(model.Ok().has_value());
    const DeviceSettings& s = model.Settings();
    EXPECT_EQ(s.utcOffsetHalfHours, -16);
    EXPECT_EQ(s.cameraSpeedLimit, 120);
    EXPECT_EQ(s.speedCompensation, -3);
    EXPECT_EQ(s.functionType, 3);
    EXPECT_EQ(s.roadAlert, 2);
    EXPECT_EQ(s.alarmHour, 7);
    EXPECT_EQ(s.alarmMinute, 45);
    EXPECT_EQ(s.criticalAlert, 1);
    EXPECT_EQ(s.amMode, 2);
    // A box that was never selected keeps the record's value, here 60.
    EXPECT_EQ(s.amSpeedLimit, 60);
    EXPECT_EQ(s.deviceId, "NEW-ID");
}

TEST(ConfigSettingModel, OkIsRefusedWhileABoxReadByItsItemHasNone)
{
    // The values the sheet assumes before any record was read: no speed limits.
    ConfigSettingModel model(std::nullopt, UnitText{}, false);
    // With no record, neither limit box has an item selected. OK names the first such box it
    // finds: AM limit first, then the camera limit, then UTC.
    EXPECT_EQ(model.Ok()->control, SettingBox::AmSpeedLimit);
    model.Select(SettingBox::AmSpeedLimit, 0);
    EXPECT_EQ(model.Ok()->control, SettingBox::CameraSpeedLimit);
    model.Select(SettingBox::CameraSpeedLimit, 0);
    // Index -1 clears the UTC selection.
    model.Select(SettingBox::Utc, -1);
    EXPECT_EQ(model.Ok()->control, SettingBox::Utc);
    // The UTC list starts at -12, so index 12 is "0".
    model.Select(SettingBox::Utc, 12);
    EXPECT_FALSE(model.Ok().has_value());
    // Index 0 of each limit list stores the list's lowest value, 30 and 50.
    EXPECT_EQ(model.Settings().amSpeedLimit, 30);
    EXPECT_EQ(model.Settings().cameraSpeedLimit, 50);
}

TEST(ConfigSettingModel, TheOldFirmwareKeepsItsAlertAndAlarmValues)
{
    CDeviceParams record = Record(0x10, 0, 60, 100, 1, 3);
    record.m_nAlarmHour = 9;
    record.m_nAlarmMinute = 15;
    record.m_bCriticalAlert = 1;
    // True marks the old firmware. Road alert, critical alert and the alarm boxes become disabled.
    // The alarm and critical boxes show index 0 whatever the record holds.
    ConfigSettingModel model(record, Id("VK5A0012345"), true);
    for (SettingBox box : {SettingBox::CriticalAlert, SettingBox::AlarmHour, SettingBox::AlarmMinute}) {
        EXPECT_EQ(model.Selected(box), 0) << static_cast<int>(box);
        EXPECT_FALSE(model.Enabled(box)) << static_cast<int>(box);
    }
    EXPECT_FALSE(model.Enabled(SettingBox::RoadAlert));
    EXPECT_TRUE(model.Enabled(SettingBox::Utc));
    // Selections made in disabled boxes are ignored by OK, which stores the record's own values
    // instead.
    model.Select(SettingBox::AlarmHour, 20);
    model.Select(SettingBox::RoadAlert, 0);
    ASSERT_FALSE(model.Ok().has_value());
    EXPECT_EQ(model.Settings().alarmHour, 9);
    EXPECT_EQ(model.Settings().alarmMinute, 15);
    EXPECT_EQ(model.Settings().criticalAlert, 1);
    EXPECT_EQ(model.Settings().roadAlert, 3);
}

const std::string kBig5Code =
    "\xA5\x78\xA5\x5F"
    "01";  // 台北01
// Nine two-byte characters plus '1' make 19 bytes, the longest code the cases accept.
const std::string kBig5Code19 =
    "\xA5\x78\xA5\x5F\xA5\xAB\xAB\x48\xB8\x71\xB0\xCF\xB4\xFA\xB3\x74\xB7\xD3"
    "1";  // 台北市信義區測速照1
// 0x30 cannot follow 0xA1 in Big5. The unit text test decodes these bytes as U+FFFD followed by
// "0AB".
const std::string kNotBig5 =
    "\xA1\x30"
    "AB";

struct CodeCase {
    const char* name;
    std::string unitBytes;
    std::optional<std::string> typed;  // nothing: the edit left as it opened
    // Only meaningful when no refusal is expected. Refused cases leave it empty.
    std::string sent;  // the bytes that go to the unit, when OK is taken
    std::optional<std::string> refusal;
};

TEST(ConfigSettingModel, TheCodeGoesBackAsTheUnitsBytesOrInTheUnitsCodePage)
{
    // Codes left untouched return as the unit's own bytes, even ones that are not Big5. Edited
    // text is re-encoded, and it is refused if any character, including U+FFFD, has no code page
    // 950 form.
    const CodeCase cases[] = {
        {"ascii, untouched", "VK5A0012345", std::nullopt, "VK5A0012345", std::nullopt},
        {"Big5, untouched", kBig5Code, std::nullopt, kBig5Code, std::nullopt},
        {"19 bytes of Big5, untouched", kBig5Code19, std::nullopt, kBig5Code19, std::nullopt},
        {"bytes that are no Big5, untouched", kNotBig5, std::nullopt, kNotBig5, std::nullopt},
        {"edited, 19 ascii bytes", "VK5A0012345", std::string(19, 'A'), std::string(19, 'A'), std::nullopt},
        {"edited, 19 bytes of Big5", "VK5A0012345", "台北市信義區測速照1", kBig5Code19, std::nullopt},
        // 20 bytes or more have no room for their NUL: the unit keeps its code.
        {"edited, 20 ascii bytes", kBig5Code, std::string(20, 'B'), kBig5Code, std::nullopt},
        {"edited, 20 bytes of Big5", kBig5Code, "台北市信義區測速照相", kBig5Code, std::nullopt},
        {"edited, a character Big5 lacks", kBig5Code, "台北☃", "", Text(TextId::DeviceIdNotInCodePage)},
        {"edited around a byte that was no Big5", kNotBig5,
         "\xEF\xBF\xBD"
         "0ABC",
         "", Text(TextId::DeviceIdNotInCodePage)},
        {"edited, a field separator", kBig5Code, "台北,01", "", Text(TextId::DeviceIdForbiddenCharacter)},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same record, so only the identification code varies.
        ConfigSettingModel model(Record(0x10, 0, 60, 100), Id(c.unitBytes), false);
        EXPECT_EQ(model.DeviceId(), DecodeUnitText(c.unitBytes)) << "the edit shows the code as text";
        // Without SetDeviceId, the model keeps the unit's original bytes rather than re-encoding
        // the decoded text. That is why kNotBig5 survives untouched.
        if (c.typed) {
            model.SetDeviceId(*c.typed);
        }
        // Ok() is called once and its result kept, so both branches inspect the same outcome.
        const std::optional<ConfigSettingModel::Refusal> refused = model.Ok();
        if (c.refusal) {
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(refused->control, SettingBox::DeviceId);
            EXPECT_EQ(refused->message, *c.refusal);
            // A refusal leaves the stored code as the unit's bytes.
            EXPECT_EQ(model.Settings().deviceId, c.unitBytes) << "nothing stored";
        } else {
            // gtest streams the message only when the assertion fails, and a failure here means a
            // refusal exists, so the dereference has something to read.
            ASSERT_FALSE(refused.has_value()) << refused->message;
            EXPECT_EQ(model.Settings().deviceId, c.sent);
        }
    }
}

}  // namespace
