// vekutil update, info, query and clear-poi: the update page's runs on a terminal. The exit code and
// the last line come from each run's outcome. `update --all` updates every listed unit at once.
#include <algorithm>
#include <array>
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
#include "cli/json_report.h"
#include "cli/quiet_run_lines.h"
#include "cli/terminal_columns.h"
#include "cli/terminal_view.h"
#include "cli/unit_lines_view.h"
#include "cli/update_server_option.h"
#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "protocol/escaped_text.h"
#include "update/database_download.h"
#include "update/db_version_query.h"
#include "update/given_database.h"
#include "platform/program_folder.h"
#include "run/run_folder.h"
#include "update/update_runs.h"
#include "text/catalogue.h"
#include "update/outcome_line.h"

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
    bool skipCurrent = false;
    bool json = false;
};

// The unit's three database files as its listing named them (an entry id of 0: not in the unit).
struct DatabaseFile {
    std::uint32_t id;
    DeviceFileEntry entry;
};

std::array<DatabaseFile, 3> DatabaseFilesOf(const UnitIdentity& unit)
{
    return {{{kHeaderFileId, unit.ff00}, {kIndexFileId, unit.ff01}, {kRecordFileId, unit.ff02}}};
}

// What the unit reported, its control characters shown rather than obeyed by the terminal.
void PrintIdentity(const UnitIdentity& unit, bool withFiles)
{
    std::printf("%s\n", Filled(TextId::CliFirmwareLine, EscapeControlCharacters(unit.firmwareVersion).c_str()).c_str());
    if (withFiles) {
        std::printf("%s\n", Filled(TextId::CliDeviceIdLine, EscapeControlCharacters(unit.deviceId).c_str()).c_str());
        for (const DatabaseFile& file : DatabaseFilesOf(unit)) {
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

// `info --json`: the unit as identification found it, with its database files; or what failed.
void PrintInfoAsJson(const std::string& port, const RunOutcome& outcome)
{
    const UnitIdentity& unit = outcome.unit;
    nlohmann::json document;
    document["command"] = "info";
    nlohmann::json json = UnitJson(port, unit, outcome.Succeeded());
    json["databaseText"] = unit.dbVersionText.empty() ? nlohmann::json() : nlohmann::json(unit.dbVersionText);
    json["files"] = nlohmann::json::array();
    for (const DatabaseFile& file : DatabaseFilesOf(unit)) {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", file.id);
        json["files"].push_back({{"id", id},
                                 {"listed", file.entry.id != 0},
                                 {"value", file.entry.id != 0 ? nlohmann::json(file.entry.value) : nlohmann::json()}});
    }
    document["unit"] = json;
    document["error"] = ErrorJson(outcome);
    PrintJson(document);
}

// The last line of a run that did not do its job, and the exit code.
int ReportFailure(const RunOutcome& outcome, const std::string& port)
{
    PrintRunFailure(outcome, port);
    return kExitFailure;
}

UpdateServerSettings ServerFor(const RunOptions& options)
{
    return ServerFromOptions(options.host, options.caFile);
}

// ---- update --all ------------------------------------------------------------------------------

namespace fs = std::filesystem;

// The database for every unit, downloaded once into a folder of its own inside the program folder
// (kept in `folder` until every unit is done) the way a single update downloads it: the same file,
// the same check that the body is a database, the same messages. Nothing is touched in any unit
// before it is there.
std::optional<RunOutcome> DownloadForAll(const RunOptions& options, RunFolder& folder, DatabaseChoice& database)
{
    TerminalView terminal(UpdateRunKind::Update);
    QuietRunLines quiet(UpdateRunKind::Update);
    UpdateRunLines& lines = options.json ? static_cast<UpdateRunLines&>(quiet) : terminal;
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
RunOutcome UpdateOneOfAll(UnitLines& lines, std::size_t unit, const fs::path& dbFile, const RunOptions& options,
                          const CliContext& ctx, std::chrono::steady_clock::time_point start)
{
    UnitLinesView lineView(lines, unit);
    QuietRunLines quietView(UpdateRunKind::Update, lines.Port(unit));
    UpdateRunLines& view = options.json ? static_cast<UpdateRunLines&>(quietView) : lineView;
    CSerialComm serial([&view](std::int64_t done, std::int64_t total) { view.TransferProgress({done, total}); });
    serial.SetCancelFlag(&CancelFlag());
    if (ctx.trace && !options.json) {
        serial.SetTrace(
            [&lines, unit, start](const std::string& line) { lines.Print(unit, TraceStamp(start) + line, true); });
    }
    RunContext run{serial, view, &CancelFlag()};
    UpdateRequest request;
    request.port = lines.Port(unit);
    request.givenDbFile = dbFile;
    request.replug = false;
    request.skipCurrent = options.skipCurrent;
    return RunUpdate(run, request);
}

// A unit's word when its run did its job: updated, or left as it was because it is current.
std::string DoneText(const RunOutcome& outcome)
{
    return outcome.leftCurrent ? Text(TextId::AlreadyCurrentResult) : Text(TextId::CliUpdated);
}

// The result column: "updated", "already current", or what failed and that the update of that port
// must be run again.
std::string ResultText(const RunOutcome& outcome, const std::string& port)
{
    if (outcome.Succeeded()) {
        return DoneText(outcome);
    }
    std::string text = DescribeWhatHappened(outcome);
    if (outcome.unitDatabaseChanged) {
        text += Text(outcome.unconfirmed == UnconfirmedChange::Delete ? TextId::CliDatabaseMayBeIncomplete
                                                                      : TextId::CliDatabaseIncomplete);
    }
    return text + Filled(TextId::CliRunUpdateAgain, port.c_str());
}

void PrintSummary(const std::vector<std::string>& ports, const std::vector<RunOutcome>& outcomes)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({Text(TextId::CliPortHeading), Text(TextId::CliDeviceIdHeading), Text(TextId::CliResultHeading)});
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const std::string& id = outcomes[i].unit.deviceId;
        rows.push_back({ports[i], id.empty() ? "-" : EscapeControlCharacters(id),
                        EscapeControlCharacters(ResultText(outcomes[i], ports[i]))});
    }
    PrintTable(rows);
}

// The --all run as one JSON document: the database installed, and per unit what it held when
// identified and how its update ended.
void PrintAllAsJson(const RunOptions& options, const std::vector<std::string>& ports,
                    const std::vector<RunOutcome>& outcomes, const DbVersionQuery& offered, int exitCode)
{
    nlohmann::json document;
    document["command"] = "update";
    document["database"] = OfferedJson(offered, !options.file.empty());
    if (options.file.empty()) {
        document["database"]["server"] = ServerFor(options).host;
    }
    document["units"] = nlohmann::json::array();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const RunOutcome& outcome = outcomes[i];
        nlohmann::json unit = UnitJson(ports[i], outcome.unit, !outcome.unit.dbVersionText.empty());
        unit["result"] = !outcome.Succeeded() ? "failed" : outcome.leftCurrent ? "already-current" : "updated";
        unit["error"] = ErrorJson(outcome);
        unit["databaseIncomplete"] = !outcome.Succeeded() && outcome.unitDatabaseChanged;
        document["units"].push_back(unit);
    }
    document["exitCode"] = exitCode;
    PrintJson(document);
}

int RunAll(const RunOptions& options, const CliContext& ctx)
{
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    const std::optional<std::vector<std::string>> listed = AllUnitPorts();
    if (!listed) {
        return kExitFailure;
    }
    const std::vector<std::string>& ports = *listed;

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
    UnitLines lines(ports, StdoutIsTerminal() && !ctx.trace && !options.json);
    std::vector<RunOutcome> outcomes(ports.size());
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> threads;
        for (std::size_t unit = 0; unit < ports.size(); ++unit) {
            threads.emplace_back([&, unit] {
                outcomes[unit] = UpdateOneOfAll(lines, unit, database.file, options, ctx, start);
                const RunOutcome& outcome = outcomes[unit];
                if (!options.json) {
                    lines.SetResult(unit,
                                    outcome.Succeeded()
                                        ? DoneText(outcome)
                                        : Filled(TextId::CliFailed, DescribeWhatHappened(outcome).c_str()));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    const auto updated = static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [](const RunOutcome& o) { return o.Succeeded(); }));
    if (options.json) {
        const DbVersionQuery offered = ReadFileDbVersion(database.file);
        downloadFolder.Remove();
        const int exitCode = updated == outcomes.size() ? kExitSuccess : kExitFailure;
        PrintAllAsJson(options, ports, outcomes, offered, exitCode);
        return exitCode;
    }
    lines.Finish();
    // As after a single update: a download is not kept for later.
    downloadFolder.Remove();

    PrintSummary(ports, outcomes);
    if (updated == outcomes.size()) {
        const auto current = static_cast<int>(
            std::count_if(outcomes.begin(), outcomes.end(), [](const RunOutcome& o) { return o.leftCurrent; }));
        if (current == 0) {
            std::printf(
                "vekutil: %s\n",
                Filled(TextId::CliUnitsUpdated, static_cast<int>(updated), static_cast<int>(outcomes.size())).c_str());
        } else {
            std::printf("%s\n",
                        Filled(TextId::UpdatedAndCurrentSummary, static_cast<int>(updated) - current, current,
                               static_cast<int>(outcomes.size()))
                            .c_str());
        }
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
    TerminalView terminal(runKind, options.yes);
    QuietRunLines quiet(runKind);
    UpdateRunLines& view = options.json ? static_cast<UpdateRunLines&>(quiet) : terminal;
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
        request.skipCurrent = options.skipCurrent;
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
    if (options.json) {
        PrintInfoAsJson(*port, outcome);
    }
    if (!outcome.Succeeded()) {
        return ReportFailure(outcome, *port);
    }
    if (!options.json && (kind == RunKind::Info || kind == RunKind::Query)) {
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
    cmd->add_flag("--skip-current", update->skipCurrent, Text(TextId::CliSkipCurrentHelp));
    cmd->add_flag("--json", update->json, Text(TextId::CliUpdateJsonHelp))->needs("--all");

    auto info = std::make_shared<RunOptions>();
    AddRunCommand(app, ctx, RunKind::Info, "info", Text(TextId::CliInfoHelp), info)
        ->add_flag("--json", info->json, Text(TextId::CliJsonHelp));
    AddRunCommand(app, ctx, RunKind::Query, "query", Text(TextId::CliQueryHelp), std::make_shared<RunOptions>());
    auto clear = std::make_shared<RunOptions>();
    AddRunCommand(app, ctx, RunKind::ClearPoi, "clear-poi", Text(TextId::CliClearPoiHelp), clear)
        ->add_flag("--yes", clear->yes, Text(TextId::CliYesHelp));
}
