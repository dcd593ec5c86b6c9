#pragma once
// What a download step of a run ended with: the number the user is shown and what went wrong.
#include <string>

// Result codes of DownloadFile besides HTTP statuses, system error codes and transport codes.
inline constexpr int kDownloadOk = 200;
inline constexpr int kDownloadNotSent = 0;
inline constexpr int kDownloadLengthMismatch = 1;
inline constexpr int kDownloadHostUnreachable = 2;

// What went wrong, so that a caller never has to guess it from the number.
enum class DownloadFailure {
    None,
    HostUnreachable,  // code 2; nothing was sent
    NotSent,  // code 0: the request was not sent, or no status was available
    HttpStatus,  // code: the server's status
    LengthMismatch,  // code 1: the body's length differs from its Content-Length
    NoContentLength,  // code: the system's code for a missing length (kHttpsNoLengthCode)
    LocalFile,  // code: the system's error code; errorText names the file and the reason
    Transport,  // code: the transport's own number (libcurl's plus 10000, or WinHTTP's)
    Rejected,  // the body arrived but `accept` refused it (not a database); errorText says why
    BadHost,  // code 0: the update server's host setting names no host; errorText says why
    Cancelled,
};

struct DownloadResult {
    int code = kDownloadNotSent;  // the number shown in "HTTP 錯誤，錯誤碼:%d"; 200 on success
    DownloadFailure failure = DownloadFailure::NotSent;
    // Shown before that message when set: the transport's own text, or the file and the system's
    // reason for a local failure. For a refused body, why it is no database.
    std::string errorText;
    // The update server asked, and where that setting lives ("the [Update] Host key of ..."), for
    // a message that says what to fix. Empty when the download was not for the update server.
    std::string server;
    std::string serverOrigin;

    bool Ok() const { return failure == DownloadFailure::None; }
};
