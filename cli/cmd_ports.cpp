// vekutil ports: the unit ports that discovery finds, one a line.
#include <cstdio>
#include <memory>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/json_report.h"
#include "device/port_discovery.h"

// Registers the ports subcommand. Its callback scans once, then either prints one JSON document or
// one port per line, never both. A scan error goes to stderr and sets the failure exit code in
// either form, after any ports the scan found have been reported.
void AddPortsCommand(CLI::App& app, CliContext& ctx)
{
    CLI::App* cmd = app.add_subcommand("ports", Text(TextId::CliPortsHelp));
    auto json = std::make_shared<bool>(false);
    cmd->add_flag("--json", *json, Text(TextId::CliJsonHelp));
    cmd->callback([&ctx, json] {
        const PortScan scan = ScanPorts();
        if (*json) {
            nlohmann::json document;
            document["command"] = "ports";
            document["units"] = nlohmann::json::array();
            for (const std::string& port : scan.ports) {
                document["units"].push_back({{"port", port}});
            }
            // The error is null when the scan reported none, otherwise the scan's own text.
            document["error"] = scan.error.empty() ? nlohmann::json() : nlohmann::json(scan.error);
            PrintJson(document);
        }
        // With --json this loop runs over an empty list, so ports already in the document are not
        // printed again as plain lines.
        for (const std::string& port : *json ? std::vector<std::string>() : scan.ports) {
            std::printf("%s\n", port.c_str());
        }
        if (!scan.error.empty()) {
            std::fprintf(stderr, "vekutil: %s\n", scan.error.c_str());
            ctx.exitCode = kExitFailure;
        }
    });
}
