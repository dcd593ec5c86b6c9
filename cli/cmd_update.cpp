// vekutil update, info, query and clear-poi: the update page's runs on a terminal.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/cli_link.h"
#include "cli/commands.h"
#include "cli/terminal_view.h"
#include "device/serial_comm.h"
#include "update/program_folder.h"
#include "update/update_controller.h"
#include "update/update_texts.h"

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

bool Shown(const std::vector<std::string>& messages, const char* text)
{
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

void PrintIdentity(TerminalView& view, const UpdateController& controller)
{
    std::printf("firmware:      %s\n", view.Text(Ctl::FwVersion).c_str());
    std::printf("device id:     %s\n", view.Text(Ctl::DeviceId).c_str());
    for (std::uint32_t id : {kHeaderFileId, kIndexFileId, kRecordFileId}) {
        const DeviceFileEntry entry = controller.ListedFile(id);
        if (entry.id != 0) {
            std::printf("file %04X:     value %u\n", id, entry.value);
        } else {
            std::printf("file %04X:     not in the unit\n", id);
        }
    }
    std::printf("database:      %s\n", view.Text(Ctl::DbVersion).c_str());
    std::printf("region:        %s\n", view.Text(Ctl::Region).c_str());
}

int Run(RunKind kind, const RunOptions& options, const CliContext& ctx)
{
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    const std::optional<std::string> port = ResolvePort(options.port);
    if (!port) {
        return kExitFailure;
    }

    TerminalView::Options viewOptions;
    viewOptions.replug = !options.noReplug;
    viewOptions.assumeYes = options.yes;
    viewOptions.rescanAfterReplug = options.port.empty();
    TerminalView view(viewOptions);
    CSerialComm serial;
    AttachTrace(serial, ctx);
    UpdateController controller(view, &serial);

    if (!options.file.empty()) {
        std::error_code ec;
        controller.SetGivenDbFile(std::filesystem::absolute(options.file, ec));
    }
    if (!options.host.empty() || !options.caFile.empty()) {
        UpdateServerSettings server = LoadUpdateServerSettings(GetModuleDir());
        if (!options.host.empty()) {
            server.host = options.host;
        }
        if (!options.caFile.empty()) {
            server.caFile = options.caFile;
        }
        controller.SetUpdateServer(server);
    }
    view.SetPorts({*port});
    view.SelectPort(0);
    view.SetText(Ctl::Update, texts::kUpdateCaption);
    view.SetText(Ctl::ClearPoi, texts::kClearPoiCaption);
    view.SetText(Ctl::Query, texts::kQueryCaption);

    switch (kind) {
    case RunKind::Update:
        controller.OnBnClickedUpdate();
        break;
    case RunKind::Info:
        controller.StartIdentifyRun();
        break;
    case RunKind::Query:
        controller.OnBnClickedQuery();
        break;
    case RunKind::ClearPoi:
        controller.OnBnClickedClearPoi();
        break;
    }
    controller.WaitUntilIdle();

    const std::vector<std::string> messages = view.Messages();
    if (Shown(messages, texts::kCannotOpenPort)) {
        PrintOpenError(*port, serial.LastOpenError());
        return kExitFailure;
    }
    switch (kind) {
    case RunKind::Update:
        return controller.LastUploadSucceeded() ? kExitSuccess : kExitFailure;
    case RunKind::Info:
        if (view.Text(Ctl::DeviceId).empty()) {
            return kExitFailure;
        }
        PrintIdentity(view, controller);
        return kExitSuccess;
    case RunKind::Query:
        if (messages.empty()) {
            std::printf("firmware:      %s\n", view.Text(Ctl::FwVersion).c_str());
            std::printf("database:      %s\n", view.Text(Ctl::DbVersion).c_str());
            std::printf("region:        %s\n", view.Text(Ctl::Region).c_str());
            return kExitSuccess;
        }
        return kExitFailure;
    case RunKind::ClearPoi:
        return Shown(messages, texts::kPoiCleared) ? kExitSuccess : kExitFailure;
    }
    return kExitFailure;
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
