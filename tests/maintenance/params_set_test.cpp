// Writing the unit's parameters: the payload for a table of settings, the dialog's round trip of
// the unit's own record, a refused write, and the command line's change of named settings.
#include "maintenance/config_setting_model.h"
#include "text/catalogue.h"
#include "unit_fixture.h"

namespace {

std::vector<int> Fields(const vsim::SimParams& p)
{
    return {p.criticalAlert,     p.roadAlert,          p.alarmHour, p.alarmMinute,  p.functionType,
            p.speedCompensation, p.utcOffsetHalfHours, p.amMode,    p.amSpeedLimit, p.cameraSpeedLimit};
}

Bytes Payload(const std::string& id, std::initializer_list<std::uint8_t> tail)
{
    Bytes bytes(id.begin(), id.end());
    bytes.resize(20, 0);
    bytes.insert(bytes.end(), tail);
    return bytes;
}

// The unit's own bytes for its code and settings, in wire order: what a write that changes nothing
// carries. The old firmware gets 0 in the four alert and alarm bytes.
Bytes UnitPayload(const vsim::SimConfig& unit)
{
    const vsim::SimParams& p = unit.params;
    const bool legacy = unit.mainFirmware == "1.0.0.3";
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
    const auto signMagnitude = [](int value) {
        return static_cast<std::uint8_t>((value < 0 ? 0x80 : 0) | ((value < 0 ? -value : value) & 0x7F));
    };
    Bytes bytes = Payload(unit.deviceId, {});
    for (int value : {p.criticalAlert, p.roadAlert, p.alarmHour, p.alarmMinute}) {
        bytes.push_back(legacy ? 0 : byte(value));
    }
    bytes.push_back(byte(p.functionType));
    bytes.push_back(signMagnitude(p.speedCompensation));
    bytes.push_back(signMagnitude(p.utcOffsetHalfHours));
    bytes.push_back(byte(p.amMode));
    for (int limit : {p.amSpeedLimit, p.cameraSpeedLimit}) {
        bytes.push_back(byte(limit >> 8));
        bytes.push_back(byte(limit));
    }
    return bytes;
}

class ParamsSetTest : public UnitFixture {
protected:
    Bytes LastPayload()
    {
        const auto payload = m_sim->LastParamsPayload();
        return payload ? Bytes(payload->begin(), payload->end()) : Bytes{};
    }
};

struct PayloadCase {
    const char* name;
    const char* firmware;
    DeviceSettings settings;
    const char* requestStart;
    Bytes payload;
};

TEST_F(ParamsSetTest, ThePayloadCarriesEachSettingInItsPlaceWithinItsBounds)
{
    // DeviceSettings: the plain values in wire order (critical alert, road alert, alarm hour, alarm
    // minute, function, compensation, UTC half-hours, AM mode, AM limit, camera limit), then the id.
    const PayloadCase cases[] = {
        {"newer firmware, as text",
         "1.4.0.2",
         {{1, 2, 7, 45, 2, -5, -16, 2, 90, 120}, "VK5A0012345", {}},
         "$PROY104,64,",
         Payload("VK5A0012345", {0x01, 0x02, 0x07, 0x2D, 0x02, 0x85, 0x90, 0x02, 0x00, 0x5A, 0x00, 0x78})},
        {"out of bounds",
         "1.4.0.2",
         {{5, 7, 30, 70, 9, 20, 11, 0, 10, 255}, "ABCDEFGHIJKLMNOPQRST", {}},
         "$PROY104,64,",
         Payload("", {0x01, 0x02, 0x06, 0x00, 0x09, 0x14, 0x0B, 0x01, 0x00, 0x1E, 0x00, 0x32})},
        {"legacy firmware, raw, without alert and alarm",
         "1.0.0.3",
         {{1, 2, 7, 45, 2, -5, -16, 2, 90, 120}, "VK5A0012345", {}},
         "$PROY104,32,",
         Payload("VK5A0012345", {0x00, 0x00, 0x00, 0x00, 0x02, 0x85, 0x90, 0x02, 0x00, 0x5A, 0x00, 0x78})},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        vsim::SimConfig unit;
        unit.mainFirmware = c.firmware;
        StartUnit(unit);
        ParamsRunContext ctx = ParamsContext();
        const RunOutcome outcome = RunParamsSet(ctx, Port(), c.settings);

        EXPECT_EQ(outcome.result, RunResult::Done);
        EXPECT_EQ(m_paramsView.Messages().back(), Text(TextId::ParamsSet));
        const std::vector<std::string> writes = Requests(104);
        ASSERT_EQ(writes.size(), 1u);
        if (std::string(c.firmware) != "1.0.0.3") {
            // The text form spells the whole payload; the id's bytes lead it.
            std::string expected = "$PROY104,64,";
            for (std::uint8_t byte : c.payload) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", byte);
                expected += hex;
            }
            EXPECT_EQ(writes[0].substr(0, expected.size()), expected);
        }
        EXPECT_EQ(writes[0].rfind(c.requestStart, 0), 0u) << writes[0];
        EXPECT_EQ(LastPayload(), c.payload);
        EXPECT_FALSE(m_link->IsOpen());
        EXPECT_FALSE(m_sheet.busy);
    }
}

