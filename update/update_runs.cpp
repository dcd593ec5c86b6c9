#include "update/update_runs.h"

#include <chrono>
#include <thread>

#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "update/db_upload.h"
#include "update/given_database.h"
#include "update/identification.h"
#include "update/link_step.h"
#include "update/online_update.h"
#include "update/program_folder.h"
#include "update/run_folder.h"
#include "update/formatted_text.h"
#include "text/catalogue.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforeReplug = 100ms;
constexpr auto kPauseBeforeQueryDbVersion = 100ms;
constexpr auto kPauseAfterQueryDbVersion = 200ms;

RunOutcome WithMessage(RunContext& ctx, RunOutcome outcome)
{
    outcome.message = ctx.lastMessage;
    return outcome;
}

RunOutcome Failed(RunContext& ctx, RunResult result, const UnitIdentity& unit)
{
    RunOutcome outcome;
    outcome.result = result;
    outcome.unit = unit;
    return WithMessage(ctx, outcome);
}

// Identification up to the device id; the run has ended when it returns a failure.
std::optional<RunOutcome> Identify(RunContext& ctx, UnitIdentity& unit, FirmwareOptions& options,
                                   std::string& baseCaption)
{
    baseCaption = ReadDeviceFiles(ctx, unit, options);
    if (ctx.view.WaitShowing()) {
        ctx.view.SetWaitCaption(Text(TextId::ReadingDbInfo) + baseCaption);
    }
    if (options.regionQuery) {
        ctx.link.SendCmd108(Cmd108::kItemRegion);
    }
    IdentifyStep failedStep = IdentifyStep::None;
    if (!ReadDbVersion(ctx, unit, options, true, &failedStep)) {
        ctx.view.Enable(Ctl::Update, true);
        ctx.view.Enable(Ctl::Query, true);
        ctx.view.Enable(Ctl::ClearPoi, true);
        RunOutcome outcome = Failed(ctx, ctx.Cancelled() ? RunResult::Cancelled : RunResult::IdentifyFailed, unit);
        outcome.failedStep = failedStep;
        return outcome;
    }
    if (!ReadDeviceId(ctx, unit)) {
        RunOutcome outcome = Failed(ctx, ctx.Cancelled() ? RunResult::Cancelled : RunResult::IdentifyFailed, unit);
        outcome.failedStep = IdentifyStep::DeviceId;
        return outcome;
    }
    return std::nullopt;
}

// Links, then identifies the unit up to its device id; a failure has ended the run.
std::optional<RunOutcome> LinkAndIdentify(RunContext& ctx, const std::string& port, UnitIdentity& unit,
                                          FirmwareOptions& options, std::string& baseCaption)
{
    RunOutcome linked = OpenPageLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    return Identify(ctx, unit, options, baseCaption);
}

// The download failed or was cancelled: the run ends with the Update button ready again.
RunOutcome EndAfterDownload(RunContext& ctx, const UnitIdentity& unit, const DownloadResult& download)
{
    ctx.view.SetText(Ctl::Update, Text(TextId::UpdateCaption));
    ctx.view.Enable(Ctl::Update, true);
    ctx.view.CloseWait();
    EndRun(ctx);
    ctx.view.Enable(Ctl::Query, true);
    ctx.view.Enable(Ctl::ClearPoi, true);
    ctx.view.Enable(Ctl::RegionCombo, true);
    ctx.view.Focus(Ctl::Update);
    RunOutcome outcome = Failed(
        ctx, download.failure == DownloadFailure::Cancelled ? RunResult::Cancelled : RunResult::DownloadFailed, unit);
    outcome.download = download;
    return outcome;
}

