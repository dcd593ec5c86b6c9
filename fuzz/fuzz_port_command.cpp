// Feeds arbitrary bytes to the port-number command parser as a whole message, as the desktop
// programs receive it from another program (over the local socket, or as WM_COPYDATA whose sender
// may or may not count the closing zero byte).
//
// What must hold for any message: no crash, and a command is only accepted from a text of at most
// kMaxPortCommandBytes - 1 bytes without any zero byte, followed by at most one zero byte, with a
// non-empty path that holds no comma and a port piece of blanks and then digits only, whose value
// the command carries. The text holds exactly two pieces: a third would mean the path held a comma
// and was cut. An accepted command, written back as "path,number" with or without its zero byte,
// is accepted again as the same command.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/port_command.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const std::optional<PortCommand> command = ParsePortCommand(message);
    if (!command) {
        return 0;
    }

    std::string_view text = message;
    if (!text.empty() && text.back() == '\0') {
        text.remove_suffix(1);
    }
    Require(text.size() < kMaxPortCommandBytes);
    Require(text.find('\0') == std::string_view::npos);

    Require(!command->dbFile.empty());
    Require(command->dbFile.find(',') == std::string::npos);
    Require(command->portNumber >= 0);
    // The text is exactly: commas, the path, commas, the port piece, and at most commas after it;
    // the port piece is blanks and then the number's digits, with nothing else.
    const std::size_t pathAt = text.find_first_not_of(',');
    Require(pathAt != std::string_view::npos && text.substr(pathAt, command->dbFile.size()) == command->dbFile);
    const std::size_t pathEnd = pathAt + command->dbFile.size();
    const std::size_t portAt = text.find_first_not_of(',', pathEnd);
    Require(portAt != std::string_view::npos && portAt > pathEnd);
    const std::size_t portEnd = std::min(text.find(',', portAt), text.size());
    Require(text.find_first_not_of(',', portEnd) == std::string_view::npos);
    const std::string_view piece = text.substr(portAt, portEnd - portAt);
    const std::size_t digitsAt = piece.find_first_not_of(" \t");
    Require(digitsAt != std::string_view::npos);
    const std::string_view digits = piece.substr(digitsAt);
    Require(digits.find_first_not_of("0123456789") == std::string_view::npos);
    const std::size_t significant = digits.find_first_not_of('0');
    Require(std::string(significant == std::string_view::npos ? "0" : digits.substr(significant)) ==
            std::to_string(command->portNumber));

    const std::string again = command->dbFile + "," + std::to_string(command->portNumber);
    Require(again.size() <= text.size());
    for (const std::string& form : {again, again + '\0'}) {
        const std::optional<PortCommand> reparsed = ParsePortCommand(form);
        Require(reparsed && reparsed->dbFile == command->dbFile && reparsed->portNumber == command->portNumber);
    }
    return 0;
}