struct RoundTripCase {
    const char* name;
    const char* firmware;
    vsim::SimParams params;
};

// OK in the dialog without touching anything writes back what the unit reported.
TEST_F(ParamsSetTest, TheDialogLeftAsOpenedWritesTheUnitsOwnRecordBack)
{
    // SimParams: critical, road, hour, minute, function, compensation, UTC half-hours, AM mode,
    // AM limit, camera limit.
    const RoundTripCase cases[] = {
        {"half-hour UTC, negative compensation, limits between the tens",
         "1.4.0.2",
         {1, 2, 7, 45, 2, -5, 11, 2, 75, 245}},
        {"compensation beyond the list, function and road alert without a name",
         "1.4.0.2",
         {0, 0, 6, 0, 0, -25, -24, 1, 30, 50}},
        {"half an hour west, the list's ends", "1.4.0.2", {1, 1, 23, 59, 3, 20, -1, 2, 120, 250}},
        {"legacy firmware", "1.0.0.3", {0, 3, 6, 0, 3, 4, 16, 1, 120, 250}},
        // Values a chosen setting could not have go back as the unit has them.
        {"limits and an alarm no write would set", "1.4.0.2", {0, 3, 25, 61, 1, 0, 16, 1, 10, 255}},
        {"AM limit above, road alert, AM mode and critical alert unknown",
         "1.4.0.2",
         {5, 7, 6, 0, 2, -5, -11, 5, 140, 100}},
        {"legacy firmware, limits no write would set", "1.0.0.3", {0, 3, 6, 0, 1, 4, 16, 0, 0, 255}},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        vsim::SimConfig unit;
        unit.mainFirmware = c.firmware;
        unit.params = c.params;
        StartUnit(unit);
        ParamsRunContext query = ParamsContext();
        DeviceReadings readings;
        ASSERT_EQ(RunParamsQuery(query, Port(), &readings).result, RunResult::Done);
        ASSERT_TRUE(readings.reportedParams && readings.deviceId);

        ConfigSettingModel model(readings.reportedParams, *readings.deviceId, m_sheet.legacyFirmware);
        ASSERT_FALSE(model.Ok().has_value());
        ParamsRunContext set = ParamsContext();
        ASSERT_EQ(RunParamsSet(set, Port(), model.Settings()).result, RunResult::Done);

        EXPECT_EQ(Requests(104).size(), 1u);
        EXPECT_EQ(LastPayload(), UnitPayload(unit));
        EXPECT_EQ(Fields(m_sim->Config().params), Fields(c.params));
        EXPECT_EQ(m_sim->Config().deviceId, unit.deviceId);
    }
}