// A database the user gave that is no regular file, or cannot be opened, is refused before the
// port is opened: a pipe would otherwise hold the run, and the unit, for ever.
std::optional<RunOutcome> RefuseUnusableDatabase(RunContext& ctx, const std::filesystem::path& file)
{
    const std::optional<GivenDatabaseProblem> problem = CheckGivenDatabase(file);
    if (!problem) {
        return std::nullopt;
    }
    ShowApplicationMessage(
        ctx,
        FormattedText(problem->notAFile ? Text(TextId::DatabaseNotAFile) : Text(TextId::DatabaseCannotOpen),
                      file.string(), problem->reason));
    EndRun(ctx);
    ctx.view.Enable(Ctl::RegionCombo, true);
    RunOutcome outcome;
    outcome.result = RunResult::DatabaseUnreadable;
    outcome.localFile = file.string();
    outcome.localError = problem->reason;
    return WithMessage(ctx, outcome);
}

// One pass of an update: link, identify, fetch, upload. Its work files live in a folder of its
// own, removed before the pass ends; on success before the message, so that a program closed
// while the message shows leaves nothing behind.
RunOutcome UpdateOnce(RunContext& ctx, const UpdateRequest& request)
{
    if (request.givenDbFile) {
        if (std::optional<RunOutcome> refused = RefuseUnusableDatabase(ctx, *request.givenDbFile)) {
            return *refused;
        }
    }
    const std::filesystem::path programFolder = ProgramFolder();
    std::error_code folderError;
    RunFolder folder = RunFolder::Create(programFolder, folderError);
    if (folder.Empty()) {
        return EndWithWorkFileFailure(ctx, programFolder, folderError.message());
    }

    UnitIdentity unit;
    FirmwareOptions options;
    std::string baseCaption;
    if (std::optional<RunOutcome> failed = LinkAndIdentify(ctx, request.port, unit, options, baseCaption)) {
        return *failed;
    }

    DatabaseChoice database;
    if (request.givenDbFile) {
        // The user chose the database: it is uploaded as it is, nothing is downloaded over it.
        ctx.view.SetWaitCaption(Text(TextId::CheckingOnline) + baseCaption);
        ctx.view.CloseWait();
        database = {*request.givenDbFile, false};
    } else {
        DownloadResult download;
        if (!CheckOnlineUpdate(ctx, baseCaption, request.server, folder.Path(), database, &download)) {
            return EndAfterDownload(ctx, unit, download);
        }
    }
    ctx.view.SetProgress(0);
    ctx.view.SetText(Ctl::ProgressText, "");
    ctx.view.SetText(Ctl::Status, "");
    RunOutcome outcome = UploadDatabase(ctx, unit, options, database.file, folder.Path());
    outcome.unit = unit;
    // Every run downloads afresh: a download is not kept for later, and neither is a piece.
    folder.Remove();
    if (outcome.Succeeded()) {
        ShowUpdateSucceeded(ctx);
        outcome.message = ctx.lastMessage;
    }
    return outcome;
}

}  // namespace

void ShowUpdateStarting(RunContext& ctx)
{
    for (Ctl id : {Ctl::DeviceId, Ctl::DbVersion, Ctl::FwVersion, Ctl::Region}) {
        ctx.view.SetText(id, "");
    }
    ctx.view.SetText(Ctl::Status, "");
    ctx.view.SetText(Ctl::ProgressText, "");
    ctx.view.SetProgress(0);
    ctx.view.SetText(Ctl::Update, Text(TextId::UpdatingCaption));
    ctx.view.Enable(Ctl::Query, false);
    ctx.view.Enable(Ctl::Browse, true);
    EnableRunControls(ctx.view, false);
    Lock(ctx);
}

