/*
 * Copies and clears the parameter record through the setting rows' member pointers. The
 * identification code, which no row covers, is copied on its own with a bounded search for its
 * NUL.
 */
#include "protocol/device_params.h"

#include <cstring>

#include "protocol/device_setting_wire.h"

namespace {

// A row without a word pointer names its field by the byte pointer.
void CopySettings(const CDeviceParams& from, CDeviceParams& to)
{
    for (const SettingWire& row : SettingWires()) {
        if (row.word != nullptr) {
            to.*row.word = from.*row.word;
        } else {
            to.*row.byte = from.*row.byte;
        }
    }
}

}  // namespace

CDeviceParams CDeviceParams::Cleared()
{
    CDeviceParams params;
    for (const SettingWire& row : SettingWires()) {
        SetRecordValue(row, 0, params);
    }
    return params;
}

CDeviceParams::CDeviceParams(const CDeviceParams& other)
{
    *this = other;
}

CDeviceParams& CDeviceParams::operator=(const CDeviceParams& other)
{
    if (this == &other) {
        return *this;
    }
    CopySettings(other, *this);
    // A slot that is full to the last byte has no NUL; never read past it.
    std::memset(m_szDeviceId, 0, sizeof(m_szDeviceId));
    const void* end = std::memchr(other.m_szDeviceId, '\0', sizeof(other.m_szDeviceId));
    // Example: "AB" copies 2 bytes. A full slot with no NUL copies 19, and the cleared last byte
    // terminates it.
    const std::size_t length = end != nullptr
        ? static_cast<std::size_t>(static_cast<const char*>(end) - other.m_szDeviceId)
        : sizeof(m_szDeviceId) - 1;
    std::memcpy(m_szDeviceId, other.m_szDeviceId, length);
    return *this;
}
