// vekutil: command-line front end for updating and maintaining the speed-camera unit.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/cli_context.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "shell/start_up_language.h"
#include "text/catalogue.h"
#include "platform/program_folder.h"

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
    // The language before any text, the parser's help included; --work-dir names the folder whose
    // settings may choose it.
    const std::optional<std::string> workDir = EarlyOptionValue(args.Count(), args.Values(), "--work-dir");
    const std::optional<std::string> language = EarlyOptionValue(args.Count(), args.Values(), kLanguageOption);
    if (const std::optional<std::string> error = SetStartUpLanguage(
            language, workDir && !workDir->empty() ? std::filesystem::path(*workDir) : DefaultProgramFolder())) {
        std::fprintf(stderr, "vekutil: %s\n", error->c_str());
        return kExitUsage;
    }
    CliContext ctx;
    std::string languageName;
    CLI::App app{Text(TextId::CliProgramHelp)};
    app.add_option("--work-dir", ctx.workDir, Text(TextId::CliWorkDirHelp));
    app.add_flag("--trace", ctx.trace, Text(TextId::CliTraceHelp));
    app.add_option(std::string(kLanguageOption), languageName, Text(TextId::CliLanguageOption));
    app.set_version_flag("--version", "vekutil " VEK_FILE_VERSION, Text(TextId::CliVersionHelp));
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
