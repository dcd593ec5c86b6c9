// vekutil update, info, query and clear-poi: the update page's runs on a terminal. The exit code and
// the last line come from each run's outcome. `update --all` updates every listed unit at once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/cli_text.h"
#include "cli/cli_link.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/terminal_view.h"
#include "cli/unit_lines_view.h"
#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "protocol/escaped_text.h"
#include "update/database_download.h"
#include "update/given_database.h"
#include "update/program_folder.h"
#include "update/run_folder.h"
#include "update/update_runs.h"
#include "text/catalogue.h"

namespace {

enum class RunKind { Update, Info, Query, ClearPoi };

struct RunOptions {
    std::string port;
    std::string file;
    std::string host;
    std::string caFile;
    bool noReplug = false;
    bool yes = false;
    bool all = false;
};

// What the unit reported, its control characters shown rather than obeyed by the terminal.
void PrintIdentity(const UnitIdentity& unit, bool withFiles)
{
    std::printf("%s\n", Filled(TextId::CliFirmwareLine, EscapeControlCharacters(unit.firmwareVersion).c_str()).c_str());
    if (withFiles) {
        std::printf("%s\n", Filled(TextId::CliDeviceIdLine, EscapeControlCharacters(unit.deviceId).c_str()).c_str());
        const struct {
            std::uint32_t id;
            DeviceFileEntry entry;
        } files[] = {{kHeaderFileId, unit.ff00}, {kIndexFileId, unit.ff01}, {kRecordFileId, unit.ff02}};
        for (const auto& file : files) {
            if (file.entry.id != 0) {
                std::printf("%s\n", Filled(TextId::CliFileLine, unsigned{file.id}, unsigned{file.entry.value}).c_str());
            } else {
                std::printf("%s\n", Filled(TextId::CliFileMissingLine, unsigned{file.id}).c_str());
            }
        }
    }
    std::printf("%s\n", Filled(TextId::CliDatabaseLine, EscapeControlCharacters(unit.dbVersionText).c_str()).c_str());
    std::printf("%s\n", Filled(TextId::CliRegionLine, EscapeControlCharacters(unit.regionName).c_str()).c_str());
}

// The last line of a run that did not do its job, and the exit code.
int ReportFailure(const RunOutcome& outcome, const std::string& port)
{
    PrintRunFailure(outcome, port);
    return kExitFailure;
}

UpdateServerSettings ServerFor(const RunOptions& options)
{
    UpdateServerSettings server = LoadUpdateServerSettings(ProgramFolder());
    if (!options.host.empty()) {
        server.host = options.host;
        server.hostOrigin = Text(TextId::CliHostOrigin);
    }
    if (!options.caFile.empty()) {
        server.caFile = options.caFile;
    }
    return server;
}

// ---- update --all ------------------------------------------------------------------------------

namespace fs = std::filesystem;

// The database for every unit, downloaded once into a folder of its own inside the program folder
// (kept in `folder` until every unit is done) the way a single update downloads it: the same file,
// the same check that the body is a database, the same messages. Nothing is touched in any unit
// before it is there.
std::optional<RunOutcome> DownloadForAll(const RunOptions& options, RunFolder& folder, DatabaseChoice& database)
{
    TerminalView lines(UpdateRunKind::Update);
    const fs::path programFolder = ProgramFolder();
    std::error_code folderError;
    folder = RunFolder::Create(programFolder, folderError);
    if (folder.Empty()) {
        StepFailure failure;
        failure.step = RunStep::MakingWorkFolder;
        failure.workFile = true;
        failure.file = programFolder.string();
        failure.reason = folderError.message();
        lines.StepFailed(failure);
        RunOutcome outcome;
        outcome.result = RunResult::WorkFileFailed;
        outcome.localFile = failure.file;
        outcome.localError = failure.reason;
        return outcome;
    }
    lines.ShowWait();
    DownloadResult download;
    if (DownloadDatabase(lines, &CancelFlag(), ServerFor(options), folder.Path(), database, &download)) {
        return std::nullopt;
    }
    RunOutcome outcome;
    outcome.result = download.failure == DownloadFailure::Cancelled ? RunResult::Cancelled : RunResult::DownloadFailed;
    outcome.download = download;
    return outcome;
}

// A database given with --file that cannot be taken is refused once, before any unit is touched.
std::optional<RunOutcome> RefuseGivenDatabase(const fs::path& file)
{
    const std::optional<GivenDatabaseProblem> problem = CheckGivenDatabase(file);
    if (!problem) {
        return std::nullopt;
    }
    TerminalView lines(UpdateRunKind::Update);
    StepFailure failure;
    failure.step = RunStep::CheckingGivenDatabase;
    failure.notAFile = problem->notAFile;
    failure.file = file.string();
    failure.reason = problem->reason;
    lines.StepFailed(failure);
    RunOutcome outcome;
    outcome.result = RunResult::DatabaseUnreadable;
    outcome.localFile = file.string();
    outcome.localError = problem->reason;
    return outcome;
}

// One unit's whole update on the calling thread, with a link, a view and flags of its own. A
// failed transfer ends the run: a replug cannot be guided for one unit among several.
RunOutcome UpdateOneOfAll(UnitLines& lines, std::size_t unit, const fs::path& dbFile, const CliContext& ctx,
                          std::chrono::steady_clock::time_point start)
{
    UnitLinesView view(lines, unit);
    CSerialComm serial([&view](std::int64_t done, std::int64_t total) { view.TransferProgress({done, total}); });
    serial.SetCancelFlag(&CancelFlag());
    if (ctx.trace) {
        serial.SetTrace(
            [&lines, unit, start](const std::string& line) { lines.Print(unit, TraceStamp(start) + line, true); });
    }
    RunContext run{serial, view, &CancelFlag()};
    UpdateRequest request;
    request.port = lines.Port(unit);
    request.givenDbFile = dbFile;
    request.replug = false;
    return RunUpdate(run, request);
}

// What went wrong with a unit, without advice.
std::string WhatFailed(const RunOutcome& outcome)
{
    RunOutcome plain = outcome;
    plain.unitDatabaseChanged = false;
    return DescribeOutcome(plain);
}

// The result column: "updated", or what failed and that the update of that port must be run again.
std::string ResultText(const RunOutcome& outcome, const std::string& port)
{
    if (outcome.Succeeded()) {
        return Text(TextId::CliUpdated);
    }
    std::string text = WhatFailed(outcome);
    if (outcome.unitDatabaseChanged) {
        text += Text(outcome.unconfirmed == UnconfirmedChange::Delete ? TextId::CliDatabaseMayBeIncomplete
                                                                      : TextId::CliDatabaseIncomplete);
    }
    return text + Filled(TextId::CliRunUpdateAgain, port.c_str());
}

void PrintSummary(const std::vector<std::string>& ports, const std::vector<RunOutcome>& outcomes)
{
    std::vector<std::string> ids;
    const std::string portHeading = Text(TextId::CliPortHeading);
    const std::string idHeading = Text(TextId::CliDeviceIdHeading);
    std::size_t portWidth = portHeading.size();
    std::size_t idWidth = idHeading.size();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ids.push_back(outcomes[i].unit.deviceId.empty() ? "-" : EscapeControlCharacters(outcomes[i].unit.deviceId));
        portWidth = std::max(portWidth, ports[i].size());
        idWidth = std::max(idWidth, ids[i].size());
    }
    const int pw = static_cast<int>(portWidth);
    const int iw = static_cast<int>(idWidth);
    std::printf("\n%-*s  %-*s  %s\n", pw, portHeading.c_str(), iw, idHeading.c_str(), Text(TextId::CliResultHeading));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::printf("%-*s  %-*s  %s\n", pw, ports[i].c_str(), iw, ids[i].c_str(),
                    EscapeControlCharacters(ResultText(outcomes[i], ports[i])).c_str());
    }
    std::fflush(stdout);
}

