// vekutil check: each unit's database version beside the one an update would install (the update
// server's, asked for its first bytes only, or a given file's), and whether the unit needs it.
// Nothing in any unit is written: the units are identified as an update identifies them.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_link.h"
#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/json_report.h"
#include "cli/quiet_run_lines.h"
#include "cli/terminal_columns.h"
#include "cli/unit_check.h"
#include "cli/unit_lines_view.h"
#include "cli/update_server_option.h"
#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "protocol/escaped_text.h"
#include "text/catalogue.h"
#include "update/outcome_line.h"
#include "update/formatted_text.h"
#include "update/update_runs.h"

namespace {

// Filled from the command line by AddCheckCommand; an empty file means the update server is asked,
// through host and caFile.
struct CheckOptions {
    std::string port;
    std::string file;
    std::string host;
    std::string caFile;
    bool all = false;
    bool json = false;
};

// "-" when identification failed, so no stale or empty version is shown; a unit without a database
// gets the catalogue's wording instead of a version.
std::string UnitVersionText(const UnitCheck& unit)
{
    if (!unit.outcome.Succeeded()) {
        return "-";
    }
    const UnitIdentity& identity = unit.outcome.unit;
    return identity.holdsDatabase ? FormatDbVersion(identity.dbVersion) : Text(TextId::CheckNoDatabase);
}

std::string VerdictText(const UnitCheck& unit)
{
    // A failed run outranks everything else; only a unit that was identified and also judged gets
    // current or needs-update.
    if (!unit.outcome.Succeeded()) {
        return FormattedText(Text(TextId::CheckFailed), DescribeWhatHappened(unit.outcome), {});
    }
    if (!unit.checked) {
        return "-";
    }
    return Text(unit.verdict == DbVerdict::Current ? TextId::CheckCurrent : TextId::CheckNeedsUpdate);
}

void PrintOffered(const CheckOptions& options, const DbVersionQuery& offered)
{
    // A failed query goes to stderr with control characters escaped, and nothing is printed on
    // stdout.
    if (!offered.Ok()) {
        std::fprintf(stderr, "vekutil: %s\n", EscapeControlCharacters(DescribeDbVersionQueryFailure(offered)).c_str());
        return;
    }
    // The wording says whether the version came from the server or from --file; offered.source
    // fills its second conversion.
    const TextId form = options.file.empty() ? TextId::CheckOfferedByServer : TextId::CheckOfferedByFile;
    std::printf("%s\n", FormattedText(Text(form), FormatDbVersion(offered.version), offered.source).c_str());
}

void PrintUnitTable(const std::vector<UnitCheck>& units, const DbVersionQuery& offered)
{
    // The offered version is the same on every row, or "-" when it could not be learnt.
    const std::string offeredText = offered.Ok() ? FormatDbVersion(offered.version) : "-";
    std::vector<std::vector<std::string>> rows;
    rows.push_back({Text(TextId::CliPortHeading), Text(TextId::CliDeviceIdHeading), Text(TextId::CheckColumnUnit),
                    Text(TextId::CheckColumnDatabase), Text(TextId::CheckColumnRegion),
                    Text(TextId::CheckColumnVerdict)});
    for (const UnitCheck& unit : units) {
        const UnitIdentity& identity = unit.outcome.unit;
        // The device id and the region come from the unit, so they are escaped before printing;
        // empty ones show as "-".
        rows.push_back({unit.port, identity.deviceId.empty() ? "-" : EscapeControlCharacters(identity.deviceId),
                        UnitVersionText(unit), offeredText,
                        identity.regionName.empty() ? "-" : EscapeControlCharacters(identity.regionName),
                        EscapeControlCharacters(VerdictText(unit))});
    }
    PrintTable(rows);
}

void PrintJsonReport(const std::vector<UnitCheck>& units, const CheckOptions& options, const DbVersionQuery& offered,
                     int exitCode)
{
    nlohmann::json document;
    document["command"] = "check";
    document["database"] = OfferedJson(offered, !options.file.empty());
    document["units"] = nlohmann::json::array();
    for (const UnitCheck& unit : units) {
        nlohmann::json json = UnitJson(unit.port, unit.outcome.unit, unit.outcome.Succeeded());
        // An unchecked unit gets a JSON null verdict, never a guess.
        json["verdict"] = !unit.checked          ? nlohmann::json()
            : unit.verdict == DbVerdict::Current ? nlohmann::json("current")
                                                 : nlohmann::json("needs-update");
        json["error"] = ErrorJson(unit.outcome);
        document["units"].push_back(json);
    }
    // The exit code in the document is the one RunCheck returns.
    document["exitCode"] = exitCode;
    PrintJson(document);
}

// Identifies every unit at once, each on a thread of its own with its own link; quiet on stdout
// for --json.
std::vector<UnitCheck> IdentifyUnits(const std::vector<std::string>& ports, const CliContext& ctx, bool quiet)
{
    // The vector is sized before any thread starts and never resized, so each thread writes only
    // its own element i.
    std::vector<UnitCheck> units(ports.size());
    // Live per-unit lines are used only on a terminal, without --trace and outside --json.
    UnitLines lines(ports, StdoutIsTerminal() && !ctx.trace && !quiet);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        units[i].port = ports[i];
        // Captures by reference are fine here: every thread is joined before units, lines and
        // ports go out of scope.
        threads.emplace_back([&, i] {
            UnitLinesView lineView(lines, i, UpdateRunKind::Identify);
            QuietRunLines quietView(UpdateRunKind::Identify, ports[i]);
            RunObserver& view = quiet ? static_cast<RunObserver&>(quietView) : lineView;
            CSerialComm serial;
            serial.SetCancelFlag(&CancelFlag());
            if (ctx.trace && !quiet) {
                // Trace lines go through lines on unit i's row instead of straight to stderr.
                serial.SetTrace(
                    [&lines, i, start](const std::string& line) { lines.Print(i, TraceStamp(start) + line, true); });
            }
            RunContext run{serial, view, &CancelFlag()};
            units[i].outcome = RunIdentify(run, ports[i]);
            // In quiet mode the shared lines are never touched.
            if (!quiet) {
                lines.SetResult(i, units[i].outcome.Succeeded() ? Text(TextId::CheckIdentified) : "-");
            }
        });
    }
    // All threads must finish before lines.Finish and before units is returned.
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (!quiet) {
        lines.Finish();
    }
    return units;
}

