#pragma once
#include <windows.h>

#include <optional>
#include <string>

// User Interface Privilege Isolation: a window of a process that runs as administrator (elevated,
// at a higher integrity level) drops the messages of programs started normally, WM_COPYDATA
// included, and SendMessageTimeout fails with ERROR_ACCESS_DENIED. The window keeps that
// isolation; a sender finds out that this is why, to say so.

// What a process's token says about its rights; a part that cannot be read stays empty.
struct ProcessRights {
    std::optional<DWORD> integrityLevel;  // SECURITY_MANDATORY_*_RID
    std::optional<bool> elevated;
};

// The rights of the process with that id (PROCESS_QUERY_LIMITED_INFORMATION and the token's
// TokenIntegrityLevel and TokenElevation), and this process's own.
ProcessRights RightsOfProcess(DWORD processId);
ProcessRights OwnRights();

// Whether a window of `window`'s process drops our messages because it runs with more rights: the
// send failed with ERROR_ACCESS_DENIED, or its integrity level is above ours, or it is elevated
// and we are not.
bool RunsAboveUs(DWORD sendError, const ProcessRights& window, const ProcessRights& own);
