// The parameter query against the simulated unit: the five readings in order with their pauses, and
// the texts the page shows for them.
#include <chrono>
#include <map>

#include "text/catalogue.h"
#include "maintenance/param_texts.h"
#include "unit_fixture.h"

namespace {

using namespace std::chrono_literals;

using FieldTexts = std::map<ParamsCtl, std::string>;

// A unit's setup and the texts expected for the fields listed; fields not in the map are not
// checked.
struct QueryCase {
    const char* name;
    vsim::SimConfig unit;
    FieldTexts shown;
};

// Second firmware and device id are fixed, so cases differ only in main firmware, settings, POI
// count and database date.
vsim::SimConfig Unit(const char* firmware, vsim::SimParams params, int poi, int year, int month, int day, int issue)
{
    vsim::SimConfig config;
    config.mainFirmware = firmware;
    config.secondFirmware = "2.0.1";
    config.deviceId = "VK5A0012345";
    config.params = params;
    config.poiCount = poi;
    config.dbYear = year;
    config.dbMonth = month;
    config.dbDay = day;
    config.dbIssue = issue;
    return config;
}

class ParamsQueryTest : public UnitFixture {};

TEST_F(ParamsQueryTest, FiveReadingsInOrderWithTheirPausesAndThePagesTexts)
{
    // SimParams: critical, road, hour, minute, function, compensation, UTC half-hours, AM mode,
    // AM limit, camera limit.
    const QueryCase cases[] = {
        {"newer firmware",
         Unit("1.4.0.2", {1, 2, 7, 45, 2, -5, -16, 2, 90, 120}, 12, 2023, 5, 17, 12),
         {{ParamsCtl::SecondFirmware, "2.0.1"},
          {ParamsCtl::MainFirmware, "1.4.0.2"},
          {ParamsCtl::DeviceId, "VK5A0012345"},
          {ParamsCtl::UtcOffset, "-8"},
          {ParamsCtl::FunctionType, "MAIN"},
          {ParamsCtl::AmMode, "City Mode"},
          {ParamsCtl::AmSpeedLimit, "90"},
          {ParamsCtl::CameraSpeedLimit, "120"},
          {ParamsCtl::SpeedCompensation, "-5"},
          {ParamsCtl::PoiCount, "12"},
          {ParamsCtl::RoadAlert, "150"},
          {ParamsCtl::CriticalAlert, "Enable"},
          {ParamsCtl::AlarmHour, "7"},
          {ParamsCtl::AlarmMinute, "45"},
          {ParamsCtl::DbVersion, "202305170012"}}},
        {"legacy firmware",
         Unit("1.0.0.3", {1, 1, 9, 30, 3, 0, 11, 1, 60, 100}, 3, 2023, 12, 1, 42),
         {{ParamsCtl::MainFirmware, "1.0.0.3"},
          {ParamsCtl::UtcOffset, "5"},
          {ParamsCtl::FunctionType, "SIMPLE"},
          {ParamsCtl::AmMode, "High Seppd Mode"},
          {ParamsCtl::AmSpeedLimit, "60"},
          {ParamsCtl::CameraSpeedLimit, "100"},
          {ParamsCtl::SpeedCompensation, "0"},
          {ParamsCtl::PoiCount, "3"},
          {ParamsCtl::RoadAlert, "1/2 Alert Distance"},
          {ParamsCtl::CriticalAlert, Text(TextId::NotAvailable)},
          {ParamsCtl::AlarmHour, Text(TextId::NotAvailable)},
          {ParamsCtl::AlarmMinute, Text(TextId::NotAvailable)},
          {ParamsCtl::DbVersion, "202312010042"}}},
        {"no database, unnamed values",
         Unit("1.4.0.2", {0, 0, 0, 0, 0, 20, -24, 0, 30, 250}, 0, 0, 0, 0, 258),
         {{ParamsCtl::UtcOffset, "-12"},
          {ParamsCtl::FunctionType, "FULL"},
          {ParamsCtl::AmMode, "High Seppd Mode"},
          {ParamsCtl::SpeedCompensation, "20"},
          {ParamsCtl::RoadAlert, "1/2 Alert Distance"},
          {ParamsCtl::CriticalAlert, "Disable"},
          {ParamsCtl::AlarmHour, "0"},
          {ParamsCtl::DbVersion, "裝置內無測速照相資料庫"}}},
        // "%d%02d%02d%04d" writes the zero year as a single digit.
        {"zero date with an issue, half an hour west",
         Unit("1.4.0.2", {0, 3, 23, 59, 1, -20, -7, 1, 120, 50}, 99, 0, 0, 0, 12),
         {{ParamsCtl::UtcOffset, "-3"},
          {ParamsCtl::FunctionType, "FULL"},
          {ParamsCtl::SpeedCompensation, "-20"},
          {ParamsCtl::PoiCount, "99"},
          {ParamsCtl::DbVersion, "000000012"}}},
    };
    // Each pass starts a new unit; m_link is reset at the end of the pass before the next
    // StartUnit.
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartUnit(c.unit);
        std::vector<std::chrono::steady_clock::time_point> sent;
        std::mutex sentMutex;
        // Records when each 108 request goes out, under a mutex that guards the list.
        m_link->SetTrace([&](const std::string& line) {
            if (line.rfind("-> $PROY108,", 0) == 0) {
                std::lock_guard<std::mutex> lock(sentMutex);
                sent.push_back(std::chrono::steady_clock::now());
            }
        });
        ParamsRunContext ctx = ParamsContext();
        DeviceReadings readings;
        const RunOutcome outcome = RunParamsQuery(ctx, Port(), &readings);

        EXPECT_EQ(outcome.result, RunResult::Done);
        // One request per item, 0 to 4, in order.
        EXPECT_EQ(Requests(108),
                  (std::vector<std::string>{"$PROY108,0,*1D", "$PROY108,1,*1C", "$PROY108,2,*1F", "$PROY108,3,*1E",
                                            "$PROY108,4,*19"}));
        ASSERT_EQ(sent.size(), 5u);
        for (std::size_t i = 1; i < sent.size(); ++i) {
            // Consecutive items must be at least 100 ms apart.
            EXPECT_GE(sent[i] - sent[i - 1], 100ms) << "before item " << i;
        }
        // The UTC texts are the half-hours halved, truncated toward zero: -16 gives -8, 11 gives 5
        // and -7 gives -3. A zero date shows the no-database text with issue 258 but still formats
        // with issue 12.
        for (const auto& [id, text] : c.shown) {
            EXPECT_EQ(m_paramsView.Text(id), text) << static_cast<int>(id);
        }
        EXPECT_TRUE(readings.params.has_value());
        EXPECT_FALSE(m_link->IsOpen());
        EXPECT_FALSE(m_sheet.busy);
        EXPECT_TRUE(m_paramsView.Enabled(ParamsCtl::Query));
        EXPECT_TRUE(m_paramsView.Messages().empty());
        m_link.reset();
    }
}

