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

// Where the path of a "path,port" text lies: after the commas at the start, up to the next comma.
// Nothing when there is no path or no comma after it. For the 8-bit text and for the wide text a
// Windows sender has before it converts the path.
struct PortCommandPathSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};
template <typename Char>
std::optional<PortCommandPathSpan> FindPortCommandPath(std::basic_string_view<Char> text)
{
    std::size_t start = 0;
    while (start < text.size() && text[start] == Char(',')) {
        ++start;
    }
    const std::size_t end = text.find(Char(','), start);
    if (end == std::basic_string_view<Char>::npos || end == start) {
        return std::nullopt;
    }
    return PortCommandPathSpan{start, end};
}

// The command text with its path made absolute against this process's working folder, because the
// window that receives it has a working folder of its own. Text that is not "path,port" is returned
// as it is. For 8-bit paths that are the file system's own bytes (Linux); the Windows sender makes
// the wide path absolute before it converts it (app_win32/port_command_sender.cpp).
std::string WithAbsolutePath(const std::string& text);
