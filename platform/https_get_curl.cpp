// The HTTPS GET over libcurl: verified TLS, the proxy from the environment (signed in to with any
// scheme it offers), redirects only to https, a name look-up with its own bound, a connection
// time-out with one retry, and a floor on the transfer speed.
#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "platform/https_get.h"

namespace {

constexpr long kMaxRedirects = 10;
// libcurl's error numbers overlap errno values and the download's small result codes; shown to the
// user they are moved into a range of their own.
constexpr int kCurlCodeBase = 10000;

// OpenSSL's verification results (CURLINFO_SSL_VERIFYRESULT) that a user can act on.
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;
constexpr long kUnknownIssuerResults[] = {
    2,  // unable to get the issuer's certificate
    18,  // self-signed certificate
    19,  // self-signed certificate in the chain
    20,  // unable to get the local issuer's certificate
    21,  // unable to verify the first certificate
};

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// CURLSH and CURL are the same type to the compiler: the share needs a deleter of its own.
struct CurlShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;

bool EnsureCurlGlobalInit()
{
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

// Collects the first failing option: any of them failing means the request cannot be made.
class Options {
public:
    explicit Options(CURL* handle) : m_handle(handle) {}
    template <typename Value>
    void Set(CURLoption option, Value value)
    {
        if (m_result == CURLE_OK) {
            m_result = curl_easy_setopt(m_handle, option, value);
        }
    }
    bool Ok() const { return m_result == CURLE_OK; }

private:
    CURL* m_handle;
    CURLcode m_result = CURLE_OK;
};

int Cancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
    return flag != nullptr && flag->load() ? 1 : 0;
}

// Settings shared by the name look-up, the reachability test and the request. Verification of
// the server's certificate and host name is always on. The look-ups go to one DNS cache.
void ApplyConnectionOptions(Options& options, const HttpsGetRequest& request, CURLSH* share, char* errorBuffer)
{
    options.Set(CURLOPT_SHARE, share);
    options.Set(CURLOPT_ERRORBUFFER, errorBuffer);
    options.Set(CURLOPT_URL, request.url.c_str());
    options.Set(CURLOPT_PROTOCOLS_STR, "https");
    // The download runs on a worker thread: libcurl must not use signals for its time-outs.
    options.Set(CURLOPT_NOSIGNAL, 1L);
    options.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    options.Set(CURLOPT_USERAGENT, request.userAgent.c_str());
    options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) {
        // Takes the place of libcurl's CA bundle file; its CA directory (the system store) stays.
        options.Set(CURLOPT_CAINFO, request.caFile.c_str());
    }
    if (!request.proxy.empty()) {
        options.Set(CURLOPT_PROXY, request.proxy.c_str());
    }
    // A proxy that asks for a sign-in gets the proxy setting's user and password in the best
    // scheme it offers (Basic alone is libcurl's default).
    options.Set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    options.Set(CURLOPT_NOPROGRESS, 0L);
    options.Set(CURLOPT_XFERINFOFUNCTION, Cancelled);
    options.Set(CURLOPT_XFERINFODATA, request.cancel);
}

// The proxy libcurl takes from the environment for https, if any.
std::string ProxySetting()
{
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

std::string ProxySignInText()
{
    const std::string proxy = ProxySetting();
    const std::size_t scheme = proxy.find("://");
    const std::size_t at = proxy.find('@', scheme == std::string::npos ? 0 : scheme + 3);
    const std::string fix = "give the proxy's user and password in https_proxy, e.g. http://user:password@proxy:8080";
    if (at == std::string::npos) {
        return "the proxy asks for a sign-in (HTTP 407) and its setting holds no user and password: " + fix;
    }
    return "the proxy refused the user and password of its setting (HTTP 407): check them in https_proxy";
}

// What a user can do about a certificate libcurl refused, after libcurl's own text.
std::string CertificateAdvice(long verifyResult)
{
    if (verifyResult == kCertNotYetValid || verifyResult == kCertHasExpired) {
        char now[32] = "";
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&t, &local) != nullptr) {
            std::strftime(now, sizeof now, "%Y-%m-%d %H:%M", &local);
        }
        return "the certificate is not valid at this computer's date and time (" + std::string(now) +
            "): check the computer's date and time";
    }
    for (long unknown : kUnknownIssuerResults) {
        if (verifyResult == unknown) {
            return "the certificate does not lead to a root certificate this computer trusts (an unknown root): "
                   "the system's CA certificates may be out of date, or something on the way replaces the "
                   "server's certificate; a private server's CA goes into the [Update] CaFile setting";
        }
    }
    return {};
}

bool IsUnreachable(CURLcode code)
{
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT ||
        code == CURLE_OPERATION_TIMEDOUT;
}

