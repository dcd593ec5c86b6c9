#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Framing of "$PROY" requests and field reading of "$LOG" replies.
//
// A request is "$PROY", the command number, its fields, then "*", the XOR of every byte between
// "$" and "*" as two upper-case hexadecimal digits, and CR LF. A reply is "$LOG" with the number,
// ","-separated fields, "*" and its checksum; the fields are the bytes before the first "*".

// Bytes the framing adds after the request text: "*", two checksum digits, CR, LF.
constexpr int kRequestFramingLength = 5;

// Frames the n request bytes already in buffer (starting with "$"): writes "*", the checksum
// digits and CR LF at positions n to n + 4 and returns the framed length n + 5. The buffer must
// hold at least n + 5 bytes.
int FrameRequest(std::uint8_t* buffer, int n);

// Writes one request into a caller's buffer: "$PROY" and the number, then fields, then the
// framing. Nothing is written past the capacity; a request that does not fit yields length 0.
class RequestBuilder {
public:
    RequestBuilder(std::uint8_t* buffer, std::size_t capacity, int command);

    RequestBuilder& Field(int value);  // "," and the decimal number
    RequestBuilder& FieldText(std::string_view text);  // "," and the text as it is
    RequestBuilder& Comma();  // a lone ","
    RequestBuilder& Raw(const std::uint8_t* bytes, std::size_t count);

    // Appends the framing; returns the request length, or 0 when the request did not fit.
    int Finish();

private:
    void Append(const void* bytes, std::size_t count);

    std::uint8_t* m_buffer;
    std::size_t m_capacity;
    std::size_t m_length = 0;
    bool m_overflow = false;
};

// Field text limits: each reply field is read into a buffer of 10 bytes, or 50 bytes for the
// replies that carry longer texts; characters beyond the buffer are cut off.
constexpr std::size_t kShortFieldChars = 9;
constexpr std::size_t kLongFieldChars = 49;

// Signed decimal: leading blanks, an optional sign, digits up to the first other character.
// No digits read as 0; values beyond the int range saturate.
// Value of one hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);

int ReadDecimal(std::string_view text);
// Unsigned hexadecimal (0-9, A-F, a-f) up to the first other character; saturates at 0xFFFFFFFF.
std::uint32_t ReadHex(std::string_view text);
// Decimal real number after leading blanks and an optional "+"; 0 when none can be read.
double ReadReal(std::string_view text);

// Copies text into a fixed character slot, cut to leave room for the terminating NUL; the rest of
// the slot is cleared.
void CopyText(std::string_view text, char* slot, std::size_t slotSize);
template <std::size_t N>
void CopyText(std::string_view text, char (&slot)[N])
{
    CopyText(text, slot, N);
}

// Walks the fields of one reply sentence once, front to back. Field 1 is "$LOG" with the number.
// A field ends at "," or at the "*" before the checksum; a field after the last one is empty, and
// an empty field reads as the number 0. Every field is cut at the field limit.
class ReplyFields {
public:
    ReplyFields(const char* sentence, int length, std::size_t maxFieldChars = kShortFieldChars);

    std::string_view Text();
    // A field of exactly count raw bytes, whatever they are ("," and "*" included); the sentence's
    // fields go on after the "," that follows it. Shorter when the sentence ends first.
    std::string_view Raw(std::size_t count);
    void Skip(int count = 1);
    int Decimal() { return ReadDecimal(Text()); }
    std::uint32_t Hex() { return ReadHex(Text()); }
    double Real() { return ReadReal(Text()); }

private:
    std::string_view m_sentence;
    std::size_t m_pos = 0;  // start of the next field
    bool m_bEnded = false;  // the last field has been read
    std::size_t m_maxFieldChars;
};
