// vekutil: command-line front end for updating and maintaining the speed-camera unit.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "cli/cli_context.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console.h"

// The project version, four numbers, handed in by the build (cmake/Packaging.cmake) so that
// --version, the manual page and the package all say the same.
#ifndef VEK_FILE_VERSION
#error "VEK_FILE_VERSION is set by the build from the project version"
#endif

namespace {

// Tells a session that is ending that the command is done, however main is left.
struct CleanedUpReport {
    CleanedUpReport() = default;
    CleanedUpReport(const CleanedUpReport&) = delete;
    CleanedUpReport& operator=(const CleanedUpReport&) = delete;
    ~CleanedUpReport() { ReportCleanedUp(); }
};

}  // namespace

int main(int argc, char** argv)
{
    // Before anything can be interrupted: every command ends cleanly when its session ends.
    InstallCancelHandler();
    const CleanedUpReport cleanedUp;
    const CommandLine args(argc, argv);
    if (!args.Error().empty()) {
        std::fprintf(stderr, "vekutil: %s\n", args.Error().c_str());
        return kExitUsage;
    }
    CliContext ctx;
    CLI::App app{"Updates the speed-camera database of the GPS alert unit."};
    app.add_option("--work-dir", ctx.workDir, "program folder for settings and work files");
    app.add_flag("--trace", ctx.trace, "report each step on stderr");
    app.set_version_flag("--version", "vekutil " VEK_FILE_VERSION, "print the version and exit");
    app.require_subcommand(1);
    // Global options may also follow the subcommand.
    app.fallthrough();

    AddCheckCommand(app, ctx);
    AddPiecesCommand(app, ctx);
    AddPortsCommand(app, ctx);
    AddSendCommand(app, ctx);
    AddUpdateCommands(app, ctx);
    AddParamsCommands(app, ctx);
    AddVoiceCommands(app, ctx);

    try {
        app.parse(args.Count(), args.Values());
    } catch (const CLI::ParseError& e) {
        // --help and --version end here too, with exit code 0; everything else is a usage error.
        const int code = app.exit(e);
        return code == 0 ? kExitSuccess : kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vekutil: %s\n", e.what());
        return kExitFailure;
    }
    return ctx.exitCode;
}