enum class Reachability { Reachable, Unreachable, NotTested, Cancelled };

// Stops a connection attempt right after the name look-up: libcurl asks for a socket only once it
// has an address.
curl_socket_t RefuseSocket(void* resolved, curlsocktype, curl_sockaddr*)
{
    *static_cast<bool*>(resolved) = true;
    return CURL_SOCKET_BAD;
}

// Looks the name up (the host's, or the proxy's when one is used) into the shared DNS cache,
// bounded by the look-up's own time-out, so that the connection attempts after it find the address
// at once and their time-out is the connection's alone.
Reachability LookUpName(const HttpsGetRequest& request, CURLSH* share)
{
    CurlHandle lookUp(curl_easy_init());
    if (!lookUp) {
        return Reachability::NotTested;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool resolved = false;
    Options options(lookUp.get());
    ApplyConnectionOptions(options, request, share, errorBuffer);
    options.Set(CURLOPT_CONNECT_ONLY, 1L);
    options.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.resolveTimeout.count()));
    options.Set(CURLOPT_OPENSOCKETFUNCTION, RefuseSocket);
    options.Set(CURLOPT_OPENSOCKETDATA, &resolved);
    if (!options.Ok()) {
        return Reachability::NotTested;
    }
    const CURLcode code = curl_easy_perform(lookUp.get());
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        return Reachability::Cancelled;
    }
    return resolved || !IsUnreachable(code) ? Reachability::Reachable : Reachability::Unreachable;
}

// A proxy's refusal of the tunnel: libcurl's number for it, and the proxy's status.
bool ProxyWantsSignIn(CURL* handle)
{
    long connectCode = 0;
    return curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK &&
        connectCode == kHttpProxyAuthRequired;
}

// Opens a fresh connection to the URL's host and port without sending a request. Any failure other
// than "no connection" (a certificate the client refuses, a proxy that wants a sign-in) counts as
// reachable: the request then meets it again and reports it with its text.
Reachability TestReachability(const HttpsGetRequest& request, CURLSH* share)
{
    if (const Reachability named = LookUpName(request, share); named != Reachability::Reachable) {
        return named;
    }
    CurlHandle probe(curl_easy_init());
    if (!probe) {
        return Reachability::NotTested;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Options options(probe.get());
    ApplyConnectionOptions(options, request, share, errorBuffer);
    options.Set(CURLOPT_CONNECT_ONLY, 1L);
    options.Set(CURLOPT_FRESH_CONNECT, 1L);
    if (!options.Ok()) {
        return Reachability::NotTested;
    }
    for (int attempt = 1; attempt <= request.connectAttempts; ++attempt) {
        const CURLcode code = curl_easy_perform(probe.get());
        if (code == CURLE_ABORTED_BY_CALLBACK) {
            return Reachability::Cancelled;
        }
        if (!IsUnreachable(code) || ProxyWantsSignIn(probe.get())) {
            return Reachability::Reachable;
        }
    }
    return Reachability::Unreachable;
}

// Hands the body of a 200 answer to the sink; the bodies of error answers and followed redirects
// are dropped as they arrive.
struct BodyForwarder {
    CURL* handle = nullptr;
    HttpsBodySink* sink = nullptr;
    const HttpsGetRequest* request = nullptr;
    bool begun = false;
    bool stopped = false;

    bool Wanted(long status) const { return BodyWanted(*request, status); }

    bool BeginOnce()
    {
        if (begun) {
            return true;
        }
        begun = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
            length = -1;
        }
        stopped = !sink->Begin(length < 0 ? -1 : static_cast<std::int64_t>(length));
        return !stopped;
    }
};

size_t ReceiveBody(char* data, size_t size, size_t count, void* userdata)
{
    auto& forwarder = *static_cast<BodyForwarder*>(userdata);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(forwarder.handle, CURLINFO_RESPONSE_CODE, &status);
    if (!forwarder.Wanted(status)) {
        return length;
    }
    if (!forwarder.BeginOnce() || !forwarder.sink->Write(data, length)) {
        forwarder.stopped = true;
        return 0;  // stops the transfer with CURLE_WRITE_ERROR
    }
    return length;
}

std::string TransferErrorText(CURLcode code, const char* errorBuffer)
{
    std::string text = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

HttpsGetResult TransportError(CURL* handle, CURLcode code, const char* errorBuffer)
{
    HttpsGetResult result;
    result.outcome = HttpsGetOutcome::TransportError;
    result.transportCode = kCurlCodeBase + static_cast<int>(code);
    result.transportText = TransferErrorText(code, errorBuffer);
    long verifyResult = 0;
    if (code == CURLE_PEER_FAILED_VERIFICATION &&
        curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verifyResult) == CURLE_OK) {
        if (const std::string advice = CertificateAdvice(verifyResult); !advice.empty()) {
            result.transportText += ": " + advice;
        }
    }
    return result;
}

