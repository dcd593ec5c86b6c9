#include "protocol/cmd108.h"

#include <cstdlib>
#include <string_view>

#include "protocol/raw_field.h"
#include "protocol/sentence.h"

namespace {

// Range checks look at the low byte of a value (the low 16 bits for the speed limits).
std::uint8_t LowByte(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t Low16(int value)
{
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

// The unit sends the speed compensation as a plain signed number but keeps it as sign and
// magnitude: magnitude in bits 0-6, bit 7 set when negative.
std::uint8_t SignAndMagnitude(int value)
{
    const int signedByte = static_cast<std::int8_t>(LowByte(value));
    const int magnitude = std::abs(signedByte) & 0x7F;
    return static_cast<std::uint8_t>(magnitude | (signedByte < 0 ? 0x80 : 0));
}

std::string_view Part(std::string_view text, std::size_t pos, std::size_t count)
{
    return pos < text.size() ? text.substr(pos, count) : std::string_view{};
}

std::uint8_t RawByte(std::string_view text, std::size_t pos)
{
    return pos < text.size() ? static_cast<std::uint8_t>(text[pos]) : 0;
}

constexpr std::uint8_t kDefaultRoadAlertOutOfRange = 2;
constexpr std::uint8_t kMaxRoadAlert = 3;
constexpr std::uint8_t kMaxAlarmHour = 23;
constexpr std::uint8_t kDefaultAlarmHour = 6;
constexpr std::uint8_t kMaxAlarmMinute = 59;
constexpr std::uint8_t kDefaultAlarmMinute = 0;
constexpr std::uint8_t kDefaultAmMode = 1;
constexpr std::uint16_t kMinAmSpeedLimit = 30;
constexpr std::uint16_t kMaxAmSpeedLimit = 120;
constexpr std::uint16_t kMinCameraSpeedLimit = 50;
constexpr std::uint16_t kMaxCameraSpeedLimit = 250;

// The parameter item, as the unit's own bytes (the low byte of each number, the low 16 bits of
// the speed limits). Newer firmware leads with the alert and alarm settings; the legacy layout has
// a field there that carries nothing, and those settings keep their defaults.
CDeviceParams ReadReportedParams(ReplyFields& fields, bool legacy)
{
    CDeviceParams params;
    if (legacy) {
        fields.Skip();
    } else {
        params.m_bCriticalAlert = LowByte(fields.Decimal());
        params.m_nRoadAlert = LowByte(fields.Decimal());
        params.m_nAlarmHour = LowByte(fields.Decimal());
        params.m_nAlarmMinute = LowByte(fields.Decimal());
    }
    params.m_nFunctionType = LowByte(fields.Decimal());
    params.m_nSpeedCompensation = SignAndMagnitude(fields.Decimal());
    params.m_nUtcOffset = static_cast<std::uint8_t>(fields.Hex() & 0xFF);
    params.m_nAmMode = LowByte(fields.Decimal());
    params.m_nAmSpeedLimit = Low16(fields.Decimal());
    params.m_nCameraSpeedLimit = Low16(fields.Decimal());
    return params;
}

// The record as the program takes it: each value outside what the unit can mean replaced.
CDeviceParams BoundedParams(const CDeviceParams& reported, bool legacy)
{
    CDeviceParams params = reported;
    if (!legacy) {
        params.m_bCriticalAlert = reported.m_bCriticalAlert != 0 ? 1 : 0;
        params.m_nRoadAlert =
            reported.m_nRoadAlert <= kMaxRoadAlert ? reported.m_nRoadAlert : kDefaultRoadAlertOutOfRange;
        params.m_nAlarmHour = reported.m_nAlarmHour <= kMaxAlarmHour ? reported.m_nAlarmHour : kDefaultAlarmHour;
        params.m_nAlarmMinute =
            reported.m_nAlarmMinute <= kMaxAlarmMinute ? reported.m_nAlarmMinute : kDefaultAlarmMinute;
    }
    const std::uint8_t amMode = reported.m_nAmMode;
    params.m_nAmMode = amMode == 1 || amMode == 2 ? amMode : kDefaultAmMode;
    const std::uint16_t amLimit = reported.m_nAmSpeedLimit;
    params.m_nAmSpeedLimit = amLimit >= kMinAmSpeedLimit && amLimit <= kMaxAmSpeedLimit ? amLimit : kMinAmSpeedLimit;
    const std::uint16_t cameraLimit = reported.m_nCameraSpeedLimit;
    params.m_nCameraSpeedLimit =
        cameraLimit >= kMinCameraSpeedLimit && cameraLimit <= kMaxCameraSpeedLimit ? cameraLimit : kMinCameraSpeedLimit;
    return params;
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
        m_ReportedParams = ReadReportedParams(fields, m_bLegacyFormat);
        m_Params = BoundedParams(m_ReportedParams, m_bLegacyFormat);
        m_nPoiCount = fields.Decimal();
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
            m_nDbYear = static_cast<std::uint16_t>((RawByte(date, 0) << 8) | RawByte(date, 1));
            m_nDbMonth = RawByte(date, 2);
            m_nDbDay = RawByte(date, 3);
        } else {
            // Eight hexadecimal digits: four for the year, two for the month, two for the day.
            const std::string_view date = fields.Text();
            m_nDbYear = static_cast<std::uint16_t>(ReadHex(Part(date, 0, 4)));
            m_nDbMonth = static_cast<std::uint8_t>(ReadHex(Part(date, 4, 2)));
            m_nDbDay = static_cast<std::uint8_t>(ReadHex(Part(date, 6, 2)));
        }
        break;
    }
    case kItemRegion: {
        // The unit sends the two region letters in reverse order.
        const std::string_view region = fields.Text();
        m_szRegion[0] = region.size() > 1 ? region[1] : '\0';
        m_szRegion[1] = region.empty() ? '\0' : region[0];
        m_szRegion[2] = '\0';
        break;
    }
    default:
        return;
    }
    m_hReplyEvent.Set();
}