int RunAll(const RunOptions& options, const CliContext& ctx)
{
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    const PortScan scan = ScanPorts();
    if (!scan.error.empty()) {
        Complain(TextId::CliPortDiscoveryFailed, scan.error.c_str());
    }
    if (scan.ports.empty()) {
        Complain(TextId::CliNoUnitsFound);
        return kExitFailure;
    }

    // Each unit's run cuts its pieces in a folder of its own, as a single update does; the
    // download has one of its own, kept until every unit is done.
    DatabaseChoice database;
    RunFolder downloadFolder;
    if (!options.file.empty()) {
        std::error_code ec;
        database = {fs::absolute(options.file, ec), false};
        if (std::optional<RunOutcome> refused = RefuseGivenDatabase(database.file)) {
            return ReportFailure(*refused, {});
        }
    } else if (std::optional<RunOutcome> failed = DownloadForAll(options, downloadFolder, database)) {
        return ReportFailure(*failed, {});
    }

    // Trace lines would tear a block drawn in place; with them every step is a line of its own.
    UnitLines lines(scan.ports, StdoutIsTerminal() && !ctx.trace);
    std::vector<RunOutcome> outcomes(scan.ports.size());
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> threads;
        for (std::size_t unit = 0; unit < scan.ports.size(); ++unit) {
            threads.emplace_back([&, unit] {
                outcomes[unit] = UpdateOneOfAll(lines, unit, database.file, ctx, start);
                const RunOutcome& outcome = outcomes[unit];
                lines.SetResult(unit,
                                outcome.Succeeded() ? std::string(Text(TextId::CliUpdated))
                                                    : Filled(TextId::CliFailed, WhatFailed(outcome).c_str()));
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    lines.Finish();
    // As after a single update: a download is not kept for later.
    downloadFolder.Remove();

    PrintSummary(scan.ports, outcomes);
    const auto updated = static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [](const RunOutcome& o) { return o.Succeeded(); }));
    if (updated == outcomes.size()) {
        std::printf(
            "vekutil: %s\n",
            Filled(TextId::CliUnitsUpdated, static_cast<int>(updated), static_cast<int>(outcomes.size())).c_str());
        return kExitSuccess;
    }
    Complain(TextId::CliUnitsNotUpdated, static_cast<int>(outcomes.size() - updated),
             static_cast<int>(outcomes.size()));
    return kExitFailure;
}

// ---- one unit ----------------------------------------------------------------------------------

int Run(RunKind kind, const RunOptions& options, const CliContext& ctx)
{
    if (kind == RunKind::Update && options.all) {
        return RunAll(options, ctx);
    }
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    const std::optional<std::string> port = ResolvePort(options.port);
    if (!port) {
        return kExitFailure;
    }

    const UpdateRunKind runKind = kind == RunKind::Update ? UpdateRunKind::Update
        : kind == RunKind::Info                           ? UpdateRunKind::Identify
        : kind == RunKind::Query                          ? UpdateRunKind::Query
                                                          : UpdateRunKind::PoiClear;
    TerminalView view(runKind, options.yes);
    CSerialComm serial([&view](std::int64_t done, std::int64_t total) { view.TransferProgress({done, total}); });
    serial.SetCancelFlag(&CancelFlag());
    AttachTrace(serial, ctx);
    RunContext run{serial, view, &CancelFlag()};

    RunOutcome outcome;
    switch (kind) {
    case RunKind::Update: {
        UpdateRequest request;
        request.port = *port;
        if (!options.file.empty()) {
            std::error_code ec;
            request.givenDbFile = std::filesystem::absolute(options.file, ec);
        }
        request.server = ServerFor(options);
        request.replug = !options.noReplug;
        outcome = RunUpdate(run, request);
        break;
    }
    case RunKind::Info:
        outcome = RunIdentify(run, *port);
        break;
    case RunKind::Query:
        outcome = RunQuery(run, *port);
        break;
    case RunKind::ClearPoi:
        if (!view.Ask(Question::ClearPoi)) {
            Complain(TextId::CliNothingDeleted);
            return kExitFailure;
        }
        outcome = RunPoiClear(run, *port);
        break;
    }
    if (!outcome.Succeeded()) {
        return ReportFailure(outcome, *port);
    }
    if (kind == RunKind::Info || kind == RunKind::Query) {
        PrintIdentity(outcome.unit, kind == RunKind::Info);
    }
    return kExitSuccess;
}

CLI::App* AddRunCommand(CLI::App& app, CliContext& ctx, RunKind kind, const char* name, const char* help,
                        std::shared_ptr<RunOptions> options)
{
    CLI::App* cmd = app.add_subcommand(name, help);
    cmd->add_option("--port", options->port, Text(TextId::CliPortOrFirstUnitHelp));
    cmd->callback([kind, options, &ctx] { ctx.exitCode = Run(kind, *options, ctx); });
    return cmd;
}

}  // namespace