TEST_F(ParamsQueryTest, AnUnansweredReadingLeavesItsFieldsAndTheOthersStillRun)
{
    StartUnit();
    // Every field starts as "before", so a field whose reading went unanswered can be told apart.
    for (const ParamsField& field : kParamsFields) {
        m_paramsView.SetText(field.id, "before");
    }
    // Replies to 108 from now: items 0 and 1, then item 3 twice (both attempts).
    m_sim->Faults().DropReply(108, 4);
    m_sim->Faults().DropReply(108, 5);
    ParamsRunContext ctx = ParamsContext();
    DeviceReadings readings;
    const RunOutcome outcome = RunParamsQuery(ctx, Port(), &readings);

    EXPECT_EQ(outcome.result, RunResult::ParamsQueryIncomplete);
    // Six requests: items 0, 1, 2 and 4 once each, item 3 twice.
    EXPECT_EQ(Requests(108).size(), 6u) << "item 3 asked twice, item 4 still asked";
    for (ParamsCtl id : {ParamsCtl::UtcOffset, ParamsCtl::FunctionType, ParamsCtl::AmMode, ParamsCtl::PoiCount,
                         ParamsCtl::RoadAlert, ParamsCtl::CriticalAlert, ParamsCtl::AlarmHour}) {
        EXPECT_EQ(m_paramsView.Text(id), "before") << static_cast<int>(id);
    }
    // The id and the database version come from readings that were answered, so they still change.
    EXPECT_EQ(m_paramsView.Text(ParamsCtl::DeviceId), "VK5A0012345");
    EXPECT_EQ(m_paramsView.Text(ParamsCtl::DbVersion), "202312010042");
    // The settings reading was not answered, so no settings are returned.
    EXPECT_FALSE(readings.params.has_value());
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

}  // namespace
