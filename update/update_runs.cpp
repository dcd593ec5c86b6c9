#include "update/update_runs.h"

#include <chrono>
#include <thread>

#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "update/database_download.h"
#include "update/db_upload.h"
#include "update/db_verdict.h"
#include "update/db_version_query.h"
#include "update/given_database.h"
#include "update/identification.h"
#include "platform/program_folder.h"
#include "run/run_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforeReplug = 100ms;
constexpr auto kPauseBeforeQueryDbVersion = 100ms;
constexpr auto kPauseAfterQueryDbVersion = 200ms;

RunOutcome Ended(RunContext& ctx, RunOutcome outcome)
{
    ctx.observer.RunEnded(outcome);
    return outcome;
}

RunOutcome Failed(RunResult result, const UnitIdentity& unit)
{
    RunOutcome outcome;
    outcome.result = result;
    outcome.unit = unit;
    return outcome;
}

RunResult UnlessCancelled(RunContext& ctx, RunResult result)
{
    return ctx.Cancelled() ? RunResult::Cancelled : result;
}

// Identification up to the device id; on failure the link is closed again.
std::optional<RunOutcome> Identify(RunContext& ctx, UnitIdentity& unit, FirmwareOptions& options)
{
    options = ReadDeviceFiles(ctx, unit);
    const IdentifyStep failedStep = ReadDbVersion(ctx, unit, options, true);
    if (failedStep != IdentifyStep::None) {
        ctx.link.Close();
        RunOutcome outcome = Failed(UnlessCancelled(ctx, RunResult::IdentifyFailed), unit);
        outcome.failedStep = failedStep;
        return outcome;
    }
    if (!ReadDeviceId(ctx, unit)) {
        ctx.link.Close();
        RunOutcome outcome = Failed(UnlessCancelled(ctx, RunResult::IdentifyFailed), unit);
        outcome.failedStep = IdentifyStep::DeviceId;
        return outcome;
    }
    return std::nullopt;
}

// Links, then identifies the unit up to its device id; on failure the link is closed.
std::optional<RunOutcome> LinkAndIdentify(RunContext& ctx, const std::string& port, UnitIdentity& unit,
                                          FirmwareOptions& options)
{
    RunOutcome linked = OpenLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    return Identify(ctx, unit, options);
}

// A database the user gave that is no regular file, or cannot be opened, is refused before the
// port is opened: a pipe would otherwise hold the run, and the unit, for ever.
std::optional<RunOutcome> RefuseUnusableDatabase(RunContext& ctx, const std::filesystem::path& file)
{
    ctx.observer.StepStarted(RunStep::CheckingGivenDatabase, 0);
    const std::optional<GivenDatabaseProblem> problem = CheckGivenDatabase(file);
    if (!problem) {
        ctx.observer.StepEnded(RunStep::CheckingGivenDatabase, 0);
        return std::nullopt;
    }
    StepFailure failure;
    failure.step = RunStep::CheckingGivenDatabase;
    failure.notAFile = problem->notAFile;
    failure.file = file.string();
    failure.reason = problem->reason;
    ctx.observer.StepFailed(failure);
    RunOutcome outcome;
    outcome.result = RunResult::DatabaseUnreadable;
    outcome.localFile = failure.file;
    outcome.localError = failure.reason;
    return outcome;
}

RunOutcome WorkFolderFailed(RunContext& ctx, const std::filesystem::path& folder, const std::string& reason)
{
    StepFailure failure;
    failure.step = RunStep::MakingWorkFolder;
    failure.workFile = true;
    failure.file = folder.string();
    failure.reason = reason;
    ctx.observer.StepFailed(failure);
    RunOutcome outcome;
    outcome.result = RunResult::WorkFileFailed;
    outcome.localFile = failure.file;
    outcome.localError = reason;
    return outcome;
}

// Reports the version of the database the run installs.
void LearnOffered(RunContext& ctx, UnitIdentity& unit, const DbVersion& version, bool legacy)
{
    unit.offeredKnown = true;
    unit.offeredDbVersion = version;
    ctx.observer.Learnt(UnitFact::OfferedDbVersion, unit, legacy);
}