// `params set` names one setting: every other one goes back as the unit's own bytes, also where
// the unit reports what no chosen value could be.
TEST_F(ParamsSetTest, AChangeOfOneSettingLeavesEveryOtherAsTheUnitsOwnBytes)
{
    const RoundTripCase cases[] = {
        {"limits and an alarm no write would set", "1.4.0.2", {0, 3, 25, 61, 1, 0, 16, 1, 10, 255}},
        {"AM limit above, road alert, AM mode and critical alert unknown",
         "1.4.0.2",
         {5, 7, 6, 0, 2, -5, -11, 5, 140, 100}},
        {"negative compensation, half-hour offset", "1.4.0.2", {1, 1, 23, 59, 2, -25, 11, 2, 75, 245}},
        {"legacy firmware", "1.0.0.3", {0, 3, 6, 0, 1, 4, 16, 1, 10, 255}},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        vsim::SimConfig unit;
        unit.mainFirmware = c.firmware;
        unit.deviceId =
            "\xA5\x78\xA5\x5F"
            "01";  // 台北01
        unit.params = c.params;
        StartUnit(unit);
        ParamsChange change;
        change[SettingId::FunctionType] = 3;
        ParamsRunContext ctx = ParamsContext();
        DeviceSettings sent;
        ASSERT_EQ(RunParamsChange(ctx, Port(), change, &sent).result, RunResult::Done);

        Bytes expected = UnitPayload(unit);
        expected[24] = 3;
        EXPECT_EQ(LastPayload(), expected);
    }
}

TEST_F(ParamsSetTest, AWriteTheUnitDoesNotConfirmFailsAfterTwoAttempts)
{
    StartUnit();
    m_sim->Faults().SetRefuseParams(true);
    ParamsRunContext ctx = ParamsContext();
    const RunOutcome outcome = RunParamsSet(ctx, Port(), DeviceSettings{});
    EXPECT_EQ(outcome.result, RunResult::ParamsWriteFailed);
    // The write reached the unit: without its answer nobody knows whether it was taken.
    EXPECT_EQ(outcome.unconfirmed, UnconfirmedChange::ParameterWrite);
    EXPECT_EQ(m_paramsView.Messages(),
              std::vector<std::string>{std::string(Text(TextId::ParamsSetFailed)) + "\n" +
                                       Text(TextId::ParamsMayHaveBeenWritten)});
    EXPECT_EQ(Requests(104).size(), 2u);
    EXPECT_EQ(Fields(m_sim->Config().params), Fields(vsim::SimConfig{}.params)) << "the unit keeps its settings";
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

TEST_F(ParamsSetTest, AChangeWritesTheNamedSettingsAndKeepsTheRest)
{
    vsim::SimConfig unit;
    unit.params = {1, 2, 7, 45, 2, -5, 11, 2, 75, 245};
    StartUnit(unit);
    ParamsChange change;
    change[SettingId::UtcOffset] = -16;
    change[SettingId::CameraSpeedLimit] = 120;
    ParamsRunContext ctx = ParamsContext();
    DeviceSettings sent;
    EXPECT_EQ(RunParamsChange(ctx, Port(), change, &sent).result, RunResult::Done);

    vsim::SimParams expected = unit.params;
    expected.utcOffsetHalfHours = -16;
    expected.cameraSpeedLimit = 120;
    EXPECT_EQ(Fields(m_sim->Config().params), Fields(expected));
    EXPECT_EQ(m_sim->Config().deviceId, unit.deviceId);
    EXPECT_EQ(sent.utcOffsetHalfHours, -16);
    EXPECT_EQ(sent.speedCompensation, -5);
    EXPECT_EQ(sent.deviceId, unit.deviceId);
}

TEST_F(ParamsSetTest, AChangeOfAlertSettingsIsNotWrittenToTheOldFirmware)
{
    vsim::SimConfig unit;
    unit.mainFirmware = "1.0.0.3";
    StartUnit(unit);
    ParamsChange change;
    change[SettingId::AlarmHour] = 7;
    change[SettingId::AlarmMinute] = 30;
    ParamsRunContext ctx = ParamsContext();
    DeviceSettings sent;
    EXPECT_EQ(RunParamsChange(ctx, Port(), change, &sent).result, RunResult::ParamsNotKept);
    EXPECT_TRUE(Requests(104).empty());
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

}  // namespace
