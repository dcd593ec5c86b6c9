/*
 * Shared plumbing for vekutil's commands: choosing unit ports by discovery or from --port,
 * reporting failed opens and runs on stderr, stamping --trace lines and applying --work-dir.
 * ResolvePort and AllUnitPorts both go through one scan helper that prints the reason when no port
 * is found, so a caller only needs to turn std::nullopt into a failure exit code.
 */
#include "cli/cli_link.h"

#include <chrono>
#include <cstdio>

#include "cli/cli_text.h"
#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "protocol/escaped_text.h"
#include "platform/program_folder.h"
#include "run/run_outcome.h"
#include "update/outcome_line.h"

namespace {

// The unit ports discovery lists; `none` says why when it lists none.
std::optional<std::vector<std::string>> ListedUnitPorts(TextId none)
{
    const PortScan scan = ScanPorts();
    // A scan error is reported but is not fatal: any ports the scan still found are used.
    if (!scan.error.empty()) {
        Complain(TextId::CliPortDiscoveryFailed, scan.error.c_str());
    }
    if (scan.ports.empty()) {
        Complain(none);
        return std::nullopt;
    }
    return scan.ports;
}

}  // namespace

std::optional<std::string> ResolvePort(const std::string& given)
{
    // A given name is returned as it is, without asking discovery whether it exists.
    if (!given.empty()) {
        return given;
    }
    const auto ports = ListedUnitPorts(TextId::CliNoUnitFound);
    if (!ports) {
        return std::nullopt;
    }
    // Only the first listed port is used; the others are ignored without a word.
    return ports->front();
}

std::optional<std::vector<std::string>> AllUnitPorts()
{
    return ListedUnitPorts(TextId::CliNoUnitsFound);
}

void PrintOpenError(const std::string& port, SerialError error)
{
    Complain(TextId::CliCannotOpenPort, SerialDevicePath(port).c_str(), DescribeSerialError(error));
    if (const std::string hint = SerialErrorHint(error, port); !hint.empty()) {
        std::fprintf(stderr, "%s\n", Filled(TextId::CliHint, hint.c_str()).c_str());
    }
}
void PrintRunFailure(const RunOutcome& outcome, const std::string& port)
{
    if (outcome.result == RunResult::PortOpenFailed) {
        PrintOpenError(port, outcome.openError);
    } else {
        std::fprintf(stderr, "vekutil: %s\n", EscapeControlCharacters(DescribeOutcome(outcome)).c_str());
    }
}

std::string TraceStamp(std::chrono::steady_clock::time_point start)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    char stamp[32];
    // The milliseconds are shown as seconds, e.g. 12345 ms gives "[  12.345] ".
    std::snprintf(stamp, sizeof stamp, "[%8.3f] ", static_cast<double>(ms.count()) / 1000.0);
    return stamp;
}

void AttachTrace(CSerialComm& serial, const CliContext& ctx)
{
    if (!ctx.trace) {
        return;
    }
    // The clock starts when the trace is attached, so stamps count from here and not from program
    // start.
    const auto start = std::chrono::steady_clock::now();
    serial.SetTrace(
        [start](const std::string& line) { std::fprintf(stderr, "%s%s\n", TraceStamp(start).c_str(), line.c_str()); });
}

void ApplyWorkDir(const CliContext& ctx)
{
    // An empty --work-dir leaves the program folder at its default.
    if (!ctx.workDir.empty()) {
        SetProgramFolder(ctx.workDir);
    }
}