// The version of the database the run would install, before anything is fetched: the first bytes
// of the update server's database, or the given file's header. On failure the link is closed.
std::optional<RunOutcome> AskOfferedVersion(RunContext& ctx, const UpdateRequest& request, UnitIdentity& unit,
                                            const FirmwareOptions& options)
{
    ctx.observer.StepStarted(RunStep::ReadingOfferedDbVersion, 0);
    const DbVersionQuery query = request.givenDbFile ? ReadFileDbVersion(*request.givenDbFile)
                                                     : QueryServerDbVersion(request.server, ctx.cancel);
    if (query.Ok()) {
        ctx.observer.StepEnded(RunStep::ReadingOfferedDbVersion, 0);
        LearnOffered(ctx, unit, query.version, options.legacy);
        return std::nullopt;
    }
    ctx.link.Close();
    StepFailure failure;
    failure.step = RunStep::ReadingOfferedDbVersion;
    RunOutcome outcome = Failed(RunResult::DownloadFailed, unit);
    switch (query.failure) {
    case DbVersionQueryFailure::None:
    case DbVersionQueryFailure::Server:
        failure.download = query.download;
        outcome.download = query.download;
        break;
    case DbVersionQueryFailure::NotADatabase:
        failure.notADatabase = true;
        if (request.givenDbFile) {
            failure.file = query.file;
            outcome.result = RunResult::BadDatabase;
        } else {
            // The server's answer is refused as a download that is no database is.
            outcome.download = DownloadResult{kDownloadNotSent, DownloadFailure::Rejected, query.why,
                                              request.server.host, request.server.hostOrigin};
            failure.download = outcome.download;
        }
        break;
    case DbVersionQueryFailure::FileUnreadable:
        failure.file = query.file;
        failure.reason = query.why;
        outcome.result = RunResult::DatabaseUnreadable;
        outcome.localFile = query.file;
        outcome.localError = query.why;
        break;
    case DbVersionQueryFailure::Cancelled:
        failure.cancelled = true;
        outcome.result = RunResult::Cancelled;
        break;
    }
    ctx.observer.StepFailed(failure);
    return outcome;
}

// One pass of an update: link, identify, fetch, upload. Its work files live in a folder of its
// own, removed before the pass ends, so that a program closed while the success message shows
// leaves nothing behind.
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
        return WorkFolderFailed(ctx, programFolder, folderError.message());
    }

    UnitIdentity unit;
    FirmwareOptions options;
    if (std::optional<RunOutcome> failed = LinkAndIdentify(ctx, request.port, unit, options)) {
        return *failed;
    }
    if (request.skipCurrent) {
        if (std::optional<RunOutcome> failed = AskOfferedVersion(ctx, request, unit, options)) {
            return *failed;
        }
        if (JudgeUnitDatabase(unit.holdsDatabase, unit.dbVersion, unit.offeredDbVersion) == DbVerdict::Current) {
            // Nothing in the unit is deleted or sent: it keeps the database it has.
            ctx.link.Close();
            folder.Remove();
            RunOutcome outcome;
            outcome.unit = unit;
            outcome.leftCurrent = true;
            return outcome;
        }
    }

    DatabaseChoice database;
    if (request.givenDbFile) {
        // The user chose the database: it is uploaded as it is, nothing is downloaded over it.
        ctx.observer.StepStarted(RunStep::UsingGivenDatabase, 0);
        database = {*request.givenDbFile, false};
        ctx.observer.StepEnded(RunStep::UsingGivenDatabase, 0);
    } else {
        DownloadResult download;
        if (!DownloadDatabase(ctx.observer, ctx.cancel, request.server, folder.Path(), database, &download)) {
            ctx.link.Close();
            RunOutcome outcome = Failed(
                download.failure == DownloadFailure::Cancelled ? RunResult::Cancelled : RunResult::DownloadFailed,
                unit);
            outcome.download = download;
            return outcome;
        }
    }
    if (!unit.offeredKnown) {
        // What is installed, for the page that shows it beside the unit's version.
        if (const DbVersionQuery installed = ReadFileDbVersion(database.file); installed.Ok()) {
            LearnOffered(ctx, unit, installed.version, options.legacy);
        }
    }
    RunOutcome outcome = UploadDatabase(ctx, unit, options, database.file, folder.Path());
    ctx.link.Close();
    outcome.unit = unit;
    // Every run downloads afresh: a download is not kept for later, and neither is a piece.
    folder.Remove();
    return outcome;
}

}  // namespace

