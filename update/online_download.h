#pragma once
// Downloading the speed-camera database from the update server: what is asked, where the body
// goes, when it may replace the older file, and what number the user is shown when it fails.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/https_get.h"
#include "run/download_result.h"

// How long a connection attempt may take; one retry follows a failed one.
inline constexpr std::chrono::milliseconds kDownloadConnectTimeout{2000};
// The look-up of the server's (or the proxy's) name has its own bound before that: a cold look-up
// on a slow network takes seconds (the system's own resolver gives up after about 10).
inline constexpr std::chrono::milliseconds kDownloadResolveTimeout{15000};
// A download whose average speed stays below this floor for a whole window is given up: it bounds
// a server that trickles (4 bytes a second would take days) while a slow mobile link, even at a
// few kilobytes a second, stays well above it. The window also covers a body that stops coming.
inline constexpr long kDownloadMinBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kDownloadSpeedWindow{60};

struct DownloadOptions {
    std::string userAgent = "VekUtility";  // the program's name
    // An extra CA certificate (PEM) for a private server; the system's store stays in use.
    std::string caFile;
    // A proxy "host:port" in place of the system's or the environment's; empty: theirs.
    std::string proxy;
    std::chrono::milliseconds connectTimeout = kDownloadConnectTimeout;
    long minBytesPerSecond = kDownloadMinBytesPerSecond;
    std::chrono::seconds speedWindow = kDownloadSpeedWindow;
    // Looks at the complete body before it may replace the older file; false keeps the older one
    // and may say why in *why.
    std::function<bool(const std::filesystem::path& body, std::string* why)> accept;
    const std::atomic<bool>* cancel = nullptr;
};

// "https://" + host + ":443/ftp/SCDB/TW_ULDB.bin"; a host that names its own port keeps it, and a
// bare IPv6 address is put in brackets.
std::string BuildUpdateUrl(const std::string& host);

// One line in English for logs, the command line and the bad-host message: what failed, with its
// code, and what to look at.
std::string DescribeDownloadFailure(const DownloadResult& result);

// Why `host` (as the settings give it: "name", "name:port", an IPv6 address with or without
// brackets) cannot name the update server, in English; empty when it can.
std::string HostProblem(const std::string& host);

// The request the update server is asked with for url, whatever is wanted of the answer: the
// Accept header, the program's name, the CA file, the proxy, the time-outs with one retry and the
// speed floor of `options`. Verified TLS is the backend's, always.
HttpsGetRequest UpdateServerRequest(const std::string& url, const DownloadOptions& options);

// What a finished exchange that brought no usable body means for the user, as the download reports
// it; nothing for an answer whose body reached the sink (Complete) or that the sink ended
// (SinkStopped), which only the sink's owner can judge.
std::optional<DownloadResult> ExchangeFailure(const HttpsGetResult& got);

// Downloads url into path over verified TLS. The body goes to "<path>.part" first and replaces path
// only when the answer is a complete 200 that `accept` takes: on any failure an older file at path
// stays as it was and the partial file is removed. Blocks the calling thread.
DownloadResult DownloadFile(const std::string& url, const std::filesystem::path& path,
                            const DownloadOptions& options = {});
