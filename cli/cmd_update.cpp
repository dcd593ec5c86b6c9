// vekutil update, info, query and clear-poi: the update page's runs on a terminal. The exit code and
// the last line come from each run's outcome.
#include <cstdio>
#include <memory>

#include "cli/cli_link.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/terminal_view.h"
#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "update/program_folder.h"
#include "update/run_context.h"
#include "update/update_runs.h"

namespace {

enum class RunKind { Update, Info, Query, ClearPoi };

struct RunOptions {
    std::string port;
    std::string file;
    std::string host;
    std::string caFile;
    bool noReplug = false;
    bool yes = false;
};

void PrintIdentity(const UnitIdentity& unit, bool withFiles)
{
    std::printf("firmware:      %s\n", unit.firmwareVersion.c_str());
    if (withFiles) {
        std::printf("device id:     %s\n", unit.deviceId.c_str());
        const struct {
            std::uint32_t id;
            DeviceFileEntry entry;
        } files[] = {{kHeaderFileId, unit.ff00}, {kIndexFileId, unit.ff01}, {kRecordFileId, unit.ff02}};
        for (const auto& file : files) {
            if (file.entry.id != 0) {
                std::printf("file %04X:     value %u\n", file.id, file.entry.value);
            } else {
                std::printf("file %04X:     not in the unit\n", file.id);
            }
        }
    }
    std::printf("database:      %s\n", unit.dbVersionText.c_str());
    std::printf("region:        %s\n", unit.regionName.c_str());
}

// The last line of a run that did not do its job, and the exit code.
int ReportFailure(const RunOutcome& outcome, const std::string& port)
{
    if (outcome.result == RunResult::PortOpenFailed) {
        PrintOpenError(port, outcome.openError);
    } else {
        std::fprintf(stderr, "vekutil: %s\n", DescribeOutcome(outcome).c_str());
    }
    return kExitFailure;
}

UpdateServerSettings ServerFor(const RunOptions& options)
{
    UpdateServerSettings server = LoadUpdateServerSettings(GetModuleDir());
    if (!options.host.empty()) {
        server.host = options.host;
    }
    if (!options.caFile.empty()) {
        server.caFile = options.caFile;
    }
    return server;
}

int Run(RunKind kind, const RunOptions& options, const CliContext& ctx)
{
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    const std::optional<std::string> port = ResolvePort(options.port);
    if (!port) {
        return kExitFailure;
    }

    TerminalView view(options.yes);
    SheetState sheet;
    CSerialComm serial([&view, &sheet](int done, int total) { ShowTransferProgress(view, sheet, done, total); });
    serial.SetCancelFlag(&CancelFlag());
    AttachTrace(serial, ctx);
    RunContext run{serial, view, sheet, &CancelFlag(), {}};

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
        if (options.port.empty()) {
            // Found by discovery: a replugged unit may come back under another name.
            request.portAfterReplug = [first = *port] {
                const PortScan scan = ScanPorts();
                return scan.ports.empty() ? first : scan.ports.front();
            };
        }
        ShowUpdateStarting(run);
        outcome = RunUpdate(run, request);
        break;
    }
    case RunKind::Info:
        Lock(run);
        outcome = RunIdentify(run, *port);
        break;
    case RunKind::Query:
        Lock(run);
        outcome = RunQuery(run, *port);
        break;
    case RunKind::ClearPoi:
        if (!AskPoiClear(view)) {
            std::fprintf(stderr, "vekutil: nothing deleted\n");
            return kExitFailure;
        }
        Lock(run);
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
    cmd->add_option("--port", options->port,
                    "port as listed (ttyACM0) or a device path; default: the first unit found");
    cmd->callback([kind, options, &ctx] { ctx.exitCode = Run(kind, *options, ctx); });
    return cmd;
}

}  // namespace

void AddUpdateCommands(CLI::App& app, CliContext& ctx)
{
    auto update = std::make_shared<RunOptions>();
    CLI::App* cmd = AddRunCommand(app, ctx, RunKind::Update, "update",
                                  "download the current database and install it in the unit", update);
    cmd->add_option("--file", update->file, "install this database file instead of downloading one")
        ->check(CLI::ExistingFile);
    cmd->add_option("--host", update->host, "update server (host or host:port)");
    cmd->add_option("--ca-file", update->caFile, "extra CA certificate (PEM) for the update server")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--no-replug", update->noReplug,
                  "end at once after a failed transfer instead of waiting for a replug");

    AddRunCommand(app, ctx, RunKind::Info, "info",
                  "identify the unit: firmware, device id, database files, database version, region",
                  std::make_shared<RunOptions>());
    AddRunCommand(app, ctx, RunKind::Query, "query", "read the unit's firmware and database version",
                  std::make_shared<RunOptions>());
    auto clear = std::make_shared<RunOptions>();
    AddRunCommand(app, ctx, RunKind::ClearPoi, "clear-poi", "delete the user's own POI points in the unit", clear)
        ->add_flag("--yes", clear->yes, "do not ask for confirmation");
}