void AddUpdateCommands(CLI::App& app, CliContext& ctx)
{
    auto update = std::make_shared<RunOptions>();
    CLI::App* cmd = AddRunCommand(app, ctx, RunKind::Update, "update", Text(TextId::CliUpdateHelp), update);
    cmd->add_option("--file", update->file, Text(TextId::CliFileHelp))->check(CLI::ExistingFile);
    cmd->add_option("--host", update->host, Text(TextId::CliHostHelp));
    cmd->add_option("--ca-file", update->caFile, Text(TextId::CliCaFileHelp))->check(CLI::ExistingFile);
    cmd->add_flag("--no-replug", update->noReplug, Text(TextId::CliNoReplugHelp));
    cmd->add_flag("--all", update->all, Text(TextId::CliAllHelp))->excludes("--port");

    AddRunCommand(app, ctx, RunKind::Info, "info", Text(TextId::CliInfoHelp), std::make_shared<RunOptions>());
    AddRunCommand(app, ctx, RunKind::Query, "query", Text(TextId::CliQueryHelp), std::make_shared<RunOptions>());
    auto clear = std::make_shared<RunOptions>();
    AddRunCommand(app, ctx, RunKind::ClearPoi, "clear-poi", Text(TextId::CliClearPoiHelp), clear)
        ->add_flag("--yes", clear->yes, Text(TextId::CliYesHelp));
}
