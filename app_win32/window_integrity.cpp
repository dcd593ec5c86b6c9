/*
 * Reads a process's integrity level and elevation from its access token and decides whether a
 * window of that process runs with more rights than this one. Every handle opened here is closed
 * by OwnedHandle when it leaves scope. Each token field is read separately, so a failed read
 * leaves only its own part empty.
 */
#include "app_win32/window_integrity.h"

#include <vector>

namespace {

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle()
    {
        if (m_handle != nullptr) {
            ::CloseHandle(m_handle);
        }
    }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::optional<DWORD> IntegrityLevelOf(HANDLE token)
{
    DWORD size = 0;
    ::GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size < sizeof(TOKEN_MANDATORY_LABEL)) {
        return std::nullopt;
    }
    std::vector<BYTE> bytes(size);
    if (!::GetTokenInformation(token, TokenIntegrityLevel, bytes.data(), size, &size)) {
        return std::nullopt;
    }
    const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(bytes.data())->Label.Sid;
    if (sid == nullptr || !::IsValidSid(sid) || *::GetSidSubAuthorityCount(sid) == 0) {
        return std::nullopt;
    }
    // The integrity level is the last subauthority of the label's SID.
    return *::GetSidSubAuthority(sid, *::GetSidSubAuthorityCount(sid) - 1u);
}

std::optional<bool> ElevatedOf(HANDLE token)
{
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) {
        return std::nullopt;
    }
    return elevation.TokenIsElevated != 0;
}

ProcessRights RightsOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return {};
    }
    // Closes the token once both parts are read. The process handle is not owned here, so the
    // pseudo-handle from GetCurrentProcess is never closed.
    const OwnedHandle owned(token);
    return {IntegrityLevelOf(token), ElevatedOf(token)};
}

}  // namespace

ProcessRights RightsOfProcess(DWORD processId)
{
    const OwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (process.Get() == nullptr) {
        return {};
    }
    return RightsOf(process.Get());
}

ProcessRights OwnRights()
{
    return RightsOf(::GetCurrentProcess());
}

bool RunsAboveUs(DWORD sendError, const ProcessRights& window, const ProcessRights& own)
{
    if (sendError == ERROR_ACCESS_DENIED) {
        return true;
    }
    if (window.integrityLevel && own.integrityLevel && *window.integrityLevel > *own.integrityLevel) {
        return true;
    }
    // Elevation counts only when ours is known to be off: if our own elevation is unknown, this
    // test gives false.
    return window.elevated.value_or(false) && own.elevated.has_value() && !*own.elevated;
}