RunOutcome RunUpdate(RunContext& ctx, const UpdateRequest& firstRequest)
{
    const PortListFn listPorts =
        firstRequest.listPorts ? firstRequest.listPorts : PortListFn([] { return ScanPorts(); });
    UpdateRequest request = firstRequest;
    for (;;) {
        RunOutcome outcome = UpdateOnce(ctx, request);
        if (outcome.result != RunResult::TransferFailed) {
            return outcome;
        }
        // Replug and retry: the unit is asked to be unplugged and plugged in again, then a new
        // run starts from the connection, deleting whatever the new listing finds.
        ctx.link.Close();
        std::this_thread::sleep_for(kPauseBeforeReplug);
        std::optional<UnitBack> back;
        if (!request.replug || !(back = RunReplugSequence(ctx, request.port, listPorts, request.replugTiming))) {
            Unlock(ctx);
            ctx.view.Enable(Ctl::RegionCombo, true);
            ctx.sheet.connected = false;
            if (ctx.Cancelled()) {
                outcome.result = RunResult::Cancelled;
            }
            return outcome;
        }
        ctx.view.SetText(Ctl::Update, Text(TextId::UpdateCaption));
        // The new run opens the port the unit was seen coming back on.
        request.port = back->port;
        if (request.onUnitBack) {
            request.onUnitBack(*back);
        }
        ShowUpdateStarting(ctx);
    }
}

RunOutcome RunIdentify(RunContext& ctx, const std::string& port)
{
    UnitIdentity unit;
    FirmwareOptions options;
    std::string baseCaption;
    if (std::optional<RunOutcome> failed = LinkAndIdentify(ctx, port, unit, options, baseCaption)) {
        return *failed;
    }
    ctx.view.CloseWait();
    EndRun(ctx);
    RunOutcome outcome;
    outcome.unit = unit;
    return WithMessage(ctx, outcome);
}

RunOutcome RunQuery(RunContext& ctx, const std::string& port)
{
    RunOutcome linked = OpenPageLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    UnitIdentity unit;
    const FirmwareOptions options = ReadFirmwareVersion(ctx, unit);
    std::this_thread::sleep_for(kPauseBeforeQueryDbVersion);
    IdentifyStep failedStep = IdentifyStep::None;
    const bool read = ReadDbVersion(ctx, unit, options, false, &failedStep);
    std::this_thread::sleep_for(kPauseAfterQueryDbVersion);
    // The query ends with the page usable again; the sheet is left unlocked so that its busy flag
    // does not claim a device operation that has ended.
    EndRun(ctx);
    ctx.view.CloseWait();
    RunOutcome outcome = Failed(ctx, read ? RunResult::Done : RunResult::IdentifyFailed, unit);
    if (!read && ctx.Cancelled()) {
        outcome.result = RunResult::Cancelled;
    }
    outcome.failedStep = failedStep;
    return outcome;
}

bool AskPoiClear(UpdateView& view)
{
    return view.AskYesNo(Text(TextId::AskClearPoi), Text(TextId::VekCaption));
}

RunOutcome RunPoiClear(RunContext& ctx, const std::string& port)
{
    RunOutcome linked = OpenPageLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    const RequestResult cleared = ctx.link.SendCmd109();
    ctx.view.CloseWait();
    if (cleared) {
        ShowMessage(ctx, Text(TextId::PoiCleared), Text(TextId::VekCaption));
    } else if (!ctx.Cancelled()) {
        // A clear that reached the unit unanswered may have gone through.
        ShowMessage(ctx,
                    cleared.Unconfirmed()
                        ? std::string(Text(TextId::PoiClearFailed)) + "\n" + Text(TextId::PoiClearMayHaveHappened)
                        : Text(TextId::PoiClearFailed),
                    Text(TextId::VekCaption));
    }
    ctx.view.Enable(Ctl::ClearPoi, true);
    // The run that opened the link closes it, also after a refused clear.
    EndRun(ctx);
    RunOutcome outcome;
    outcome.result = cleared ? RunResult::Done : ctx.Cancelled() ? RunResult::Cancelled : RunResult::PoiClearFailed;
    if (cleared.Unconfirmed()) {
        outcome.unconfirmed = UnconfirmedChange::PoiClear;
    }
    return WithMessage(ctx, outcome);
}
