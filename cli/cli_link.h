#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "device/serial_port.h"

class CSerialComm;
struct RunOutcome;

// The port a command talks to: the one given with --port (a listed name or a device path), else
// the first unit port that discovery lists. Prints why when there is none.
std::optional<std::string> ResolvePort(const std::string& given);
// Every unit port that discovery lists, for --all. Prints why when there is none.
std::optional<std::vector<std::string>> AllUnitPorts();

// Explains on stderr why a port could not be opened, with the fix for the common cases.
void PrintOpenError(const std::string& port, SerialError error);

// The last line of a run that did not do its job, on stderr: why the port could not be opened, or
// what the run says of its ending.
void PrintRunFailure(const RunOutcome& outcome, const std::string& port);

// With --trace, every request, reply and frame goes to stderr with a time stamp.
void AttachTrace(CSerialComm& serial, const CliContext& ctx);
// A trace line's time stamp: "[  12.345] ", the seconds since `start`.
std::string TraceStamp(std::chrono::steady_clock::time_point start);

// Applies --work-dir.
void ApplyWorkDir(const CliContext& ctx);
