// vekutil ports: the unit ports that discovery finds, one a line.
#include <cstdio>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "device/port_discovery.h"

void AddPortsCommand(CLI::App& app, CliContext& ctx)
{
    CLI::App* cmd = app.add_subcommand("ports", Text(TextId::CliPortsHelp));
    cmd->callback([&ctx] {
        const PortScan scan = ScanPorts();
        for (const std::string& port : scan.ports) {
            std::printf("%s\n", port.c_str());
        }
        if (!scan.error.empty()) {
            std::fprintf(stderr, "vekutil: %s\n", scan.error.c_str());
            ctx.exitCode = kExitFailure;
        }
    });
}
