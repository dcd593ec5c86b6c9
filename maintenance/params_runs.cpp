#include "maintenance/params_runs.h"

#include <chrono>

#include "device/device_settings.h"
#include "device/serial_comm.h"
#include "device/unit_text.h"
#include "text/catalogue.h"
#include "maintenance/param_texts.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBetweenQueries = 100ms;

// The device work is over: the wait dialog and the link closed.
void EndDeviceWork(ParamsRunContext& ctx)
{
    ctx.view.CloseWait();
    ctx.link.Close();
}

RunOutcome EndQuery(ParamsRunContext& ctx, bool allAnswered)
{
    EndDeviceWork(ctx);
    EnableControls(ctx, true);
    return RunEnded(ctx, allAnswered ? RunResult::Done : RunResult::ParamsQueryIncomplete);
}

// Writes and tells the user; the link is open, the sheet locked.
RunOutcome WriteSettings(ParamsRunContext& ctx, const DeviceSettings& settings)
{
    const RequestResult written = ctx.link.SetDeviceParams(settings);
    EndDeviceWork(ctx);
    if (written) {
        ShowRunMessage(ctx, Text(TextId::ParamsSet));
    } else if (!ctx.Cancelled()) {
        // A write that reached the unit unanswered may have been taken all the same.
        ShowRunMessage(ctx,
                       written.Unconfirmed()
                           ? std::string(Text(TextId::ParamsSetFailed)) + "\n" + Text(TextId::ParamsMayHaveBeenWritten)
                           : Text(TextId::ParamsSetFailed));
    }
    EnableControls(ctx, true);
    RunOutcome outcome = RunEnded(ctx, written ? RunResult::Done : RunResult::ParamsWriteFailed);
    if (written.Unconfirmed()) {
        outcome.unconfirmed = UnconfirmedChange::ParameterWrite;
    }
    return outcome;
}

}  // namespace

RunOutcome RunParamsQuery(ParamsRunContext& ctx, const std::string& port, DeviceReadings* readings)
{
    *readings = {};
    EnableControls(ctx, false);
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    const auto pause = [&ctx] { return PauseUnlessCancelled(ctx.cancel, kPauseBetweenQueries); };
    bool allAnswered = true;

    if (const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemSecondFirmware)) {
        readings->secondFirmware = DecodeUnitText(info->firmwareVersion);
        ctx.view.SetText(ParamsCtl::SecondFirmware, *readings->secondFirmware);
    } else {
        allAnswered = false;
    }
    if (!pause()) {
        return EndQuery(ctx, false);
    }
    // Item 1 is the main firmware, whose version also switches the link to the older layout.
    if (const std::optional<std::string> version = ReadRunFirmware(ctx)) {
        readings->mainFirmware = DecodeUnitText(*version);
        ctx.view.SetText(ParamsCtl::MainFirmware, *readings->mainFirmware);
    } else {
        allAnswered = false;
    }
    if (!pause()) {
        return EndQuery(ctx, false);
    }
    if (const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemDeviceId)) {
        readings->deviceId = UnitTextOf(info->deviceId);
        ctx.view.SetText(ParamsCtl::DeviceId, readings->deviceId->text);
    } else {
        allAnswered = false;
    }
    if (!pause()) {
        return EndQuery(ctx, false);
    }
    if (const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemParams)) {
        readings->params = info->params;
        readings->reportedParams = info->reportedParams;
        readings->poiCount = info->poiCount;
        for (const auto& [id, text] : ParamsFieldTexts(info->params, info->poiCount, ctx.sheet.legacyFirmware)) {
            ctx.view.SetText(id, text);
        }
    } else {
        allAnswered = false;
    }
    if (!pause()) {
        return EndQuery(ctx, false);
    }
    if (const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemDbVersion)) {
        readings->dbVersion = DbVersion{info->dbYear, info->dbMonth, info->dbDay, info->dbNumber};
        ctx.view.SetText(ParamsCtl::DbVersion, UnitDbVersionText(*readings->dbVersion));
    } else {
        allAnswered = false;
    }
    return EndQuery(ctx, allAnswered);
}

RunOutcome RunParamsSet(ParamsRunContext& ctx, const std::string& port, const DeviceSettings& settings)
{
    EnableControls(ctx, false);
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    // The firmware decides the form of the write and whether the alert and alarm bytes count.
    ReadRunFirmware(ctx);
    return WriteSettings(ctx, settings);
}

RunOutcome RunParamsChange(ParamsRunContext& ctx, const std::string& port, const ParamsChange& change,
                           DeviceSettings* sent)
{
    EnableControls(ctx, false);
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    ReadRunFirmware(ctx);
    if (ctx.sheet.legacyFirmware && change.NamesAlertSettings()) {
        EndDeviceWork(ctx);
        EnableControls(ctx, true);
        return RunEnded(ctx, RunResult::ParamsNotKept);
    }
    std::optional<DeviceInfo> id;
    std::optional<DeviceInfo> record;
    if (PauseUnlessCancelled(ctx.cancel, kPauseBetweenQueries)) {
        id = ctx.link.SendCmd108(Cmd108::kItemDeviceId);
    }
    if (id && PauseUnlessCancelled(ctx.cancel, kPauseBetweenQueries)) {
        record = ctx.link.SendCmd108(Cmd108::kItemParams);
    }
    if (!id || !record) {
        // Written without them, the unit would lose its code or the settings not named.
        EndDeviceWork(ctx);
        EnableControls(ctx, true);
        return RunEnded(ctx, RunResult::ParamsReadFailed);
    }
    // Every setting the change does not name goes back as the unit's own bytes.
    DeviceSettings settings = SettingsFromRecord(record->reportedParams, id->deviceId);
    ApplyParamsChange(change, settings);
    *sent = settings;
    return WriteSettings(ctx, settings);
}
