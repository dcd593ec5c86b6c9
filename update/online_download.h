#pragma once
// The HTTPS download of the speed-camera database from the update server.
#include <filesystem>
#include <string>

// Defaults of DownloadOptions.
inline constexpr long kDownloadConnectTimeoutMs = 2000;
// A transfer that moves less than one byte per second for this long is given up; the stand-in for
// the receive time-out of the platform's internet layer.
inline constexpr long kDownloadStallTimeoutS = 30;

// Result codes of DownloadFile besides HTTP statuses, system error codes (errno) and libcurl codes.
inline constexpr int kDownloadOk = 200;
inline constexpr int kDownloadNotSent = 0;
inline constexpr int kDownloadLengthMismatch = 1;
inline constexpr int kDownloadHostUnreachable = 2;

struct DownloadOptions {
    std::string userAgent = "VekUtility";  // the program's name
    // An extra CA bundle (PEM) for a private server. When set it takes the place of libcurl's CA
    // bundle file; libcurl's CA directory (the system store, /etc/ssl/certs on Debian) stays in
    // use, so public hosts still verify. Empty: the system store only.
    std::string caFile;
    long connectTimeoutMs = kDownloadConnectTimeoutMs;
    long stallTimeoutS = kDownloadStallTimeoutS;
};

struct DownloadResult {
    // 200: the body arrived complete and is in the file.
    // 2: the host cannot be reached (tested before the request); nothing was sent.
    // 0: the request was not sent, or no status was available.
    // another HTTP status: the server's answer; no file is written.
    // 1: the body's length differs from the response's Content-Length.
    // an errno value: the local file cannot be created or written (errorText set when writing
    //   failed), or ENODATA: the response has no usable Content-Length.
    // a libcurl error code (CURLcode): a transfer error interrupted the exchange; errorText says
    //   which. These numbers overlap the small codes above, so errorText tells them apart.
    int code = kDownloadNotSent;
    // Non-empty when a transfer or file error interrupted the exchange; the caller shows it before
    // the "HTTP 錯誤，錯誤碼:%d" message.
    std::string errorText;
};

// "https://" + host + ":443/ftp/SCDB/TW_ULDB.bin"; a host that names its own port keeps it, and a
// bare IPv6 address is put in brackets.
std::string BuildUpdateUrl(const std::string& host);

// Downloads url into path over verified TLS. The body goes to "<path>.part" first and replaces path
// only when the answer is a complete 200: on any failure an older file at path stays as it was and
// the partial file is removed. Blocks the calling thread; safe to call from several threads.
DownloadResult DownloadFile(const std::string& url, const std::filesystem::path& path,
                            const DownloadOptions& options = {});
