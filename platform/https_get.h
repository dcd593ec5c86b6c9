#pragma once
// One HTTPS GET as the database download needs it. The platform's backend (https_get_curl.cpp,
// https_get_winhttp.cpp) speaks HTTP; what to do with the answer is the caller's.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

struct HttpsGetRequest {
    std::string url;  // https only; redirects are followed only to https, at most 10
    std::string acceptHeader;
    std::string userAgent;
    // An extra CA certificate (PEM) that may also anchor the server's chain; the system's store
    // stays in use. Empty: the system store only.
    std::string caFile;
    std::chrono::milliseconds connectTimeout{2000};
    int connectAttempts = 2;  // one retry after a failed connection attempt
    // A proxy "host:port" to use instead of the system's (Windows) or the environment's (libcurl)
    // proxy setting; empty: those.
    std::string proxy;
    // The name look-up of the host (or of the proxy) has a bound of its own: a cold look-up on a
    // slow network must not eat the connection time-out.
    std::chrono::milliseconds resolveTimeout{15000};
    // A transfer whose average speed stays below this floor for the whole window is given up.
    long minBytesPerSecond = 1;
    std::chrono::seconds speedWindow{30};
    // Set by another thread to end the exchange early.
    const std::atomic<bool>* cancel = nullptr;
    // Above 0: only the body's first bytes are wanted ("Range: bytes=0-<n-1>"). The answer may be a
    // 206 with those bytes, which counts as a 200, or, from a server that ignores ranges, a 200 with
    // the whole body, which the sink ends once it holds what it needs.
    std::int64_t firstBytesOnly = 0;
};

// The range of a request's firstBytesOnly as the Range header names it ("0-11" for 12), empty for 0.
inline std::string ByteRangeOf(const HttpsGetRequest& request)
{
    return request.firstBytesOnly > 0 ? "0-" + std::to_string(request.firstBytesOnly - 1) : std::string();
}

// Whether an answer with this HTTP status brings the body the sink takes: a 200, or the 206 that
// answers a range asked for.
inline bool BodyWanted(const HttpsGetRequest& request, long status)
{
    return status == 200 || (request.firstBytesOnly > 0 && status == 206);
}

// Receives the body of a 200 answer (or of a 206, when a range was asked) as it arrives; the bodies
// of other answers and of followed redirects never reach it.
class HttpsBodySink {
public:
    virtual ~HttpsBodySink() = default;
    // Once, before the first body byte (also for an empty body): the announced length, or -1 when
    // the answer announces none. false ends the exchange.
    virtual bool Begin(std::int64_t contentLength) = 0;
    // false ends the exchange.
    virtual bool Write(const char* data, std::size_t size) = 0;
};

enum class HttpsGetOutcome {
    Complete,  // a 200 (or the 206 a range asked for) whose whole body reached the sink
    HostUnreachable,  // no connection to the host could be made; nothing was sent
    NotSent,  // the request could not be set up or sent
    Status,  // the server answered with another status (httpStatus); 407: the proxy wants a
    // sign-in the exchange could not give (transportText says what to do)
    Truncated,  // the connection ended before the announced length arrived
    TransportError,  // a transport error ended the exchange (transportCode, transportText)
    SinkStopped,  // Begin or Write said no
    Cancelled,
};

struct HttpsGetResult {
    HttpsGetOutcome outcome = HttpsGetOutcome::NotSent;
    long httpStatus = 0;
    // The backend's own error number, already unambiguous beside errno values and HTTP statuses,
    // and its text.
    int transportCode = 0;
    std::string transportText;
};

// Proxies that ask for a sign-in (407) are answered once: with the proxy setting's user and
// password in any scheme the proxy offers (libcurl), or with the logged-on user's own sign-in
// through NTLM or Negotiate (WinHTTP). A certificate the client refuses is explained in the
// transport text: for dates not valid now, the PC's date and time; for an unknown root, so.
HttpsGetResult HttpsGet(const HttpsGetRequest& request, HttpsBodySink& sink);

inline constexpr long kHttpProxyAuthRequired = 407;

// The system's code for an answer that announces no length, which the download shows as its
// result: ENODATA for libcurl, WinHTTP's "header not found" on Windows.
extern const int kHttpsNoLengthCode;