struct Attempt {
    HttpsGetResult result;
    bool connectFailed = false;  // no connection was made: worth one more attempt
};

Attempt RunRequest(CURL* handle, HttpsBodySink& sink, const HttpsGetRequest& request, char* errorBuffer)
{
    BodyForwarder forwarder;
    forwarder.handle = handle;
    forwarder.sink = &sink;
    forwarder.request = &request;
    errorBuffer[0] = '\0';
    if (curl_easy_setopt(handle, CURLOPT_WRITEDATA, &forwarder) != CURLE_OK) {
        return {};
    }
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_off_t tlsDoneUs = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &tlsDoneUs);

    Attempt attempt;
    attempt.result.httpStatus = status;
    if (forwarder.stopped) {
        attempt.result.outcome = HttpsGetOutcome::SinkStopped;
        return attempt;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        attempt.result.outcome = HttpsGetOutcome::Cancelled;
        return attempt;
    }
    if (code == CURLE_PARTIAL_FILE && forwarder.Wanted(status)) {
        // The server closed the connection before the announced length arrived.
        attempt.result.outcome = HttpsGetOutcome::Truncated;
        attempt.result.transportText = TransferErrorText(code, errorBuffer);
        return attempt;
    }
    if (ProxyWantsSignIn(handle)) {
        // The proxy turned the tunnel down after libcurl answered with what the setting had.
        attempt.result.outcome = HttpsGetOutcome::Status;
        attempt.result.httpStatus = kHttpProxyAuthRequired;
        attempt.result.transportText = ProxySignInText();
        return attempt;
    }
    if (code != CURLE_OK) {
        attempt.result = TransportError(handle, code, errorBuffer);
        attempt.result.httpStatus = status;
        attempt.connectFailed = (code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT) && tlsDoneUs == 0;
        return attempt;
    }
    if (!forwarder.Wanted(status)) {
        attempt.result.outcome = HttpsGetOutcome::Status;
        return attempt;
    }
    // A 200 without any body bytes never called the write function.
    if (!forwarder.BeginOnce()) {
        attempt.result.outcome = HttpsGetOutcome::SinkStopped;
        return attempt;
    }
    attempt.result.outcome = HttpsGetOutcome::Complete;
    return attempt;
}

}  // namespace

const int kHttpsNoLengthCode = ENODATA;

HttpsGetResult HttpsGet(const HttpsGetRequest& request, HttpsBodySink& sink)
{
    HttpsGetResult notSent;
    if (!EnsureCurlGlobalInit()) {
        notSent.transportText = "libcurl could not be initialised";
        return notSent;
    }
    CurlShare share(curl_share_init());
    if (!share || curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        notSent.transportText = "libcurl could not be set up";
        return notSent;
    }
    switch (TestReachability(request, share.get())) {
    case Reachability::Unreachable:
        return {HttpsGetOutcome::HostUnreachable, 0, 0, {}};
    case Reachability::Cancelled:
        return {HttpsGetOutcome::Cancelled, 0, 0, {}};
    case Reachability::NotTested:
        notSent.transportText = "libcurl could not be set up";
        return notSent;
    case Reachability::Reachable:
        break;
    }

    CurlHandle handle(curl_easy_init());
    CurlList headers(curl_slist_append(nullptr, request.acceptHeader.c_str()));
    if (!handle || !headers) {
        notSent.transportText = "libcurl could not be set up";
        return notSent;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Options options(handle.get());
    ApplyConnectionOptions(options, request, share.get(), errorBuffer);
    options.Set(CURLOPT_HTTPGET, 1L);
    options.Set(CURLOPT_HTTPHEADER, headers.get());
    options.Set(CURLOPT_FOLLOWLOCATION, 1L);
    options.Set(CURLOPT_MAXREDIRS, kMaxRedirects);
    options.Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    options.Set(CURLOPT_LOW_SPEED_LIMIT, request.minBytesPerSecond);
    options.Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.speedWindow.count()));
    options.Set(CURLOPT_WRITEFUNCTION, ReceiveBody);
    const std::string range = ByteRangeOf(request);
    if (!range.empty()) {
        // Sent with every redirect followed; a server that ignores it answers 200 with the whole
        // body, which the sink stops once it has what it wants.
        options.Set(CURLOPT_RANGE, range.c_str());
    }
    if (!options.Ok()) {
        notSent.transportText = "libcurl refused the request settings";
        return notSent;
    }

    Attempt attempt;
    for (int n = 1; n <= request.connectAttempts; ++n) {
        attempt = RunRequest(handle.get(), sink, request, errorBuffer);
        if (!attempt.connectFailed) {
            break;
        }
    }
    return attempt.result;
}
