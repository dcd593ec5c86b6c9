// vekutil voice-upload and format: the voice file page's jobs on a terminal. The exit code and the
// last line come from each run's outcome.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "cli/cli_text.h"
#include "cli/cli_link.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/maintenance_run_lines.h"
#include "device/serial_comm.h"
#include "maintenance/voice_runs.h"

namespace {

// Options for one subcommand, filled by CLI11 while it parses; a shared_ptr keeps them alive after
// AddVoiceCommands returns, for the callback that reads them. Only format sets yes.
struct VoiceOptions {
    std::string port;
    std::string folder;
    bool yes = false;
};

// A failed outcome also prints its failure line, naming the port it ran on.
int ReportOutcome(const RunOutcome& outcome, const std::string& port)
{
    if (outcome.Succeeded()) {
        return kExitSuccess;
    }
    PrintRunFailure(outcome, port);
    return kExitFailure;
}

enum class Job { Upload, Format };

int Run(Job job, const VoiceOptions& options, const CliContext& ctx)
{
    // Format asks before it erases, so without --yes and with no terminal on stdin to answer, it
    // stops with a usage error before any port is opened.
    if (job == Job::Format && !options.yes && !StdinIsTerminal()) {
        Complain(TextId::CliFormatNeedsYes);
        return kExitUsage;
    }
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    const std::optional<std::string> port = ResolvePort(options.port);
    if (!port) {
        return kExitFailure;
    }
    MaintenanceRunLines lines(options.yes, &CancelFlag());
    // A refused question ends the run as a failure, with nothing sent to the unit.
    if (job == Job::Format && !lines.Ask(Question::FormatFlash)) {
        Complain(TextId::CliNothingFormatted);
        return kExitFailure;
    }
    // Each acknowledged frame moves the file's live line.
    CSerialComm serial([&lines](std::int64_t done, std::int64_t total) { lines.TransferProgress({done, total}); });
    serial.SetCancelFlag(&CancelFlag());
    AttachTrace(serial, ctx);
    MaintenanceRunContext run{serial, lines, &CancelFlag()};

    RunOutcome outcome;
    if (job == Job::Upload) {
        std::error_code ec;
        // When the absolute path cannot be made, the folder goes to the upload as the user typed
        // it.
        const std::filesystem::path folder = std::filesystem::absolute(options.folder, ec);
        outcome = RunVoiceUpload(run, *port, ec ? std::filesystem::path(options.folder) : folder);
    } else {
        outcome = RunFlashFormat(run, *port);
    }
    // Ends the live lines first, so that a failure line printed by ReportOutcome comes after them.
    lines.Finish();
    return ReportOutcome(outcome, *port);
}

}  // namespace

void AddVoiceCommands(CLI::App& app, CliContext& ctx)
{
    const char* portHelp = Text(TextId::CliPortOrFirstUnitHelp);

    auto upload = std::make_shared<VoiceOptions>();
    CLI::App* uploadCmd = app.add_subcommand("voice-upload", Text(TextId::CliVoiceUploadHelp));
    uploadCmd->add_option("FOLDER", upload->folder, Text(TextId::CliVoiceFolderHelp))
        ->required()
        ->check(CLI::ExistingDirectory);
    uploadCmd->add_option("--port", upload->port, portHelp);
    // ctx is captured by reference: it must outlive the parse that runs this callback.
    uploadCmd->callback([upload, &ctx] { ctx.exitCode = Run(Job::Upload, *upload, ctx); });

    auto format = std::make_shared<VoiceOptions>();
    CLI::App* formatCmd = app.add_subcommand("format", Text(TextId::CliFormatHelp));
    formatCmd->add_option("--port", format->port, portHelp);
    formatCmd->add_flag("--yes", format->yes, Text(TextId::CliYesHelp));
    formatCmd->callback([format, &ctx] { ctx.exitCode = Run(Job::Format, *format, ctx); });
}