int RunCheck(const CheckOptions& options, const CliContext& ctx)
{
    // The work folder and the cancel handler are set up before any port or server is used.
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    std::vector<std::string> ports;
    // --all and --port cannot both be given, as set in AddCheckCommand.
    if (options.all) {
        std::optional<std::vector<std::string>> all = AllUnitPorts();
        if (!all) {
            return kExitFailure;
        }
        ports = std::move(*all);
    } else {
        const std::optional<std::string> port = ResolvePort(options.port);
        if (!port) {
            return kExitFailure;
        }
        ports.push_back(*port);
    }

    // The offered version is learnt before any unit is identified; with --file no server is asked.
    const DbVersionQuery offered = options.file.empty()
        ? QueryServerDbVersion(ServerFromOptions(options.host, options.caFile), &CancelFlag())
        : ReadFileDbVersion(options.file);
    if (options.json) {
        // In JSON mode nothing but the document goes to stdout: no offered line, no table, no live
        // lines.
        std::vector<UnitCheck> units = IdentifyUnits(ports, ctx, true);
        JudgeUnits(units, offered);
        const int exitCode = CheckExitCode(units, offered);
        PrintJsonReport(units, options, offered, exitCode);
        return exitCode;
    }
    PrintOffered(options, offered);
    // The units are identified even when the offered version is unknown: their own versions are
    // still worth showing.
    std::vector<UnitCheck> units = IdentifyUnits(ports, ctx, false);
    JudgeUnits(units, offered);
    PrintUnitTable(units, offered);
    return CheckExitCode(units, offered);
}

}  // namespace

void AddCheckCommand(CLI::App& app, CliContext& ctx)
{
    // The options live in a shared_ptr held by the callback, so they outlive this function; ctx
    // must outlive the parse.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand("check", Text(TextId::CliCheckHelp));
    cmd->add_option("--port", options->port, Text(TextId::CliPortOrFirstUnitHelp));
    cmd->add_flag("--all", options->all, Text(TextId::CliCheckAllHelp))->excludes("--port");
    cmd->add_option("--host", options->host, Text(TextId::CliHostHelp));
    cmd->add_option("--ca-file", options->caFile, Text(TextId::CliCaFileHelp))->check(CLI::ExistingFile);
    cmd->add_option("--file", options->file, Text(TextId::CliCheckFileHelp))->check(CLI::ExistingFile);
    cmd->add_flag("--json", options->json, Text(TextId::CliCheckJsonHelp));
    cmd->footer(Text(TextId::CliCheckExitCodes));
    // The result reaches main through ctx.exitCode, since a callback returns nothing.
    cmd->callback([options, &ctx] { ctx.exitCode = RunCheck(*options, ctx); });
}
