/*
 * Parses the text sent to the window, which holds a first piece and then a port number separated
 * by a comma, and builds the related texts. ParsePortCommand drops one trailing zero byte, checks
 * the size, splits at commas and reads the number. WithAbsolutePath makes a relative path in such
 * text absolute against the current directory. PortNotListedText words the refusal, listing the
 * ports found.
 */
#include "shell/port_command.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>
#include "text/filled_text.h"

namespace {

// A port number has at most this many digits; anything longer is not a port.
constexpr std::size_t kMaxPortDigits = 9;

std::vector<std::string_view> SplitAtCommas(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    // Empty pieces are dropped: ",,a,,7," gives {"a", "7"}, so stray commas do not change the
    // count.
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

// Leading blanks, then digits only: "07x" or "7 " is no port number.
std::optional<int> PortNumber(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    const std::string_view digits = text.substr(at);
    // Nine digits at most keep value below 10^9, within int, so the loop cannot overflow;
    // "0000000007" has ten and is refused.
    if (digits.empty() || digits.size() > kMaxPortDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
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
    // When the current directory cannot be read, the text is returned unchanged.
    if (ec) {
        return text;
    }
    return absolute.string() + text.substr(span->end);
}

std::optional<PortCommand> ParsePortCommand(std::string_view message)
{
    std::string_view text = message;
    // One trailing zero byte is dropped; any other zero byte refuses the message.
    if (!text.empty() && text.back() == '\0') {
        text.remove_suffix(1);
    }
    // The text fits the window's buffer with its zero byte, whether the sender counted it or not.
    if (text.size() + 1 > kMaxPortCommandBytes || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::vector<std::string_view> pieces = SplitAtCommas(text);
    // Exactly two non-empty pieces are needed: "a,b,7" and "7" are both refused.
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    const std::optional<int> port = PortNumber(pieces[1]);
    if (!port) {
        return std::nullopt;
    }
    return PortCommand{std::string(pieces[0]), *port};
}

std::string PortNotListedText(int portNumber, const std::vector<std::string>& listed)
{
    if (listed.empty()) {
        return Filled(TextId::PortNotListedNoUnit, portNumber);
    }
    std::string ports;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // {"COM3", "COM5"} gives "COM3, COM5".
        ports += (i == 0 ? "" : ", ") + listed[i];
    }
    return Filled(TextId::PortNotListed, portNumber, ports.c_str());
}
