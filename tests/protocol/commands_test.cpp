/*
 * Checks the command objects inside ReplyParser from both sides: the request text each builds with
 * BuildRequest, compared byte for byte with checksum and CR LF, and how the parser handles reply
 * lines fed through ParseBuffer. A reply counts as accepted when the command's reply event is set,
 * which the tests read with a zero wait; each reply case also checks what the command stored,
 * accepted or not. Prepare functions set the request-side members a sender would set before
 * waiting, because the parser compares replies against them. Both tables run as
 * value-parameterized suites named by each case's name.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "protocol/reply_parser.h"
#include "reply_text.h"

namespace {

using namespace std::chrono_literals;

// Takes exactly m_nRequestLen bytes from the buffer, so embedded NUL bytes of raw data stay in the
// text.
std::string RequestText(const CVekCmd& cmd)
{
    return std::string(reinterpret_cast<const char*>(cmd.m_Request), static_cast<std::size_t>(cmd.m_nRequestLen));
}

// ---------------------------------------------------------------------------------------------
// Requests

struct RequestCase {
    const char* name;
    // Sets up a command in the parser and returns it to be built.
    std::function<CVekCmd&(ReplyParser&)> prepare;
    std::string expected;  // without CR LF
};

// CTest lists a case by its name, not by its bytes.
void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, BuildsTheFramedRequest)
{
    auto parser = std::make_unique<ReplyParser>();
    CVekCmd& cmd = GetParam().prepare(*parser);
    cmd.BuildRequest();
    EXPECT_EQ(RequestText(cmd), GetParam().expected + "\r\n");
}

// Sets the transfer fields and puts one '0' byte at the start of the data, which start and end
// requests carry when their length is 1, e.g. "$PROY999,0,65280,1,0,0".
Cmd999& Transfer(ReplyParser& p, int type, int fileId, int length, int count)
{
    Cmd999& cmd = p.m_cmd999;
    cmd.m_nType = type;
    cmd.m_nFileId = fileId;
    cmd.m_nLength = length;
    cmd.m_nCount = count;
    cmd.m_Data[0] = '0';
    return cmd;
}

// A 32-byte payload and its upper-case hex text of 64 characters, which the text form of Cmd104
// sends after the count 64.
const std::uint8_t kPayload[32] = {'V', 'K', '5', 0, 0, 0, 0, 0, 0, 0,    0,    0, 0,    0,    0,    0,
                                   0,   0,   0,   0, 1, 3, 6, 0, 2, 0x85, 0x10, 1, 0x00, 0x3C, 0x00, 0xFA};
const char kPayloadHex[] = "564B3500000000000000000000000000000000000103060002851001003C00FA";

// Ids are sent in decimal, 0xFF00 as 65280; start and end requests carry length, count and the raw
// data, while header requests stop after the count. Cmd108 keeps a trailing comma after its item,
// and Cmd996 sends only the value, leaving the expected id for checking the reply.
INSTANTIATE_TEST_SUITE_P(
    Commands, RequestTest,
    ::testing::Values(
        RequestCase{"Cmd109", [](ReplyParser& p) -> CVekCmd& { return p.m_cmd109; }, "$PROY109*2C"},
        RequestCase{"Cmd997", [](ReplyParser& p) -> CVekCmd& { return p.m_cmd997; }, "$PROY997*23"},
        RequestCase{"Cmd113State",
                    [](ReplyParser& p) -> CVekCmd& {
                        p.m_cmd113.m_nArgument = 0;
                        return p.m_cmd113;
                    },
                    "$PROY113,0*3B"},
        RequestCase{"Cmd108EndsWithAComma",
                    [](ReplyParser& p) -> CVekCmd& {
                        p.m_cmd108.m_nSubCommand = 1;
                        return p.m_cmd108;
                    },
                    "$PROY108,1,*1C"},
        RequestCase{"Cmd995",
                    [](ReplyParser& p) -> CVekCmd& {
                        p.m_cmd995.m_nIndex = 1;
                        return p.m_cmd995;
                    },
                    "$PROY995,1*3C"},
        RequestCase{"Cmd996SendsTheValueNotTheId",
                    [](ReplyParser& p) -> CVekCmd& {
                        p.m_cmd996.m_nExpectedId = 0xFF02;
                        p.m_cmd996.m_nValue = 44;
                        return p.m_cmd996;
                    },
                    "$PROY996,44*0E"},
        RequestCase{"Cmd999Start", [](ReplyParser& p) -> CVekCmd& { return Transfer(p, 0, 0xFF00, 1, 0); },
                    "$PROY999,0,65280,1,0,0*39"},
        RequestCase{"Cmd999Header137", [](ReplyParser& p) -> CVekCmd& { return Transfer(p, 1, 0xFF00, 8192, 137); },
                    "$PROY999,1,65280,8192,137*12"},
        RequestCase{"Cmd999HeaderTail", [](ReplyParser& p) -> CVekCmd& { return Transfer(p, 1, 0xFF00, 4096, 1); },
                    "$PROY999,1,65280,4096,1*1F"},
        RequestCase{"Cmd999Header100", [](ReplyParser& p) -> CVekCmd& { return Transfer(p, 1, 0xFF00, 11264, 100); },
                    "$PROY999,1,65280,11264,100*24"},
        RequestCase{"Cmd999End", [](ReplyParser& p) -> CVekCmd& { return Transfer(p, 2, 0xFF00, 1, 0); },
                    "$PROY999,2,65280,1,0,0*3B"},
        RequestCase{"Cmd113NegativeArgument",
                    [](ReplyParser& p) -> CVekCmd& {
                        // A negative argument keeps its minus sign.
                        p.m_cmd113.m_nArgument = -1;
                        return p.m_cmd113;
                    },
                    Checksummed("$PROY113,-1")},
        RequestCase{"Cmd104Text",
                    [](ReplyParser& p) -> CVekCmd& {
                        // The text form sends the count of hex characters, 64, then the hex text.
                        p.m_cmd104.SetPayload(kPayload);
                        return p.m_cmd104;
                    },
                    Checksummed(std::string("$PROY104,64,") + kPayloadHex)},
        RequestCase{"Cmd104Raw",
                    [](ReplyParser& p) -> CVekCmd& {
                        p.m_cmd104.SetPayload(kPayload);
                        // The legacy form sends 32 and the raw bytes, zeros included.
                        p.m_cmd104.m_bLegacyFormat = true;
                        return p.m_cmd104;
                    },
                    Checksummed("$PROY104,32," + std::string(reinterpret_cast<const char*>(kPayload), 32))}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST(Cmd104Payload, HexTextIsTheWholePayloadInUpperCase)
{
    auto parser = std::make_unique<ReplyParser>();
    // Setting the payload fills both the raw copy and its hex text.
    parser->m_cmd104.SetPayload(kPayload);
    EXPECT_STREQ(parser->m_cmd104.m_szPayloadHex, kPayloadHex);
    EXPECT_EQ(0, std::memcmp(parser->m_cmd104.m_Payload, kPayload, sizeof(kPayload)));
}

TEST(Cmd999Request, StartCarriesItsRawDataUnderTheChecksum)
{
    auto parser = std::make_unique<ReplyParser>();
    Cmd999& cmd = Transfer(*parser, 0, 0x1A, 4, 0);
    // The raw bytes, an asterisk, CR, NUL and 0xFF among them, follow the last comma unescaped and
    // are covered by the checksum.
    const std::uint8_t data[4] = {'*', '\r', 0x00, 0xFF};
    std::memcpy(cmd.m_Data, data, sizeof(data));
    cmd.BuildRequest();
    EXPECT_EQ(RequestText(cmd),
              Checksummed("$PROY999,0,26,4,0," + std::string(reinterpret_cast<const char*>(data), 4)) + "\r\n");
}

TEST(Cmd999Request, LargestDataFits)
{
    auto parser = std::make_unique<ReplyParser>();
    // The full kDataSize of data, 16384, fits: the prefix, the data, then five bytes for the
    // asterisk, two checksum digits and CR LF.
    Cmd999& cmd = Transfer(*parser, 2, 0xFF02, Cmd999::kDataSize, 0);
    cmd.BuildRequest();
    EXPECT_EQ(cmd.m_nRequestLen,
              static_cast<int>(std::string("$PROY999,2,65282,16384,0,").size()) + Cmd999::kDataSize + 5);
}

TEST(Cmd999Request, LengthOutsideTheDataBuildsNoRequest)
{
    // A length above kDataSize, a negative one, or one far beyond leaves the request length 0
    // instead of building anything.
    for (int length : {Cmd999::kDataSize + 1, -1, 1 << 30}) {
        SCOPED_TRACE(length);
        auto parser = std::make_unique<ReplyParser>();
        Cmd999& cmd = Transfer(*parser, 0, 0xFF00, length, 0);
        cmd.BuildRequest();
        EXPECT_EQ(cmd.m_nRequestLen, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Replies: fed as whole lines through the parser, as the reader thread does.

struct ReplyCase {
    const char* name;
    std::string body;  // sentence without checksum
    std::function<void(ReplyParser&)> prepare;  // request members a sender set
    std::function<CVekCmd&(ReplyParser&)> target;
    // Whether the reply event is set after the line.
    bool accepted;
    std::function<void(const ReplyParser&)> check;  // decoded values, accepted or not
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

void Nothing(ReplyParser&) {}
void NoCheck(const ReplyParser&) {}

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, AcceptsAndStoresAsTheUnitsRulesSay)
{
    const ReplyCase& c = GetParam();
    auto parser = std::make_unique<ReplyParser>();
    c.prepare(*parser);
    const std::string line = ReplyLine(c.body);
    // A whole line must leave the parser in its done state; the zero wait then only reports
    // whether the event was set, without blocking.
    ASSERT_EQ(parser->ParseBuffer(line.data(), static_cast<int>(line.size())), ReplyParser::kBufferDone);
    EXPECT_EQ(c.target(*parser).m_hReplyEvent.Wait(0ms), c.accepted);
    c.check(*parser);
}

// Accessors that pick the command a reply case inspects.
CVekCmd& T104(ReplyParser& p)
{
    return p.m_cmd104;
}
CVekCmd& T108(ReplyParser& p)
{
    return p.m_cmd108;
}
CVekCmd& T109(ReplyParser& p)
{
    return p.m_cmd109;
}
CVekCmd& T113(ReplyParser& p)
{
    return p.m_cmd113;
}
CVekCmd& T114(ReplyParser& p)
{
    return p.m_cmd114;
}
CVekCmd& T995(ReplyParser& p)
{
    return p.m_cmd995;
}
CVekCmd& T996(ReplyParser& p)
{
    return p.m_cmd996;
}
CVekCmd& T997(ReplyParser& p)
{
    return p.m_cmd997;
}
CVekCmd& T999(ReplyParser& p)
{
    return p.m_cmd999;
}

// Mark the command as sent in its legacy form.
void Legacy108(ReplyParser& p)
{
    p.m_cmd108.m_bLegacyFormat = true;
}
void Legacy104(ReplyParser& p)
{
    p.m_cmd104.m_bLegacyFormat = true;
}

// State 9 marks the stored value, so a reply that leaves the state alone shows as 9.
void LinkQuery(ReplyParser& p)
{
    p.m_cmd113.m_nArgument = 0;
    p.m_cmd113.m_nLinkState = 9;
}
// Argument 1 asks to link rather than query; such a reply is accepted without touching the state.
void LinkRequest(ReplyParser& p)
{
    p.m_cmd113.m_nArgument = 1;
    p.m_cmd113.m_nLinkState = 9;
}
void AskIndex1(ReplyParser& p)
{
    p.m_cmd995.m_nIndex = 1;
}
// The reply must name file FF00 to be accepted; 44 is the value that was sent.
void DeleteFF00(ReplyParser& p)
{
    p.m_cmd996.m_nExpectedId = 0xFF00;
    p.m_cmd996.m_nValue = 44;
}
// A header frame whose raw data has gone out, 4096 bytes done and marked for resending, so each
// reply's effect on the result, the flag and the progress can be seen.
void FrameOutstanding(ReplyParser& p)
{
    Cmd999& cmd = p.m_cmd999;
    cmd.m_nType = Cmd999::kTypeHeader;
    cmd.m_nFileId = 0xFF00;
    cmd.m_nLength = 8192;
    cmd.m_bRawSent = true;
    cmd.m_nProgress = 4096;
    cmd.m_bResend = true;
}
// A header sent but its raw data not yet, so the reply is read as the header's echo.
void HeaderSent(ReplyParser& p)
{
    Cmd999& cmd = p.m_cmd999;
    cmd.m_nType = Cmd999::kTypeHeader;
    cmd.m_nFileId = 0xFF00;
    cmd.m_nLength = 8192;
}
void StartSent(ReplyParser& p)
{
    Cmd999& cmd = p.m_cmd999;
    cmd.m_nType = Cmd999::kTypeStart;
    cmd.m_nFileId = 0xFF00;
    cmd.m_nLength = 1;
}
// The reply's echo field must be 7 for the values to be decoded.
void QueryEcho7(ReplyParser& p)
{
    p.m_cmd114.m_nArgument = 7;
}

// Checks every parameter field in this order, and that the device id is empty.
void ExpectParams(const CDeviceParams& p, int critical, int road, int hour, int minute, int function, int compensation,
                  int utc, int amMode, int amLimit, int cameraLimit)
{
    EXPECT_EQ(p.m_bCriticalAlert, critical);
    EXPECT_EQ(p.m_nRoadAlert, road);
    EXPECT_EQ(p.m_nAlarmHour, hour);
    EXPECT_EQ(p.m_nAlarmMinute, minute);
    EXPECT_EQ(p.m_nFunctionType, function);
    EXPECT_EQ(p.m_nSpeedCompensation, compensation);
    EXPECT_EQ(p.m_nUtcOffset, utc);
    EXPECT_EQ(p.m_nAmMode, amMode);
    EXPECT_EQ(p.m_nAmSpeedLimit, amLimit);
    EXPECT_EQ(p.m_nCameraSpeedLimit, cameraLimit);
    EXPECT_STREQ(p.m_szDeviceId, "");
}

// The date as four raw bytes instead of hex text, as the legacy form sends it.
const std::string kLegacyDate = "$LOG108,1,4,12," + std::string("\x07\xE7\x0C\x01", 4);

// Acceptance rules the cases pin down: Cmd109 needs result 1 and its field; Cmd104 only a count of
// 32, in either form; Cmd997 both results 0; Cmd996 the expected id and status 0, though id and
// status are stored either way.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReplyTest,
    ::testing::Values(
        ReplyCase{"Cmd109Done", "$LOG109,1", Nothing, T109, true, NoCheck},
        ReplyCase{"Cmd109Failed", "$LOG109,0", Nothing, T109, false, NoCheck},
        ReplyCase{"Cmd109WithoutFields", "$LOG109", Nothing, T109, false, NoCheck},

        ReplyCase{"Cmd104Took32", "$LOG104,1,32", Nothing, T104, true, NoCheck},
        ReplyCase{"Cmd104Took64", "$LOG104,1,64", Nothing, T104, false, NoCheck},
        ReplyCase{"Cmd104LegacyTook64", "$LOG104,1,64", Legacy104, T104, false, NoCheck},
        ReplyCase{"Cmd104LegacyTook32", "$LOG104,1,32", Legacy104, T104, true, NoCheck},

        ReplyCase{"Cmd113StateStored", "$LOG113,1,5", LinkQuery, T113, true,
                  [](const ReplyParser& p) { EXPECT_EQ(p.m_cmd113.m_nLinkState, 5); }},
        ReplyCase{"Cmd113LinkRequestKeepsTheState", "$LOG113,1,0", LinkRequest, T113, true,
                  [](const ReplyParser& p) { EXPECT_EQ(p.m_cmd113.m_nLinkState, 9); }},
        ReplyCase{"Cmd113RefusedStoresNothing", "$LOG113,0,5", LinkQuery, T113, false,
                  [](const ReplyParser& p) { EXPECT_EQ(p.m_cmd113.m_nLinkState, 9); }},

        ReplyCase{"Cmd995Entry", "$LOG995,1,1,65280,44", AskIndex1, T995, true,
                  [](const ReplyParser& p) {
                      // The index matches the request's, so id and value are stored.
                      EXPECT_EQ(p.m_cmd995.m_nFileId, 0xFF00);
                      EXPECT_EQ(p.m_cmd995.m_nFileValue, 44);
                  }},
        ReplyCase{"Cmd995OtherIndexStoresNothing", "$LOG995,1,2,65280,44", AskIndex1, T995, false,
                  [](const ReplyParser& p) {
                      // A reply for another index is not accepted and leaves the initial id -1 and
                      // value 0.
                      EXPECT_EQ(p.m_cmd995.m_nFileId, -1);
                      EXPECT_EQ(p.m_cmd995.m_nFileValue, 0);
                  }},
        ReplyCase{"Cmd995Refused", "$LOG995,0,1,65280,44", AskIndex1, T995, false,
                  [](const ReplyParser& p) { EXPECT_EQ(p.m_cmd995.m_nFileId, -1); }},

        ReplyCase{"Cmd996Deleted", "$LOG996,1,65280,0", DeleteFF00, T996, true,
                  [](const ReplyParser& p) {
                      EXPECT_EQ(p.m_cmd996.m_nReplyId, 0xFF00);
                      EXPECT_EQ(p.m_cmd996.m_nValue, 0);
                  }},
        ReplyCase{"Cmd996OtherIdStillStored", "$LOG996,1,65281,0", DeleteFF00, T996, false,
                  [](const ReplyParser& p) {
                      // 65281 is stored although only 65280 would be accepted.
                      EXPECT_EQ(p.m_cmd996.m_nReplyId, 0xFF01);
                      EXPECT_EQ(p.m_cmd996.m_nValue, 0);
                  }},
        ReplyCase{"Cmd996NonZeroStatusStillStored", "$LOG996,1,65280,3", DeleteFF00, T996, false,
                  [](const ReplyParser& p) {
                      // The next case shows fields read to nine characters: "0000000065280" is cut
                      // to "000000006", which is 6.
                      EXPECT_EQ(p.m_cmd996.m_nReplyId, 0xFF00);
                      EXPECT_EQ(p.m_cmd996.m_nValue, 3);
                  }},
        ReplyCase{"Cmd996FieldCutAtNineCharacters", "$LOG996,1,0000000065280,0", DeleteFF00, T996, false,
                  [](const ReplyParser& p) { EXPECT_EQ(p.m_cmd996.m_nReplyId, 6); }},

        ReplyCase{"Cmd997Formatted", "$LOG997,1,0,0", Nothing, T997, true, NoCheck},
        ReplyCase{"Cmd997SecondResultNotZero", "$LOG997,1,0,1", Nothing, T997, false,
                  [](const ReplyParser& p) {
                      // Both result fields are stored even when the second, not zero, keeps the
                      // reply from being accepted.
                      EXPECT_EQ(p.m_cmd997.m_nResult1, 0);
                      EXPECT_EQ(p.m_cmd997.m_nResult2, 1);
                  }},

        ReplyCase{"Cmd999FrameTaken", "$LOG999,1,8192", FrameOutstanding, T999, true,
                  [](const ReplyParser& p) {
                      // Result 1 takes the frame: the resend flag clears and progress moves to the
                      // reported 8192.
                      EXPECT_EQ(p.m_cmd999.m_nResult, 1);
                      EXPECT_FALSE(p.m_cmd999.m_bResend);
                      EXPECT_EQ(p.m_cmd999.m_nProgress, 8192);
                  }},
        ReplyCase{"Cmd999FrameToBeResent", "$LOG999,2", FrameOutstanding, T999, true,
                  [](const ReplyParser& p) {
                      // Result 2 ends the wait but keeps the resend flag and the old progress.
                      EXPECT_EQ(p.m_cmd999.m_nResult, 2);
                      EXPECT_TRUE(p.m_cmd999.m_bResend);
                      EXPECT_EQ(p.m_cmd999.m_nProgress, 4096);
                  }},
        ReplyCase{"Cmd999FrameOtherStatusChangesNothingButEndsTheWait", "$LOG999,3,100", FrameOutstanding, T999,
                  true,
                  [](const ReplyParser& p) {
                      // Any other status also ends the wait, storing only the result.
                      EXPECT_EQ(p.m_cmd999.m_nResult, 3);
                      EXPECT_TRUE(p.m_cmd999.m_bResend);
                      EXPECT_EQ(p.m_cmd999.m_nProgress, 4096);
                  }},
        ReplyCase{"Cmd999HeaderEchoed", "$LOG999,1,65280,8192,1", HeaderSent, T999, true,
                  [](const ReplyParser& p) { EXPECT_EQ(p.m_cmd999.m_nEchoLength, 8192); }},
        ReplyCase{"Cmd999HeaderOtherSize", "$LOG999,1,65280,4096,1", HeaderSent, T999, false,
                  [](const ReplyParser& p) { EXPECT_EQ(p.m_cmd999.m_nEchoLength, 4096); }},
        ReplyCase{"Cmd999HeaderNotAcknowledged", "$LOG999,1,65280,8192,0", HeaderSent, T999, false, NoCheck},
        ReplyCase{"Cmd999HeaderOtherFile", "$LOG999,1,65281,8192,1", HeaderSent, T999, false, NoCheck},
        ReplyCase{"Cmd999StartIgnoresSizeAndStatus", "$LOG999,1,65280,0,0", StartSent, T999, true, NoCheck},
        ReplyCase{"Cmd999StartRefused", "$LOG999,0,65280", StartSent, T999, false,
                  [](const ReplyParser& p) { EXPECT_EQ(p.m_cmd999.m_nResult, 0); }},
        ReplyCase{"Cmd999FileIdAbove16Bits",
                  "$LOG999,1,65536",
                  [](ReplyParser& p) {
                      // 65536 does not fit in 16 bits, so even a matching id is not accepted.
                      StartSent(p);
                      p.m_cmd999.m_nFileId = 65536;
                  },
                  T999, false, NoCheck},

        ReplyCase{"Cmd114Values", "$LOG114,1,7,1.0,0.5,-1,0,12,-3,42,1F,5678,1234,1,2,-3", QueryEcho7, T114, true,
                  [](const ReplyParser& p) {
                      // Reals in the reply are radians stored as degrees, 1.0 becoming 57.29578;
                      // "1F" is read as hex; the hex words 5678 and 1234 make the dword with the
                      // first as its low half.
                      const Cmd114& c = p.m_cmd114;
                      EXPECT_EQ(c.m_nEcho, 7);
                      EXPECT_FLOAT_EQ(c.m_fAngles[0], 57.29578F);
                      EXPECT_FLOAT_EQ(c.m_fAngles[1], 28.64789F);
                      EXPECT_FLOAT_EQ(c.m_fAngles[2], -57.29578F);
                      EXPECT_FLOAT_EQ(c.m_fAngles[3], 0.0F);
                      EXPECT_EQ(c.m_nWords[0], 12);
                      EXPECT_EQ(c.m_nWords[1], -3);
                      EXPECT_FLOAT_EQ(c.m_fValue, 42.0F);
                      EXPECT_EQ(c.m_nHexWord, 0x1F);
                      EXPECT_EQ(c.m_nDword, 0x12345678U);
                      EXPECT_EQ(c.m_nTailWords[0], 1);
                      EXPECT_EQ(c.m_nTailWords[1], 2);
                      EXPECT_EQ(c.m_nTailWords[2], -3);
                  }},
        ReplyCase{"Cmd114OtherEchoDecodesNothing", "$LOG114,1,8,1.0,0.5", QueryEcho7, T114, false,
                  [](const ReplyParser& p) {
                      // With a different echo the reply is refused and the angles stay 0; the next
                      // case clamps a real too large for a float to its largest value.
                      EXPECT_EQ(p.m_cmd114.m_nEcho, 8);
                      EXPECT_FLOAT_EQ(p.m_cmd114.m_fAngles[0], 0.0F);
                  }},
        ReplyCase{"Cmd114HugeRealStaysFinite", "$LOG114,1,0,1e300", Nothing, T114, true,
                  [](const ReplyParser& p) { EXPECT_FLOAT_EQ(p.m_cmd114.m_fAngles[0], std::numeric_limits<float>::max()); }},

        ReplyCase{"Cmd108SecondFirmware", "$LOG108,1,0,C8051-2.1", Nothing, T108, true,
                  [](const ReplyParser& p) { EXPECT_STREQ(p.m_cmd108.m_szFirmwareVersion, "C8051-2.1"); }},
        ReplyCase{"Cmd108MainFirmware", "$LOG108,1,1,1.0.0.3", Nothing, T108, true,
                  [](const ReplyParser& p) { EXPECT_STREQ(p.m_cmd108.m_szFirmwareVersion, "1.0.0.3"); }},
        ReplyCase{"Cmd108DeviceId", "$LOG108,1,2,VK5-00123456", Nothing, T108, true,
                  [](const ReplyParser& p) {
                      // Item 2 fills only the device id; text fields are cut to 19 characters, as
                      // the next case shows.
                      EXPECT_STREQ(p.m_cmd108.m_szDeviceId, "VK5-00123456");
                      EXPECT_STREQ(p.m_cmd108.m_szFirmwareVersion, "");
                  }},
        ReplyCase{"Cmd108TextCutAtNineteen", "$LOG108,1,2,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", Nothing, T108, true,
                  [](const ReplyParser& p) { EXPECT_STREQ(p.m_cmd108.m_szDeviceId, "ABCDEFGHIJKLMNOPQRS"); }},
        ReplyCase{"Cmd108FieldsUpToFortyNineCharacters", "$LOG108,1,00000000000000000000007,WT", Nothing, T108, true,
                  [](const ReplyParser& p) { EXPECT_STREQ(p.m_cmd108.m_szRegion, "TW"); }},
        ReplyCase{"Cmd108RegionReversed", "$LOG108,1,7,WT", Nothing, T108, true,
                  [](const ReplyParser& p) { EXPECT_STREQ(p.m_cmd108.m_szRegion, "TW"); }},
        ReplyCase{"Cmd108DecodesByTheItemInTheReply", "$LOG108,1,7,WT",
                  [](ReplyParser& p) { p.m_cmd108.m_nSubCommand = 1; }, T108, true,
                  [](const ReplyParser& p) {
                      // The item in the reply decides what is decoded, not the item asked for; the
                      // region text comes reversed, WT stored as TW.
                      EXPECT_STREQ(p.m_cmd108.m_szRegion, "TW");
                      EXPECT_STREQ(p.m_cmd108.m_szFirmwareVersion, "");
                  }},
        ReplyCase{"Cmd108DatabaseVersion", "$LOG108,1,4,12,07E70C01", Nothing, T108, true,
                  [](const ReplyParser& p) {
                      // Date in hex: 07E7 is 2023, then 0C and 01 as month and day.
                      EXPECT_EQ(p.m_cmd108.m_nDbNumber, 12);
                      EXPECT_EQ(p.m_cmd108.m_nDbYear, 2023);
                      EXPECT_EQ(p.m_cmd108.m_nDbMonth, 12);
                      EXPECT_EQ(p.m_cmd108.m_nDbDay, 1);
                  }},
        ReplyCase{"Cmd108DatabaseVersionLegacyRawDate", kLegacyDate, Legacy108, T108, true,
                  [](const ReplyParser& p) {
                      // The legacy raw date bytes give the same fields.
                      EXPECT_EQ(p.m_cmd108.m_nDbNumber, 12);
                      EXPECT_EQ(p.m_cmd108.m_nDbYear, 2023);
                      EXPECT_EQ(p.m_cmd108.m_nDbMonth, 12);
                      EXPECT_EQ(p.m_cmd108.m_nDbDay, 1);
                  }},
        ReplyCase{"Cmd108DatabaseVersionShortDate", "$LOG108,1,4,3,07E7", Nothing, T108, true,
                  [](const ReplyParser& p) {
                      // With only four hex digits the month and day stay 0.
                      EXPECT_EQ(p.m_cmd108.m_nDbYear, 2023);
                      EXPECT_EQ(p.m_cmd108.m_nDbMonth, 0);
                      EXPECT_EQ(p.m_cmd108.m_nDbDay, 0);
                  }},
        ReplyCase{"Cmd108ParamsNormal", "$LOG108,1,3,1,5,30,75,2,-5,10,3,150,40,12", Nothing, T108, true,
                  [](const ReplyParser& p) {
                      // Out-of-range fields fall back to defaults: road 5 to 2, hour 30 to 6,
                      // minute 75 to 0, AM mode 3 to 1, AM limit 150 to 30, camera limit 40 to 50;
                      // compensation -5 becomes 0x85, the sign in the top bit, and the UTC field
                      // is read as hex, 10 as 0x10.
                      ExpectParams(p.m_cmd108.m_Params, 1, 2, 6, 0, 2, 0x85, 0x10, 1, 30, 50);
                      EXPECT_EQ(p.m_cmd108.m_nPoiCount, 12);
                  }},
        ReplyCase{"Cmd108ParamsWithTooManyPoisStillStored", "$LOG108,1,3,1,5,30,75,2,-5,10,3,150,40,100", Nothing,
                  T108, false,
                  [](const ReplyParser& p) {
                      // A POI count of 100 makes the reply not accepted, yet the parameters and
                      // the count are stored; 99 is accepted below.
                      ExpectParams(p.m_cmd108.m_Params, 1, 2, 6, 0, 2, 0x85, 0x10, 1, 30, 50);
                      EXPECT_EQ(p.m_cmd108.m_nPoiCount, 100);
                  }},
        ReplyCase{"Cmd108ParamsLegacy", "$LOG108,1,3,0,2,-5,10,1,60,100,3", Legacy108, T108, true,
                  [](const ReplyParser& p) {
                      // The legacy reply has no road, hour or minute; these come out as 3, 6 and
                      // 0. In the cases below, road 3, hour 23, minute 59, AM mode 2, AM limit 120
                      // and camera limit 250 are kept, while 29 and 49 are replaced; function 300
                      // keeps its low eight bits, 44; and the checks look at the low eight bits of
                      // road, hour and minute and the low sixteen of the limits, so 257 passes as
                      // 1 and 65596 as 60.
                      ExpectParams(p.m_cmd108.m_Params, 0, 3, 6, 0, 2, 0x85, 0x10, 1, 60, 100);
                      EXPECT_EQ(p.m_cmd108.m_nPoiCount, 3);
                  }},
        ReplyCase{"Cmd108ParamsUpperLimitsKept", "$LOG108,1,3,256,3,23,59,0,127,FF,2,120,250,99", Nothing, T108,
                  true,
                  [](const ReplyParser& p) { ExpectParams(p.m_cmd108.m_Params, 0, 3, 23, 59, 0, 0x7F, 0xFF, 2, 120, 250); }},
        ReplyCase{"Cmd108ParamsBeyondLimitsReplaced", "$LOG108,1,3,0,4,24,60,300,-128,1FF,0,29,49,0", Nothing, T108,
                  true,
                  [](const ReplyParser& p) { ExpectParams(p.m_cmd108.m_Params, 0, 2, 6, 0, 44, 0x80, 0xFF, 1, 30, 50); }},
        ReplyCase{"Cmd108ParamsChecksUseTheLowBits", "$LOG108,1,3,1,257,279,315,1,1,0,1,65596,65786,0", Nothing,
                  T108, true,
                  [](const ReplyParser& p) { ExpectParams(p.m_cmd108.m_Params, 1, 1, 23, 59, 1, 0x01, 0x00, 1, 60, 250); }},
        ReplyCase{"Cmd108UnknownItemStoresNothing", "$LOG108,1,5,WT", Nothing, T108, false,
                  [](const ReplyParser& p) {
                      // Items 5 and 6, and a refused reply, are not accepted and leave the fields
                      // empty or 0.
                      EXPECT_STREQ(p.m_cmd108.m_szRegion, "");
                      EXPECT_STREQ(p.m_cmd108.m_szFirmwareVersion, "");
                  }},
        ReplyCase{"Cmd108ItemSixStoresNothing", "$LOG108,1,6,1,5,30,75,2,-5,10,3,150,40,12", Nothing, T108, false,
                  [](const ReplyParser& p) {
                      EXPECT_EQ(p.m_cmd108.m_nPoiCount, 0);
                      EXPECT_EQ(p.m_cmd108.m_Params.m_nAmMode, 0);
                  }},
        ReplyCase{"Cmd108RefusedStoresNothing", "$LOG108,0,7,WT", Nothing, T108, false,
                  [](const ReplyParser& p) { EXPECT_STREQ(p.m_cmd108.m_szRegion, ""); }}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// A legacy parameter reply after a normal one keeps nothing of the first: road 2, hour 7 and
// minute 30 become the legacy 3, 6 and 0, and the device id set to "OLD" in between is empty
// again.
TEST(Cmd108Reply, ParameterReplyStartsFromTheDefaultsNotTheLastRecord)
{
    auto parser = std::make_unique<ReplyParser>();
    const std::string first = ReplyLine("$LOG108,1,3,1,2,7,30,2,-5,10,2,100,200,1");
    parser->ParseBuffer(first.data(), static_cast<int>(first.size()));
    std::strcpy(parser->m_cmd108.m_Params.m_szDeviceId, "OLD");
    parser->m_cmd108.m_bLegacyFormat = true;
    const std::string legacy = ReplyLine("$LOG108,1,3,0,2,-5,10,1,60,100,3");
    parser->ParseBuffer(legacy.data(), static_cast<int>(legacy.size()));
    ExpectParams(parser->m_cmd108.m_Params, 0, 3, 6, 0, 2, 0x85, 0x10, 1, 60, 100);
}

}  // namespace
