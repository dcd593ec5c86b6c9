/*
 * Tests ReplyParser, which scans a byte buffer for "$LOG" reply sentences, checks each one's XOR
 * checksum, and hands a verified sentence to the command object for its number, whose reply event
 * is then set. ParseBuffer returns kBufferDone, kNoData or kBadSentence. On a bad sentence it
 * records in m_nStopPos the index where it stopped, and it examines nothing after that point. The
 * lines are built with ReplyLine and Checksummed, and the tests read the parser's public command
 * members directly. They also cover FindSentenceStart on a ring, and the legacy 108 reply whose
 * raw date bytes may contain CR, LF, "$", "*" or ",".
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "protocol/reply_parser.h"
#include "legacy_dates.h"
#include "reply_text.h"

namespace {

using namespace std::chrono_literals;

// The numbers that have a command object. SignalledCommands asks FindCommand for each of them and
// uses the result without a null check, so each number must map to an object.
constexpr int kCommandNumbers[] = {104, 108, 109, 113, 114, 995, 996, 997, 999};

class ParseBufferTest : public ::testing::Test {
protected:
    // Passes the string's size as the int length that ParseBuffer takes, so embedded CR, LF and
    // NUL bytes are all examined.
    int Parse(const std::string& input) { return m_parser->ParseBuffer(input.data(), static_cast<int>(input.size())); }

    // Returns, in the order of kCommandNumbers, each number whose reply event is set, so one
    // comparison checks every dispatch at once, including any that should not have happened.
    std::vector<int> SignalledCommands()
    {
        std::vector<int> numbers;
        for (int number : kCommandNumbers) {
            if (m_parser->FindCommand(number)->m_hReplyEvent.IsSet()) {
                numbers.push_back(number);
            }
        }
        return numbers;
    }

    // Each test gets a fresh parser, so no event is set when it starts.
    std::unique_ptr<ReplyParser> m_parser = std::make_unique<ReplyParser>();
};

TEST_F(ParseBufferTest, DispatchesOneVerifiedSentence)
{
    // 0x61 is the XOR of "LOG109,1": 4C^4F^47^31^30^39^2C^31 = 61.
    EXPECT_EQ(Parse("$LOG109,1*61\r\n"), ReplyParser::kBufferDone);
    EXPECT_EQ(SignalledCommands(), std::vector<int>{109});
}

TEST_F(ParseBufferTest, BadChecksumStopsAtItsCarriageReturn)
{
    // "$LOG109,1*62" is 12 characters, so its CR sits at index 12, which is the stop position
    // expected below.
    const std::string input = "$LOG109,1*62\r\n" + ReplyLine("$LOG997,1,0,0");
    EXPECT_EQ(Parse(input), ReplyParser::kBadSentence);
    EXPECT_EQ(m_parser->m_nStopPos, 12);
    EXPECT_TRUE(SignalledCommands().empty()) << "nothing after a bad sentence is examined";
}

TEST_F(ParseBufferTest, SentencesBeforeABadOneAreStillDispatched)
{
    const std::string good = ReplyLine("$LOG109,1");
    // The bad sentence starts after 2 stray bytes and the whole good line, and "$LOG997,1,0,0*00"
    // is 16 characters, so the stop lands on that sentence's CR.
    EXPECT_EQ(Parse("xx" + good + "$LOG997,1,0,0*00\r\n"), ReplyParser::kBadSentence);
    EXPECT_EQ(m_parser->m_nStopPos, static_cast<int>(2 + good.size() + 16));
    EXPECT_EQ(SignalledCommands(), std::vector<int>{109});
}

TEST_F(ParseBufferTest, ChecksumDigitsMayBeLowerCase)
{
    // 0x6E is the XOR of "LOG997,1,0,0". Both the upper- and lower-case spellings of the digits
    // must match it.
    EXPECT_EQ(Parse("$LOG997,1,0,0*6E\r\n"), ReplyParser::kBufferDone);
    EXPECT_TRUE(m_parser->m_cmd997.m_hReplyEvent.Wait(0ms));
    EXPECT_EQ(Parse("$LOG997,1,0,0*6e\r\n"), ReplyParser::kBufferDone);
    EXPECT_TRUE(m_parser->m_cmd997.m_hReplyEvent.Wait(0ms));
}

TEST_F(ParseBufferTest, ChecksumThatIsNotTwoHexDigitsFails)
{
    // A non-hex digit and a sentence with no "*XX" at all are both bad, and neither is dispatched.
    EXPECT_EQ(Parse("$LOG109,1*6G\r\n"), ReplyParser::kBadSentence);
    EXPECT_EQ(Parse("$LOG109,1\r\n"), ReplyParser::kBadSentence);
    EXPECT_TRUE(SignalledCommands().empty());
}

TEST_F(ParseBufferTest, DispatchesSeveralSentencesInOrder)
{
    for (const char* separator : {"\r\n", "\r"}) {
        // For "\r" the second character is the string's terminating NUL, which is how the label
        // tells the two separators apart.
        SCOPED_TRACE(separator[1] == '\n' ? "CR LF" : "CR alone");
        auto parser = std::make_unique<ReplyParser>();
        const std::string input = Checksummed("$LOG996,1,5,3") + separator + Checksummed("$LOG109,1") + separator +
            Checksummed("$LOG996,1,6,4") + separator;
        EXPECT_EQ(parser->ParseBuffer(input.data(), static_cast<int>(input.size())), ReplyParser::kBufferDone);
        EXPECT_TRUE(parser->m_cmd109.m_hReplyEvent.IsSet());
        // Both 996 replies are dispatched into the same object, so only the values of the later
        // one remain.
        EXPECT_EQ(parser->m_cmd996.m_nReplyId, 6) << "the later sentence is decoded last";
        EXPECT_EQ(parser->m_cmd996.m_nValue, 4);
    }
}

TEST_F(ParseBufferTest, BadSentenceBeforeAGoodOneDispatchesNeither)
{
    // Parsing stops at 16, the CR of the first sentence, so the good line after it is never
    // reached.
    EXPECT_EQ(Parse("$LOG997,1,0,0*00\r\n" + ReplyLine("$LOG109,1")), ReplyParser::kBadSentence);
    EXPECT_EQ(m_parser->m_nStopPos, 16);
    EXPECT_TRUE(SignalledCommands().empty());
}

TEST_F(ParseBufferTest, SkipsEverythingButReplyMarkers)
{
    // Stray bytes, other "$" sentences, our own requests echoed back, and a half marker.
    const std::string input = "xx$GPRMC,1*00\r\n$PROY109*2C\r\n$LO" + ReplyLine("$LOG109,1") + "tail";
    // None of the non-"$LOG" input stops the parse. The "$LO" fragment is followed by a full
    // marker, and "tail" has no line end.
    EXPECT_EQ(Parse(input), ReplyParser::kBufferDone);
    EXPECT_EQ(SignalledCommands(), std::vector<int>{109});
}

TEST_F(ParseBufferTest, VerifiedSentenceWithoutAnObjectReachesNoCommand)
{
    // Each line carries a correct checksum but names no command object: 123, 1090 and an empty
    // number.
    EXPECT_EQ(Parse(ReplyLine("$LOG123,1") + ReplyLine("$LOG1090,1") + ReplyLine("$LOG,1")), ReplyParser::kBufferDone);
    EXPECT_TRUE(SignalledCommands().empty());
}

TEST_F(ParseBufferTest, CommandNumberIsReadAsADecimalAfterTheMarker)
{
    // The digits after "$LOG" are read as a decimal number, so the leading zero in "0109" still
    // gives 109.
    EXPECT_EQ(Parse(ReplyLine("$LOG0109,1")), ReplyParser::kBufferDone);
    EXPECT_EQ(SignalledCommands(), std::vector<int>{109});
}

TEST_F(ParseBufferTest, PartialSentenceIsDroppedAndNotCompletedLater)
{
    // No CR arrives in the first call. The fragment is discarded, so the second call finds no
    // "$LOG" marker, and the stored length is back to 0.
    EXPECT_EQ(Parse("$LOG109,"), ReplyParser::kBufferDone);
    EXPECT_EQ(Parse("1*61\r\n"), ReplyParser::kBufferDone);
    EXPECT_TRUE(SignalledCommands().empty());
    EXPECT_EQ(m_parser->m_nSentenceLen, 0);
}

TEST_F(ParseBufferTest, NullAndEmptyInput)
{
    // A null buffer with a positive length gives kNoData. An empty buffer and a negative length
    // give kBufferDone without any dispatch.
    EXPECT_EQ(m_parser->ParseBuffer(nullptr, 10), ReplyParser::kNoData);
    EXPECT_EQ(m_parser->ParseBuffer("", 0), ReplyParser::kBufferDone);
    EXPECT_EQ(m_parser->ParseBuffer("$LOG109,1*61\r\n", -3), ReplyParser::kBufferDone);
    EXPECT_TRUE(SignalledCommands().empty());
}

TEST_F(ParseBufferTest, OnlyTheGivenLengthIsExamined)
{
    const std::string input = ReplyLine("$LOG109,1");
    // Length 11 of 14 ends at "$LOG109,1*6". No CR is reached, so the sentence counts as
    // unfinished rather than bad.
    EXPECT_EQ(m_parser->ParseBuffer(input.data(), static_cast<int>(input.size()) - 3), ReplyParser::kBufferDone);
    EXPECT_TRUE(SignalledCommands().empty());
}

TEST_F(ParseBufferTest, OverlongSentenceIsCutAtTheBuffer)
{
    // The 10000 filler bytes overflow the stored copy. It is capped at kMaxSentenceChars with a
    // terminator in the next slot, the cut sentence fails, and the 997 line after it is not
    // dispatched.
    const std::string input = "$LOG109,1," + std::string(10000, 'A') + "*61\r\n" + ReplyLine("$LOG997,1,0,0");
    EXPECT_EQ(Parse(input), ReplyParser::kBadSentence);
    EXPECT_EQ(m_parser->m_nSentenceLen, ReplyParser::kMaxSentenceChars);
    EXPECT_EQ(m_parser->m_szSentence[ReplyParser::kMaxSentenceChars], '\0');
    EXPECT_TRUE(SignalledCommands().empty());
}

TEST_F(ParseBufferTest, LongestStoredSentenceIsStillAccepted)
{
    // The stored sentence is at most 4195 characters: this one fits exactly.
    const std::string head = "$LOG996,1,7,0,";
    // A body of kMaxSentenceChars - 3 characters plus "*XX" makes the stored sentence exactly
    // kMaxSentenceChars long. CR and LF are not part of it.
    const std::string body = head + std::string(ReplyParser::kMaxSentenceChars - head.size() - 3, 'x');
    EXPECT_EQ(Parse(ReplyLine(body)), ReplyParser::kBufferDone);
    EXPECT_EQ(m_parser->m_cmd996.m_nReplyId, 7);
}

struct FindCase {
    const char* name;
    int from;
    int to;
    // 0 searches backward from to down to from, and 1 searches forward. Any other value finds
    // nothing.
    int direction;
    int expected;
};

// CTest lists a case by its name, not by its bytes.
void PrintTo(const FindCase& c, std::ostream* out)
{
    *out << c.name;
}

class FindSentenceStartTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindSentenceStartTest, FindsTheNearestStartInTheRange)
{
    // "$" at 10, 20 and 4999, the last index of the ring.
    std::vector<char> ring(ReplyParser::kSearchLimit, 'x');
    // With "$" at 10, 20 and 4999, a backward search returns the highest match in [from, to] and a
    // forward search the lowest. Both bounds are inclusive.
    ring[10] = ring[20] = ring[4999] = '$';
    auto parser = std::make_unique<ReplyParser>();
    const FindCase& c = GetParam();
    EXPECT_EQ(parser->FindSentenceStart(ring.data(), c.from, c.to, c.direction), c.expected);
}

// The last six cases give kNotFound for a range empty in the search direction, a bound outside
// 0..kSearchLimit-1, or a direction that is neither 0 nor 1.
INSTANTIATE_TEST_SUITE_P(Ranges, FindSentenceStartTest,
                         ::testing::Values(FindCase{"BackwardFindsTheLast", 0, 100, 0, 20},
                                           FindCase{"ForwardFindsTheFirst", 0, 100, 1, 10},
                                           FindCase{"BoundsAreInclusiveBackward", 0, 10, 0, 10},
                                           FindCase{"BoundsAreInclusiveForward", 20, 30, 1, 20},
                                           FindCase{"LastRingIndex", 4000, 4999, 0, 4999},
                                           FindCase{"NoStartInRange", 11, 19, 0, ReplyParser::kNotFound},
                                           FindCase{"EmptyRange", 20, 10, 1, ReplyParser::kNotFound},
                                           FindCase{"ToOutsideTheRing", 0, 5000, 0, ReplyParser::kNotFound},
                                           FindCase{"FromOutsideTheRing", 5000, 10, 1, ReplyParser::kNotFound},
                                           FindCase{"NegativeFrom", -1, 10, 0, ReplyParser::kNotFound},
                                           FindCase{"UnknownDirection", 0, 100, 2, ReplyParser::kNotFound}),
                         [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST(FindSentenceStart, NullBufferIsNotSearched)
{
    auto parser = std::make_unique<ReplyParser>();
    // A null buffer gives kNotFound.
    EXPECT_EQ(parser->FindSentenceStart(nullptr, 0, 10, 1), ReplyParser::kNotFound);
}

// The legacy firmware's database date is four raw bytes: a CR, LF, "$", "*" or "," among them is
// data. The sentence, its checksummed part and its fields end only outside them, and a sentence
// after it in the same buffer is read as usual.
class LegacyDateReplyTest : public ::testing::TestWithParam<LegacyDate> {};

TEST_P(LegacyDateReplyTest, RawDateBytesAreDataWhereverTheyFall)
{
    const LegacyDate& date = GetParam();
    auto parser = std::make_unique<ReplyParser>();
    // With the legacy flag, the 108 date reply's last field is taken as four raw bytes rather than
    // as text.
    parser->m_cmd108.m_bLegacyFormat = true;
    // Issue 77 is the database number. The 109 line after it shows that the parser finds the next
    // sentence even when the date bytes hold CR, LF or "$".
    const std::string input = ReplyLine(LegacyDateReplyBody(date, 77)) + ReplyLine("$LOG109,1");
    EXPECT_EQ(parser->ParseBuffer(input.data(), static_cast<int>(input.size())), ReplyParser::kBufferDone);
    EXPECT_TRUE(parser->m_cmd108.m_hReplyEvent.IsSet());
    EXPECT_TRUE(parser->m_cmd109.m_hReplyEvent.IsSet()) << "the sentence after it was lost";
    EXPECT_EQ(parser->m_cmd108.m_nDbNumber, 77);
    // The year comes back from its two big-endian bytes, and the month and day from one byte each.
    EXPECT_EQ(parser->m_cmd108.m_nDbYear, date.year);
    EXPECT_EQ(parser->m_cmd108.m_nDbMonth, date.month);
    EXPECT_EQ(parser->m_cmd108.m_nDbDay, date.day);
}

TEST_P(LegacyDateReplyTest, ABadChecksumIsStillFound)
{
    auto parser = std::make_unique<ReplyParser>();
    parser->m_cmd108.m_bLegacyFormat = true;
    std::string line = ReplyLine(LegacyDateReplyBody(GetParam(), 5));
    // size()-3 is the second checksum digit, just before CR LF. Swapping '0' and '1', or writing
    // '0' over any other digit, always changes it.
    line[line.size() - 3] = line[line.size() - 3] == '0' ? '1' : '0';
    EXPECT_EQ(parser->ParseBuffer(line.data(), static_cast<int>(line.size())), ReplyParser::kBadSentence);
    // The stop is the real CR at size()-2, not a CR byte inside the date.
    EXPECT_EQ(parser->m_nStopPos, static_cast<int>(line.size()) - 2);
    EXPECT_FALSE(parser->m_cmd108.m_hReplyEvent.IsSet());
}

INSTANTIATE_TEST_SUITE_P(Dates, LegacyDateReplyTest, ::testing::ValuesIn(kLegacyDates),
                         [](const ::testing::TestParamInfo<LegacyDate>& info) {
                             // gtest parameter names may contain only letters, digits and
                             // underscores, so each '-' becomes '_'.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// Only the legacy layout has raw fields: a newer unit's date stays eight hexadecimal digits, and
// another reply that happens to look alike is not touched.
TEST(LegacyDateReply, OtherRepliesKeepTheirTextFields)
{
    auto parser = std::make_unique<ReplyParser>();
    parser->m_cmd108.m_bLegacyFormat = true;
    // With the legacy flag on, a 108 reply with 1 in the type field keeps its version as text, and
    // a 995 reply is read as usual.
    const std::string others = ReplyLine("$LOG108,1,1,1.0.0.3") + ReplyLine("$LOG995,1,4,7");
    EXPECT_EQ(parser->ParseBuffer(others.data(), static_cast<int>(others.size())), ReplyParser::kBufferDone);
    EXPECT_STREQ(parser->m_cmd108.m_szFirmwareVersion, "1.0.0.3");

    parser->m_cmd108.m_bLegacyFormat = false;
    // "07E80A0D" gives 0x07E8 = 2024, 0x0A = 10 and 0x0D = 13.
    const std::string hex = ReplyLine("$LOG108,1,4,9,07E80A0D");
    EXPECT_EQ(parser->ParseBuffer(hex.data(), static_cast<int>(hex.size())), ReplyParser::kBufferDone);
    EXPECT_EQ(parser->m_cmd108.m_nDbYear, 2024);
    EXPECT_EQ(parser->m_cmd108.m_nDbMonth, 10);
    EXPECT_EQ(parser->m_cmd108.m_nDbDay, 13);
}

}  // namespace
