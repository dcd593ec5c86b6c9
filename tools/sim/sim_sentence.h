#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsim {

// "$LOG<command>,<field>,...*HH\r\n": the checksum is the XOR of every byte between "$" and "*",
// written as two upper-case hex digits. Fields may hold raw bytes; they are covered all the same.
std::string BuildReply(int command, const std::vector<std::string>& fields);

// The same reply with checksum digits that can never match its bytes.
std::string WithBadChecksum(const std::string& reply);

// A reply or request for logs: printable ASCII as it is, every other byte as <XX>, no line end.
std::string Printable(std::string_view sentence);

// Raw bytes shown as one block "<0A1B...>".
std::string RawBlock(const std::uint8_t* data, std::size_t size);

// A whole decimal number with an optional sign and nothing else; nullopt otherwise.
std::optional<long long> ParseDecimal(std::string_view text);

// Exactly 2 * size upper- or lower-case hex digits into bytes; nullopt on any other character.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text);

}  // namespace vsim
