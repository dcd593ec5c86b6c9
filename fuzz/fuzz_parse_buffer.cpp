// Feeds arbitrary bytes to the reply parser, and wraps them into checksum-valid "$LOG" sentences
// (framed as the unit frames them, the legacy date bytes included) so that every command's reply
// decoding sees them, with the command objects in varied states.
// Also builds every request from fuzzed request members.
//
// Input layout: byte 0 picks the mode and the reply number, byte 1 the objects' flags, byte 2 an
// argument; the rest is the raw buffer or the field text of the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/raw_field.h"
#include "protocol/reply_parser.h"

namespace {

constexpr int kReplyNumbers[] = {104, 108, 109, 113, 114, 995, 996, 997, 999};
constexpr int kReplyNumberCount = sizeof(kReplyNumbers) / sizeof(kReplyNumbers[0]);

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The unit's framing: the checksum covers the bytes after "$" up to the first "*" that is not raw
// data of the reply (protocol/raw_field.h: the legacy firmware's date bytes).
std::string Framed(const std::string& body, bool legacyLayout)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    RawFieldTracker raw(legacyLayout);
    raw.IsData(body[0]);
    unsigned sum = 0;
    for (std::size_t i = 1; i < body.size(); ++i) {
        if (!raw.IsData(body[i]) && body[i] == '*') {
            break;
        }
        sum ^= static_cast<unsigned char>(body[i]);
    }
    std::string line = body;
    line += '*';
    line += kDigits[(sum >> 4) & 0x0F];
    line += kDigits[sum & 0x0F];
    line += "\r\n";
    return line;
}

int ReadInt(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t value = 0;
    std::memcpy(&value, data, size < sizeof(value) ? size : sizeof(value));
    return static_cast<int>(value);
}

void SetStates(ReplyParser& parser, std::uint8_t flags, std::uint8_t argument, const std::uint8_t* rest,
               std::size_t restSize)
{
    parser.m_cmd104.m_bLegacyFormat = (flags & 0x01) != 0;
    parser.m_cmd108.m_bLegacyFormat = (flags & 0x02) != 0;
    parser.m_cmd999.m_bRawSent = (flags & 0x04) != 0;
    parser.m_cmd999.m_nType = (flags >> 3) & 0x03;  // 3 is no known type
    parser.m_cmd999.m_nFileId = (flags & 0x20) != 0 ? 0xFF00 : argument;
    parser.m_cmd999.m_nLength = (flags & 0x40) != 0 ? ReadInt(rest, restSize) : argument;
    parser.m_cmd999.m_nCount = argument;
    parser.m_cmd108.m_nSubCommand = argument;
    parser.m_cmd113.m_nArgument = argument & 0x01;
    parser.m_cmd114.m_nArgument = argument;
    parser.m_cmd995.m_nIndex = argument;
    parser.m_cmd996.m_nExpectedId = (flags & 0x80) != 0 ? 0xFF00 : argument;
    parser.m_cmd996.m_nValue = argument;
    std::memcpy(parser.m_cmd999.m_Data, rest,
                restSize < sizeof(parser.m_cmd999.m_Data) ? restSize : sizeof(parser.m_cmd999.m_Data));
    std::uint8_t payload[Cmd104::kPayloadSize] = {};
    std::memcpy(payload, rest, restSize < sizeof(payload) ? restSize : sizeof(payload));
    parser.m_cmd104.SetPayload(payload);
}

void CheckState(ReplyParser& parser, int result)
{
    Require(result == ReplyParser::kNoData || result == ReplyParser::kBufferDone ||
            result == ReplyParser::kBadSentence);
    Require(parser.m_nSentenceLen >= 0 && parser.m_nSentenceLen <= ReplyParser::kMaxSentenceChars);
    const Cmd108& info = parser.m_cmd108;
    Require(std::memchr(info.m_szFirmwareVersion, '\0', sizeof(info.m_szFirmwareVersion)) != nullptr);
    Require(std::memchr(info.m_szDeviceId, '\0', sizeof(info.m_szDeviceId)) != nullptr);
    Require(info.m_szRegion[2] == '\0');
    Require(std::memchr(info.m_Params.m_szDeviceId, '\0', sizeof(info.m_Params.m_szDeviceId)) != nullptr);
    for (int number : kReplyNumbers) {
        CVekCmd* command = parser.FindCommand(number);
        Require(command != nullptr && command->m_nCommand == number);
        command->m_hReplyEvent.Reset();
    }
}

void BuildEveryRequest(ReplyParser& parser)
{
    for (int number : kReplyNumbers) {
        CVekCmd* command = parser.FindCommand(number);
        command->BuildRequest();
        Require(command->m_nRequestLen >= 0 && command->m_nRequestLen <= CVekCmd::kRequestSize);
        if (command->m_nRequestLen > 0) {
            Require(command->m_Request[0] == '$' && command->m_Request[command->m_nRequestLen - 1] == '\n');
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ReplyParser parser;
    if (size < 3) {
        CheckState(parser, parser.ParseBuffer(reinterpret_cast<const char*>(data), static_cast<int>(size)));
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::uint8_t* rest = data + 3;
    const std::size_t restSize = size - 3;
    SetStates(parser, data[1], data[2], rest, restSize);
    BuildEveryRequest(parser);

    if ((mode & 0x80) != 0) {
        CheckState(parser, parser.ParseBuffer(reinterpret_cast<const char*>(rest), static_cast<int>(restSize)));
        return 0;
    }
    // The field text must not hold a CR: that would end the sentence before its checksum.
    std::string body = "$LOG" + std::to_string(kReplyNumbers[mode % kReplyNumberCount]) + ",";
    for (std::size_t i = 0; i < restSize; ++i) {
        if (rest[i] != '\r') {
            body += static_cast<char>(rest[i]);
        }
    }
    const bool legacyLayout = parser.m_cmd108.m_bLegacyFormat;
    const std::string line = Framed(body, legacyLayout);
    const int result = parser.ParseBuffer(line.data(), static_cast<int>(line.size()));
    CheckState(parser, result);
    // A legacy date reply whose text ends inside its four raw bytes is no reply the unit sends: the
    // framing after it is taken as date bytes.
    RawFieldTracker raw(legacyLayout);
    for (char c : body) {
        raw.IsData(c);
    }
    const bool rawOpen = raw.IsData('*');  // the framing's "*" would be a date byte
    if (line.size() <= static_cast<std::size_t>(ReplyParser::kMaxSentenceChars) + 2 && !rawOpen) {
        Require(result == ReplyParser::kBufferDone);
    }
    return 0;
}