RunOutcome RunUpdate(RunContext& ctx, const UpdateRequest& firstRequest)
{
    const PortListFn listPorts =
        firstRequest.listPorts ? firstRequest.listPorts : PortListFn([] { return ScanPorts(); });
    UpdateRequest request = firstRequest;
    for (;;) {
        RunOutcome outcome = UpdateOnce(ctx, request);
        if (outcome.result != RunResult::TransferFailed) {
            return Ended(ctx, outcome);
        }
        // Replug and retry: the unit is asked to be unplugged and plugged in again, then a new
        // run starts from the connection, deleting whatever the new listing finds.
        std::this_thread::sleep_for(kPauseBeforeReplug);
        std::optional<UnitBack> back;
        if (!request.replug || !(back = RunReplugSequence(ctx, request.port, listPorts, request.replugTiming))) {
            if (ctx.Cancelled()) {
                outcome.result = RunResult::Cancelled;
            }
            return Ended(ctx, outcome);
        }
        // The new run opens the port the unit was seen coming back on.
        request.port = back->port;
        ctx.observer.UnitCameBack(*back);
    }
}

RunOutcome RunIdentify(RunContext& ctx, const std::string& port)
{
    UnitIdentity unit;
    FirmwareOptions options;
    if (std::optional<RunOutcome> failed = LinkAndIdentify(ctx, port, unit, options)) {
        return Ended(ctx, *failed);
    }
    ctx.link.Close();
    RunOutcome outcome;
    outcome.unit = unit;
    return Ended(ctx, outcome);
}

RunOutcome RunQuery(RunContext& ctx, const std::string& port)
{
    RunOutcome linked = OpenLink(ctx, port);
    if (!linked.Succeeded()) {
        return Ended(ctx, linked);
    }
    UnitIdentity unit;
    const FirmwareOptions options = ReadFirmwareVersion(ctx, unit);
    std::this_thread::sleep_for(kPauseBeforeQueryDbVersion);
    const IdentifyStep failedStep = ReadDbVersion(ctx, unit, options, false);
    std::this_thread::sleep_for(kPauseAfterQueryDbVersion);
    ctx.link.Close();
    const bool read = failedStep == IdentifyStep::None;
    RunOutcome outcome = Failed(read ? RunResult::Done : UnlessCancelled(ctx, RunResult::IdentifyFailed), unit);
    outcome.failedStep = failedStep;
    return Ended(ctx, outcome);
}

RunOutcome RunPoiClear(RunContext& ctx, const std::string& port)
{
    RunOutcome linked = OpenLink(ctx, port);
    if (!linked.Succeeded()) {
        return Ended(ctx, linked);
    }
    ctx.observer.StepStarted(RunStep::ClearingPoi, 0);
    const RequestResult cleared = ctx.link.SendCmd109();
    if (cleared) {
        ctx.observer.StepEnded(RunStep::ClearingPoi, 0);
    } else {
        StepFailure failure;
        failure.step = RunStep::ClearingPoi;
        failure.cancelled = ctx.Cancelled();
        // A clear that reached the unit unanswered may have gone through.
        failure.unconfirmed = cleared.Unconfirmed();
        ctx.observer.StepFailed(failure);
    }
    // The run that opened the link closes it, also after a refused clear.
    ctx.link.Close();
    RunOutcome outcome;
    outcome.result = cleared ? RunResult::Done : ctx.Cancelled() ? RunResult::Cancelled : RunResult::PoiClearFailed;
    if (cleared.Unconfirmed()) {
        outcome.unconfirmed = UnconfirmedChange::PoiClear;
    }
    return Ended(ctx, outcome);
}
