/*
 * Parses the "path,port" command another program sends, and rewrites its path to be absolute.
 * ParsePortCommand checks the size and the closing zero byte, splits the text with SplitAtCommas
 * and reads the port with LeadingDecimal. WithAbsolutePath finds the path with
 * FindPortCommandPath, which skips leading commas the same way, and resolves it against the
 * working folder.
 */
#include "update/port_command.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// A port number has at most this many digits; anything longer is not a port.
constexpr std::size_t kMaxPortDigits = 9;

// A comma at the current position is skipped, so no piece is ever empty. Both "a,,5" and ",a,5"
// give the pieces "a" and "5".
std::vector<std::string_view> SplitAtCommas(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ',') {
            ++at;
            continue;
        }
        const std::size_t end = text.find(',', at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        pieces.push_back(text.substr(at, stop - at));
        at = stop;
    }
    return pieces;
}

// Skips spaces and tabs, then reads digits up to the first other character, so " 12x" gives 12. A
// tenth digit refuses the text, which keeps value * 10 within int.
std::optional<int> LeadingDecimal(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    int value = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (++digits > kMaxPortDigits) {
            return std::nullopt;
        }
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string WithAbsolutePath(const std::string& text)
{
    const std::optional<PortCommandPathSpan> span = FindPortCommandPath(std::string_view(text));
    if (!span) {
        return text;  // no path and port: left for the window to refuse
    }
    const std::filesystem::path path(text.substr(span->start, span->end - span->start));
    if (path.is_absolute()) {
        return text;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        return text;
    }
    // The part from the comma on is kept as sent, so "db.bin,3" becomes the absolute path followed
    // by ",3".
    return absolute.string() + text.substr(span->end);
}

std::optional<PortCommand> ParsePortCommand(std::string_view message)
{
    // The size limit counts the zero byte. The text must end in that byte, and any zero byte
    // before it is refused just below.
    if (message.size() > kMaxPortCommandBytes || message.empty() || message.back() != '\0') {
        return std::nullopt;
    }
    const std::string_view text = message.substr(0, message.size() - 1);
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::vector<std::string_view> pieces = SplitAtCommas(text);
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    const std::optional<int> port = LeadingDecimal(pieces[1]);
    if (!port) {
        return std::nullopt;
    }
    return PortCommand{std::string(pieces[0]), *port};
}
