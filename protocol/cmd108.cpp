/*
 * Builds the command 108 request for one sub-command and decodes each reply into the members. The
 * item number in the reply, not m_nSubCommand, picks the decoding. A reply counts only with status
 * 1 and a known item; its values are then stored and the reply event is set. The parameter and
 * date items take their layout from m_bLegacyFormat. Snapshot copies the members into a
 * DeviceInfo.
 */
#include "protocol/cmd108.h"

#include <string_view>

#include "protocol/device_setting_wire.h"
#include "protocol/raw_field.h"
#include "protocol/sentence.h"

namespace {

std::string_view Part(std::string_view text, std::size_t pos, std::size_t count)
{
    // A start past the end gives an empty view instead of letting substr throw, and substr clips
    // the count.
    return pos < text.size() ? text.substr(pos, count) : std::string_view{};
}

std::uint8_t RawByte(std::string_view text, std::size_t pos)
{
    // A missing byte reads as 0, so a short raw date gives zeros rather than reading past the
    // field.
    return pos < text.size() ? static_cast<std::uint8_t>(text[pos]) : 0;
}

}  // namespace

Cmd108::Cmd108() : CVekCmd(kNumber) {}

DeviceInfo Cmd108::Snapshot() const
{
    DeviceInfo info;
    info.firmwareVersion = m_szFirmwareVersion;
    info.deviceId = m_szDeviceId;
    info.region = m_szRegion;
    info.params = m_Params;
    info.reportedParams = m_ReportedParams;
    info.poiCount = m_nPoiCount;
    info.dbNumber = m_nDbNumber;
    info.dbYear = m_nDbYear;
    info.dbMonth = m_nDbMonth;
    info.dbDay = m_nDbDay;
    return info;
}

void Cmd108::BuildRequest()
{
    m_nRequestLen = RequestBuilder(m_Request, sizeof(m_Request), kNumber).Field(m_nSubCommand).Comma().Finish();
}

void Cmd108::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length, kLongFieldChars);
    fields.Skip();
    if (fields.Decimal() != 1) {
        return;
    }
    switch (fields.Decimal()) {
    case kItemSecondFirmware:
    case kItemMainFirmware:
        CopyText(fields.Text(), m_szFirmwareVersion);
        break;
    case kItemDeviceId:
        CopyText(fields.Text(), m_szDeviceId);
        break;
    case kItemParams:
        m_ReportedParams = ReadReportedSettings(fields, m_bLegacyFormat);
        m_Params = BoundedSettings(m_ReportedParams, m_bLegacyFormat);
        m_nPoiCount = fields.Decimal();
        // The event is not set for 100 or more POI points, but m_Params and m_ReportedParams have
        // already been overwritten by then.
        if (m_nPoiCount >= kPoiCountLimit) {
            return;
        }
        break;
    case kItemDbVersion: {
        m_nDbNumber = fields.Decimal();
        if (m_bLegacyFormat) {
            // Four raw bytes: the year big-endian, then month and day. They may hold any value,
            // "," and "*" included.
            const std::string_view date = fields.Raw(RawFieldTracker::kLegacyDateBytes);
            // Raw bytes 0x01 0x02 give the year 0x0102, which is 258.
            m_nDbYear = static_cast<std::uint16_t>((RawByte(date, 0) << 8) | RawByte(date, 1));
            m_nDbMonth = RawByte(date, 2);
            m_nDbDay = RawByte(date, 3);
        } else {
            // Eight hexadecimal digits: four for the year, two for the month, two for the day.
            const std::string_view date = fields.Text();
            // The text "0102030A" gives year 0x0102 (258), month 3 and day 10.
            m_nDbYear = static_cast<std::uint16_t>(ReadHex(Part(date, 0, 4)));
            m_nDbMonth = static_cast<std::uint8_t>(ReadHex(Part(date, 4, 2)));
            m_nDbDay = static_cast<std::uint8_t>(ReadHex(Part(date, 6, 2)));
        }
        break;
    }
    case kItemRegion: {
        // The unit sends the two region letters in reverse order.
        const std::string_view region = fields.Text();
        // "BA" is stored as "AB". A single letter lands in the second slot after a '\0', so the
        // stored string reads empty.
        m_szRegion[0] = region.size() > 1 ? region[1] : '\0';
        m_szRegion[1] = region.empty() ? '\0' : region[0];
        m_szRegion[2] = '\0';
        break;
    }
    default:
        // Item numbers 5, 6 and any other unlisted number leave every member and the event
        // untouched.
        return;
    }
    m_hReplyEvent.Set();
}
