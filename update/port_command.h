#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The port-number command another program sends to start an update: an 8-bit text in the
// locale's encoding, "database file path,port number", closed by one zero byte.
struct PortCommand {
    std::string dbFile;  // 8-bit path as sent
    int portNumber = 0;  // matched against the trailing digits of the listed port names
};

// The whole message, zero byte included, is at most this long.
constexpr std::size_t kMaxPortCommandBytes = 260;

// Splits the message at commas (commas at the start are skipped, a run of commas is one
// separator): the first piece is the path, the second the port number in decimal (leading blanks
// skipped, digits up to the first other character). Refused (nullopt): a message that is longer
// than the limit, lacks its zero byte or goes on after it; no path; no second piece; a second
// piece without digits or with a number too large; a third piece, which means the path itself
// held a comma and would be cut.
std::optional<PortCommand> ParsePortCommand(std::string_view message);

// The command text with its path made absolute against this process's working folder, because the
// window that receives it has a working folder of its own. Text that is not "path,port" is returned
// as it is.
std::string WithAbsolutePath(const std::string& text);
