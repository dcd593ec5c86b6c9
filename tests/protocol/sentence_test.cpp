/*
 * Tests the sentence helpers. It covers framing an outgoing "$PROY" request with its XOR checksum
 * and CR LF, building a request field by field within a fixed capacity, and splitting a reply into
 * comma fields that end at the "*" marker. It also covers reading decimal, hexadecimal and real
 * numbers from field text, copying text into fixed-size slots, and the defaults and copying of
 * CDeviceParams. Each number reader is checked on empty, junk and out-of-range text, where it
 * returns 0 or clamps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "protocol/checksum.h"
#include "protocol/device_params.h"
#include "protocol/sentence.h"

namespace {

TEST(FrameRequest, AppendsUpperCaseChecksumAndLineEnd)
{
    std::uint8_t buffer[32] = {};
    std::memcpy(buffer, "$PROY109", 8);
    // The XOR over bytes 1 up to 8, "PROY109", is 0x2C. The equal bounds 8, 8 cover no bytes and
    // give 0.
    EXPECT_EQ(CalcXorChecksum(buffer, 1, 8), 0x2C);
    EXPECT_EQ(CalcXorChecksum(buffer, 8, 8), 0);
    // 8 body bytes plus "*2C\r\n" make 13.
    ASSERT_EQ(FrameRequest(buffer, 8), 13);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 13), "$PROY109*2C\r\n");
}

TEST(RequestBuilder, RequestThatDoesNotFitYieldsNothingAndWritesNothingBeyond)
{
    // "$PROY999,1" needs 10 bytes, its framing 5 more.
    for (std::size_t capacity : {9U, 14U}) {
        SCOPED_TRACE(capacity);
        // Four guard bytes of 0xEE past the capacity reveal any write beyond it.
        std::vector<std::uint8_t> buffer(capacity + 4, 0xEE);
        // Capacity 9 is too small for the body and 14 too small for the framing. Both give a
        // length of 0.
        EXPECT_EQ(RequestBuilder(buffer.data(), capacity, 999).Field(1).Finish(), 0);
        for (std::size_t i = capacity; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
        }
    }
    std::uint8_t exact[15];
    // The 10 body bytes plus 5 framing bytes fill all 15 exactly.
    EXPECT_EQ(RequestBuilder(exact, sizeof(exact), 999).Field(1).Finish(), 15);
}

struct FieldCase {
    const char* name;
    const char* sentence;
    std::size_t limit;
    std::vector<std::string> fields;  // the fields read in order, then one absent field
};

// CTest lists a case by its name, not by its bytes.
void PrintTo(const FieldCase& c, std::ostream* out)
{
    *out << c.sentence;
}

class ReplyFieldsTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReplyFieldsTest, SplitsAtCommasAndStopsAtTheChecksumMarker)
{
    const FieldCase& c = GetParam();
    // The limit caps each field's stored text. With kShortFieldChars the 13 digits come back as 9,
    // and with kLongFieldChars 49 letters are kept.
    ReplyFields fields(c.sentence, static_cast<int>(std::strlen(c.sentence)), c.limit);
    for (const std::string& expected : c.fields) {
        EXPECT_EQ(fields.Text(), expected);
    }
    // Reading past the last field yields empty text and a Decimal of 0 rather than an error.
    EXPECT_EQ(fields.Text(), "") << "a field after the last one is empty";
    EXPECT_EQ(fields.Decimal(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, ReplyFieldsTest,
    ::testing::Values(FieldCase{"OneField", "$LOG109,1*61", kShortFieldChars, {"$LOG109", "1"}},
                      FieldCase{"EmptyFieldKept", "$LOG997,1,,0*6E", kShortFieldChars, {"$LOG997", "1", "", "0"}},
                      FieldCase{"TrailingComma", "$LOG997,1,", kShortFieldChars, {"$LOG997", "1", ""}},
                      FieldCase{"StopsAtTheChecksumMarker", "$LOG108*1,2", kShortFieldChars, {"$LOG108"}},
                      FieldCase{
                          "ShortFieldCut", "$LOG996,1234567890123,x", kShortFieldChars, {"$LOG996", "123456789", "x"}},
                      FieldCase{"LongFieldCut",
                                "$LOG108,1,2,ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ*00",
                                kLongFieldChars,
                                {"$LOG108", "1", "2", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVW"}}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(ReplyFields, NullOrEmptySentenceHasOnlyEmptyFields)
{
    // A null pointer with a nonzero length, and an empty string, both yield only empty fields.
    ReplyFields none(nullptr, 5);
    EXPECT_EQ(none.Text(), "");
    ReplyFields empty("", 0);
    EXPECT_EQ(empty.Decimal(), 0);
}

struct DecimalCase {
    const char* text;
    int expected;
};

TEST(ReadDecimal, ReadsLikeASignedInteger)
{
    // Blanks are allowed before the sign, but nothing may sit between the sign and the digits ("-
    // 5" gives 0). Reading stops at the first non-digit, and values beyond the int range clamp to
    // its limits.
    const DecimalCase cases[] = {
        {"42", 42},
        {"  -5", -5},
        {"\t+7", 7},
        {"12abc", 12},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"-99999999999999999999999", std::numeric_limits<int>::min()},
        {"99999999999999999999999999999999999999999999999", std::numeric_limits<int>::max()},
    };
    for (const DecimalCase& c : cases) {
        EXPECT_EQ(ReadDecimal(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ReadHex, ReadsUnsignedBaseSixteen)
{
    // No sign is accepted ("-1" gives 0), both letter cases are read, reading stops at the first
    // non-hex character, and values past 32 bits clamp to 0xFFFFFFFF.
    const struct {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"10", 0x10},
        {"ff", 0xFF},
        {"07E70C01", 0x07E70C01},
        {"1Fz", 0x1F},
        {"", 0},
        {"-1", 0},
        {"g1", 0},
        {"FFFFFFFF", 0xFFFFFFFFU},
        {"123456789ABCDEF", 0xFFFFFFFFU},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadHex(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ReadReal, ReadsADecimalRealNumber)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1.5", 1.5}, {" -0.25", -0.25}, {"+2e3", 2000.0}, {"3.x", 3.0},
        {"", 0.0},    {"x", 0.0},        {"+-1", 0.0},     {"1e-999", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ReadReal(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::isinf(ReadReal("1e999")));
    EXPECT_LT(ReadReal("-1e999"), 0.0);
}

TEST(CopyText, CutsToTheSlotAndClearsTheRest)
{
    char slot[5];
    std::memset(slot, 'x', sizeof(slot));
    // The slot size comes from the 5-byte array: at most 4 characters fit before the terminator,
    // and every byte after the copied text is zeroed.
    CopyText("ab", slot);
    EXPECT_EQ(std::string(slot, sizeof(slot)), std::string("ab\0\0\0", 5));
    CopyText("abcdefg", slot);
    EXPECT_STREQ(slot, "abcd");
}

TEST(DeviceParams, DefaultsAreTheUnitsAssumedSettings)
{
    const CDeviceParams params;
    EXPECT_EQ(params.m_nUtcOffset, 0);
    EXPECT_EQ(params.m_nAmMode, 1);
    EXPECT_EQ(params.m_nFunctionType, 1);
    EXPECT_EQ(params.m_nSpeedCompensation, 0);
    EXPECT_EQ(params.m_nAmSpeedLimit, 0);
    EXPECT_EQ(params.m_nCameraSpeedLimit, 0);
    EXPECT_STREQ(params.m_szDeviceId, "");
    EXPECT_EQ(params.m_nRoadAlert, 3);
    EXPECT_EQ(params.m_nAlarmHour, 6);
    EXPECT_EQ(params.m_nAlarmMinute, 0);
    EXPECT_EQ(params.m_bCriticalAlert, 0);

    // Cleared() yields an object whose every byte, padding included, is zero, unlike the defaults
    // above.
    const CDeviceParams cleared = CDeviceParams::Cleared();
    const std::uint8_t zeros[sizeof(CDeviceParams)] = {};
    EXPECT_EQ(std::memcmp(&cleared, zeros, sizeof(zeros)), 0);
}

TEST(DeviceParams, CopyStopsAtTheIdsTerminator)
{
    CDeviceParams source;
    source.m_nUtcOffset = 0x88;
    source.m_nAmSpeedLimit = 110;
    source.m_nCameraSpeedLimit = 240;
    source.m_bCriticalAlert = 1;
    // "AB", a terminator, then leftover bytes that a copy must not carry over.
    std::memcpy(source.m_szDeviceId, "AB\0garbage", 10);

    CDeviceParams copy(source);
    EXPECT_EQ(copy.m_nUtcOffset, 0x88);
    EXPECT_EQ(copy.m_nAmSpeedLimit, 110);
    EXPECT_EQ(copy.m_nCameraSpeedLimit, 240);
    EXPECT_EQ(copy.m_bCriticalAlert, 1);
    // The bytes after the terminator are zero in the copy, not the leftovers from the source.
    EXPECT_EQ(std::string(copy.m_szDeviceId, 6), std::string("AB\0\0\0\0", 6));

    // An identification code that fills its slot without a terminator is cut, never overrun.
    std::memset(source.m_szDeviceId, 'Z', sizeof(source.m_szDeviceId));
    CDeviceParams assigned;
    // Assignment copies the same way: a slot full of 'Z' with no terminator comes out as 19 'Z'
    // followed by a terminator.
    assigned = source;
    EXPECT_EQ(std::string(assigned.m_szDeviceId), std::string(19, 'Z'));
}

}  // namespace
