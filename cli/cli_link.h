#pragma once
#include <optional>
#include <string>

#include "cli/cli_context.h"
#include "device/serial_port.h"

class CSerialComm;

// The port a command talks to: the one given with --port (a listed name or a device path), else
// the first unit port that discovery lists. Prints why when there is none.
std::optional<std::string> ResolvePort(const std::string& given);

// Explains on stderr why a port could not be opened, with the fix for the common cases.
void PrintOpenError(const std::string& port, SerialError error);

// With --trace, every request, reply and frame goes to stderr with a time stamp.
void AttachTrace(CSerialComm& serial, const CliContext& ctx);

// Applies --work-dir.
void ApplyWorkDir(const CliContext& ctx);
