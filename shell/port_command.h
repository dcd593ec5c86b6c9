#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/catalogue.h"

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
// skipped, then digits and nothing else). The zero byte that closes the text may be left out, as
// senders that pass the string's length without it do. Refused (nullopt): a message longer than
// the limit (text of more than 259 bytes either way), bytes after a zero byte; no path; no second
// piece; a second piece that is not all digits or is a number too large; a third piece, which
// means the path itself held a comma and would be cut.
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

// The window's answer to a command: taken, or why not.
struct PortCommandAnswer {
    bool taken = false;
    std::string refusal;  // empty when taken
};

// Why the window did not take a command, as its sender tells the user: catalogue entries.
namespace port_command_refusal {
constexpr TextId kMalformed = TextId::PortCommandMalformed;
constexpr TextId kBusy = TextId::PortCommandBusy;
constexpr TextId kClosing = TextId::PortCommandClosing;
// The window drops the command: it runs as administrator, and a program started normally cannot
// send it messages (the sender is not refused by the window itself).
constexpr TextId kWindowElevated = TextId::PortCommandWindowElevated;
// The update page took the file and the port but did not start (its button ends a database check).
constexpr TextId kNotStarted = TextId::PortCommandNotStarted;
}  // namespace port_command_refusal

// "port 9 is not listed; units are listed on ttyACM3, ttyACM7" (or "no unit is listed").
std::string PortNotListedText(int portNumber, const std::vector<std::string>& listed);
