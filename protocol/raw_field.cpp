#include "protocol/raw_field.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kReplyMarker = "$LOG";
constexpr int kDeviceInfoNumber = 108;
constexpr int kAccepted = 1;
constexpr int kDbVersionItem = 4;
// "$LOG108", "1", "4", the issue number: the raw date follows the comma after the fourth field.
constexpr int kFieldsBeforeDate = 4;

}  // namespace

RawFieldTracker::RawFieldTracker(bool legacyLayout) : m_phase(legacyLayout ? Phase::LeadingFields : Phase::Rest) {}

bool RawFieldTracker::IsData(char c)
{
    ++m_offset;
    switch (m_phase) {
    case Phase::Rest:
        return false;
    case Phase::Raw:
        if (--m_rawLeft == 0) {
            m_phase = Phase::Rest;
            m_rawEnd = m_offset;
        }
        return true;
    case Phase::LeadingFields:
        break;
    }
    if (c == '*' || c == '\r') {
        // The fields, or the sentence, ended before a raw field could begin.
        m_phase = Phase::Rest;
        return false;
    }
    if (c != ',') {
        if (m_textLength < sizeof m_text) {
            m_text[m_textLength++] = c;
        }
        return false;
    }
    if (!LeadingFieldMatches()) {
        m_phase = Phase::Rest;
    } else if (m_field == kFieldsBeforeDate) {
        m_phase = Phase::Raw;
        m_rawLeft = kLegacyDateBytes;
    } else {
        ++m_field;
        m_textLength = 0;
    }
    return false;
}

// Read as the dispatcher reads the number (the first field cut to a short field) and as command
// 108 reads the result and the item (long fields).
bool RawFieldTracker::LeadingFieldMatches() const
{
    const std::string_view text(m_text, m_textLength);
    switch (m_field) {
    case 1: {
        const std::string_view first = text.substr(0, std::min(text.size(), kShortFieldChars));
        return first.size() > kReplyMarker.size() && first.starts_with(kReplyMarker) &&
            ReadDecimal(first.substr(kReplyMarker.size())) == kDeviceInfoNumber;
    }
    case 2:
        return ReadDecimal(text) == kAccepted;
    case 3:
        return ReadDecimal(text) == kDbVersionItem;
    default:
        return true;  // the issue number may read as anything
    }
}
