#pragma once
#include <cstddef>

#include "protocol/sentence.h"

// Most of a reply is text, but main firmware "1.0.0.3" sends the date of its database version
// ("$LOG108,1,4,<issue>,") as four raw bytes: the year big-endian, the month, the day. Those bytes
// can be anything: a day of 13 is a CR, a month or day of 10 a LF, and a year byte may be "$",
// "," or "*". Their count is known, so whoever cuts sentences takes them as data wherever they
// fall, and ends the sentence, its fields and its checksummed part only outside them.
//
// RawFieldTracker follows one reply sentence byte by byte, from its "$", and says which bytes are
// such data. It reads the leading fields the way the dispatcher and the command object do, so the
// reader thread, the parser and the decoding agree on where the raw bytes are.
class RawFieldTracker {
public:
    static constexpr std::size_t kLegacyDateBytes = 4;

    // Without the legacy layout no reply has a raw field.
    explicit RawFieldTracker(bool legacyLayout = false);

    // The next byte of the sentence (the first one fed is its "$"): true when it is data of a raw
    // field, which never ends the sentence or a field.
    bool IsData(char c);

    // Offset from the "$" just past the raw field, once all of its bytes were fed; 0 otherwise.
    std::size_t RawEnd() const { return m_rawEnd; }

private:
    bool LeadingFieldMatches() const;

    enum class Phase { LeadingFields, Raw, Rest };

    Phase m_phase;
    std::size_t m_offset = 0;  // of the next byte fed
    int m_field = 1;  // the leading field being read, 1 for "$LOG108"
    // The leading field read so far, as far as a reply field is read at all.
    char m_text[kLongFieldChars] = {};
    std::size_t m_textLength = 0;
    std::size_t m_rawLeft = 0;
    std::size_t m_rawEnd = 0;
};
