/*
 * Drives the parameter page's runs over the serial link: a query of five command 108 items, a
 * plain write, and a change that reads before it writes. Each run opens the link through
 * OpenRunLink, reports its steps and readings to ctx.observer, and leaves through Ended on every
 * path. Reads are spaced by kPauseBetweenQueries, and a cancel raised during a pause stops further
 * queries.
 */
#include "maintenance/params_runs.h"

#include <chrono>

#include "device/device_settings.h"
#include "device/serial_comm.h"
#include "device/unit_text.h"

namespace {

using namespace std::chrono_literals;

// The gap left between consecutive command 108 requests; PauseUnlessCancelled returns false when
// the cancel flag is raised during it.
constexpr auto kPauseBetweenQueries = 100ms;

// The link is closed before the outcome is computed and reported.
RunOutcome EndDeviceWork(MaintenanceRunContext& ctx, RunResult result)
{
    ctx.link.Close();
    return Ended(ctx, OutcomeOf(ctx, result));
}

// Writes the settings; the link is open.
RunOutcome WriteSettings(MaintenanceRunContext& ctx, const DeviceSettings& settings)
{
    // ChangingRequestOutcome is given UnconfirmedChange::ParameterWrite for a write that reached
    // the unit without a confirming answer.
    ctx.observer.StepStarted(RunStep::WritingParams, 0);
    const RequestResult written = ctx.link.SetDeviceParams(settings);
    return Ended(ctx,
                 ChangingRequestOutcome(ctx, RunStep::WritingParams, written, RunResult::ParamsWriteFailed,
                                        UnconfirmedChange::ParameterWrite));
}

}  // namespace

RunOutcome RunParamsQuery(MaintenanceRunContext& ctx, const std::string& port, DeviceReadings* readings)
{
    *readings = {};
    // The readings were cleared first, so a failed link leaves every item empty.
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return Ended(ctx, linked);
    }
    // end maps allAnswered to Done or to ParamsQueryIncomplete, closing the link in both cases.
    const auto pause = [&ctx] { return PauseUnlessCancelled(ctx.cancel, kPauseBetweenQueries); };
    const auto end = [&ctx](bool allAnswered) {
        return EndDeviceWork(ctx, allAnswered ? RunResult::Done : RunResult::ParamsQueryIncomplete);
    };
    bool allAnswered = true;
    // legacy starts false and is passed to Read for the second firmware before the main firmware's
    // answer can set it.
    bool legacy = false;

    ctx.observer.StepStarted(RunStep::ReadingSecondFirmware, 0);
    if (const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemSecondFirmware)) {
        readings->secondFirmware = DecodeUnitText(info->firmwareVersion);
        ctx.observer.Read(UnitFact::SecondFirmware, *readings, legacy);
    } else {
        allAnswered = false;
    }
    // A cancel during any pause ends the query at once as incomplete, even if every item so far
    // answered.
    if (!pause()) {
        return end(false);
    }
    // Item 1 is the main firmware, whose version also switches the link to the older layout.
    if (const std::optional<std::string> version = ReadRunFirmware(ctx, &legacy)) {
        // From here on, Read receives legacy as the firmware read set it.
        readings->mainFirmware = DecodeUnitText(*version);
        ctx.observer.Read(UnitFact::Firmware, *readings, legacy);
    } else {
        allAnswered = false;
    }
    if (!pause()) {
        return end(false);
    }
    ctx.observer.StepStarted(RunStep::ReadingDeviceId, 0);
    if (const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemDeviceId)) {
        readings->deviceId = UnitTextOf(info->deviceId);
        ctx.observer.Read(UnitFact::DeviceId, *readings, legacy);
    } else {
        allAnswered = false;
    }
    if (!pause()) {
        return end(false);
    }
    ctx.observer.StepStarted(RunStep::ReadingParams, 0);
    // One answer fills params, reportedParams and poiCount together.
    if (const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemParams)) {
        readings->params = info->params;
        readings->reportedParams = info->reportedParams;
        readings->poiCount = info->poiCount;
        ctx.observer.Read(UnitFact::Params, *readings, legacy);
    } else {
        allAnswered = false;
    }
    if (!pause()) {
        return end(false);
    }
    ctx.observer.StepStarted(RunStep::ReadingDbVersion, 0);
    if (const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemDbVersion)) {
        readings->dbVersion = DbVersion{info->dbYear, info->dbMonth, info->dbDay, info->dbNumber};
        ctx.observer.Read(UnitFact::DbVersion, *readings, legacy);
    } else {
        allAnswered = false;
    }
    // The last item needs no pause after it.
    return end(allAnswered);
}

RunOutcome RunParamsSet(MaintenanceRunContext& ctx, const std::string& port, const DeviceSettings& settings)
{
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return Ended(ctx, linked);
    }
    // The firmware decides the form of the write and whether the alert and alarm bytes count.
    ReadRunFirmware(ctx);
    // ReadRunFirmware's result is not checked, so a failed firmware read does not stop the write.
    return WriteSettings(ctx, settings);
}

RunOutcome RunParamsChange(MaintenanceRunContext& ctx, const std::string& port, const ParamsChange& change,
                           DeviceSettings* sent, bool* legacyFirmware)
{
    *legacyFirmware = false;
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return Ended(ctx, linked);
    }
    ReadRunFirmware(ctx, legacyFirmware);
    // Refused before any further query, so nothing is read or written when the change names
    // settings the unit lacks.
    if (*legacyFirmware && change.NamesSettingTheLegacyFirmwareLacks()) {
        return EndDeviceWork(ctx, RunResult::ParamsNotKept);
    }
    std::optional<DeviceInfo> id;
    std::optional<DeviceInfo> record;
    // A cancel here skips the query and leaves id empty, which ends the run as ParamsReadFailed.
    if (PauseUnlessCancelled(ctx.cancel, kPauseBetweenQueries)) {
        ctx.observer.StepStarted(RunStep::ReadingDeviceId, 0);
        id = ctx.link.SendCmd108(Cmd108::kItemDeviceId);
    }
    // The record is asked for only when the identification code answered.
    if (id && PauseUnlessCancelled(ctx.cancel, kPauseBetweenQueries)) {
        ctx.observer.StepStarted(RunStep::ReadingParams, 0);
        record = ctx.link.SendCmd108(Cmd108::kItemParams);
    }
    if (!id || !record) {
        // Written without them, the unit would lose its code or the settings not named.
        return EndDeviceWork(ctx, RunResult::ParamsReadFailed);
    }
    // Every setting the change does not name goes back as the unit's own bytes.
    DeviceSettings settings = SettingsFromRecord(record->reportedParams, id->deviceId);
    // Named settings and a named code replace the record's values; every other value stays as
    // read.
    ApplyParamsChange(change, settings);
    *sent = settings;
    return WriteSettings(ctx, settings);
}
