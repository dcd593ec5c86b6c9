#pragma once
#include <CLI/CLI.hpp>

#include "cli/cli_context.h"

// One registration function per subcommand. Each adds its subcommand to app and, when the
// subcommand runs, stores its exit code in ctx.exitCode.
void AddCheckCommand(CLI::App& app, CliContext& ctx);
void AddPiecesCommand(CLI::App& app, CliContext& ctx);
void AddPortsCommand(CLI::App& app, CliContext& ctx);
void AddSendCommand(CLI::App& app, CliContext& ctx);
void AddUpdateCommands(CLI::App& app, CliContext& ctx);
void AddParamsCommands(CLI::App& app, CliContext& ctx);
void AddVoiceCommands(CLI::App& app, CliContext& ctx);
