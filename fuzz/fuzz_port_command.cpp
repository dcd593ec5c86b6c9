// Feeds arbitrary bytes to the port-number command parser as a whole message, as the desktop
// program receives it from another program over its local socket.
//
// What must hold for any message: no crash, and a command is only accepted from a message of at
// most kMaxPortCommandBytes bytes that ends in its one zero byte, with a non-empty path that holds
// no comma and no zero byte and a port number that is not negative. The message holds exactly two
// pieces: a third would mean the path held a comma and was cut. An accepted command, written back
// as "path,number" with its zero byte, is accepted again as the same command.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "update/port_command.h"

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

    Require(message.size() <= kMaxPortCommandBytes);
    Require(!message.empty() && message.back() == '\0');
    Require(message.find('\0') == message.size() - 1);

    Require(!command->dbFile.empty());
    Require(command->dbFile.find(',') == std::string::npos);
    Require(command->dbFile.find('\0') == std::string::npos);
    Require(command->portNumber >= 0);
    // The message is exactly: commas, the path, commas, the port piece, and at most commas after
    // it; the port number's digits stand in that piece.
    const std::string_view text = message.substr(0, message.size() - 1);
    const std::size_t pathAt = text.find_first_not_of(',');
    Require(pathAt != std::string_view::npos && text.substr(pathAt, command->dbFile.size()) == command->dbFile);
    const std::size_t pathEnd = pathAt + command->dbFile.size();
    const std::size_t portAt = text.find_first_not_of(',', pathEnd);
    Require(portAt != std::string_view::npos && portAt > pathEnd);
    const std::size_t portEnd = std::min(text.find(',', portAt), text.size());
    Require(text.find_first_not_of(',', portEnd) == std::string_view::npos);
    Require(text.substr(portAt, portEnd - portAt).find(std::to_string(command->portNumber)) != std::string_view::npos);

    std::string again = command->dbFile + "," + std::to_string(command->portNumber);
    again += '\0';
    Require(again.size() <= message.size());
    const std::optional<PortCommand> reparsed = ParsePortCommand(again);
    Require(reparsed && reparsed->dbFile == command->dbFile && reparsed->portNumber == command->portNumber);
    return 0;
}
