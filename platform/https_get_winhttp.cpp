// The HTTPS GET over WinHTTP: the system's proxy settings and certificate store, an extra CA file
// checked on the server's chain, redirects followed one by one and only to https, a name look-up
// with its own bound, a connection time-out with one retry, and a floor on the transfer speed. A
// proxy that wants a sign-in gets the logged-on user's own (NTLM or Negotiate) once; a certificate
// the system refuses is explained from WinHTTP's secure-failure details.
//
// WinHTTP runs asynchronously here and this thread waits for each step in short slices, so that
// the cancel flag and the speed floor are looked at while a step hangs: a synchronous call may
// stay blocked in its receive after its handle is closed (wine does so) until the server goes.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/wide_text_win32.h"
#include "platform/https_get.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
// How often a wait for WinHTTP looks at the cancel flag and the speed floor.
constexpr std::chrono::milliseconds kWaitSlice{50};
// WinHTTP's own send and receive time-outs stay this far behind the speed floor's window: the
// floor, which sees a trickle as well as silence, is what ends a slow transfer.
constexpr std::chrono::seconds kTimeoutMargin{10};
// Body bytes asked for in one read.
constexpr DWORD kReadSize = 16 * 1024;
// A CA file is a few certificates; anything larger is not one.
constexpr std::size_t kMaxCaFileBytes = 1024 * 1024;
// Wine reports some failures with the socket layer's numbers where Windows has WinHTTP's.
constexpr DWORD kSocketAborted = 10053;
constexpr DWORD kSocketReset = 10054;
constexpr DWORD kSocketTimedOut = 10060;
constexpr DWORD kSocketRefused = 10061;

constexpr char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kPemEnd[] = "-----END CERTIFICATE-----";

// --- text ----------------------------------------------------------------------------------------

// 8-bit text reaches the download from the command line in the ANSI code page and from
// VekConfig.ini, which an editor may have saved as UTF-8: valid UTF-8 is taken as such.
std::wstring WidenText(const std::string& text)
{
    if (auto utf8 = WidenValidUtf8(text)) {
        return *utf8;
    }
    return WidenAnsi(text);
}

// WinHTTP's own texts live in its module; the system's in the system.
std::string ErrorText(DWORD code)
{
    const bool ownCode = code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST;
    const HMODULE module = ownCode ? ::GetModuleHandleW(L"winhttp.dll") : nullptr;
    const DWORD source = module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | source,
                                          module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? Narrow(std::wstring_view(buffer, length)) : std::string();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    if (!text.empty()) {
        return text;
    }
    // Wine's WinHTTP has no texts of its own.
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
        return "the operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "the server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "the connection to the server could not be made";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "the connection with the server was reset or ended";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
        return "the secure connection failed: the server's certificate was refused";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "the server's answer could not be understood";
    default:
        return "WinHTTP error " + std::to_string(code);
    }
}

// The socket layer's numbers become WinHTTP's, so the user reads the same code everywhere.
DWORD NormalisedCode(DWORD code)
{
    switch (code) {
    case kSocketTimedOut:
        return ERROR_WINHTTP_TIMEOUT;
    case kSocketAborted:
    case kSocketReset:
        return ERROR_WINHTTP_CONNECTION_ERROR;
    default:
        return code;
    }
}

HttpsGetResult TransportError(DWORD code, std::string text = {})
{
    HttpsGetResult result;
    result.outcome = HttpsGetOutcome::TransportError;
    result.transportCode = static_cast<int>(NormalisedCode(code));
    result.transportText = text.empty() ? ErrorText(NormalisedCode(code)) : std::move(text);
    return result;
}

HttpsGetResult NotSent(std::string text)
{
    HttpsGetResult result;
    result.transportText = std::move(text);
    return result;
}

// --- handles -------------------------------------------------------------------------------------

struct InternetCloser {
    void operator()(void* handle) const { ::WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

struct StoreCloser {
    void operator()(void* store) const { ::CertCloseStore(store, 0); }
};
using CertStore = std::unique_ptr<void, StoreCloser>;

struct CertFreer {
    void operator()(const CERT_CONTEXT* cert) const { ::CertFreeCertificateContext(cert); }
    void operator()(const CERT_CHAIN_CONTEXT* chain) const { ::CertFreeCertificateChain(chain); }
};
using CertContext = std::unique_ptr<const CERT_CONTEXT, CertFreer>;
using ChainContext = std::unique_ptr<const CERT_CHAIN_CONTEXT, CertFreer>;

// --- the address ---------------------------------------------------------------------------------

struct Target {
    std::wstring url;
    std::wstring host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
    std::wstring object;  // path and query
};

std::optional<Target> ParseHttpsUrl(const std::wstring& url)
{
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        parts.nScheme != INTERNET_SCHEME_HTTPS || parts.dwHostNameLength == 0) {
        return std::nullopt;
    }
    Target target;
    target.url = url;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.object.empty()) {
        target.object = L"/";
    }
    return target;
}

// A Location header against the address that gave it: absolute, scheme-relative or a path.
std::wstring ResolveLocation(const Target& base, const std::wstring& location)
{
    if (location.find(L"://") != std::wstring::npos) {
        return location;
    }
    const std::wstring origin = L"https://" + base.host + L":" + std::to_wstring(base.port);
    if (location.starts_with(L"//")) {
        return L"https:" + location;
    }
    if (location.starts_with(L"/")) {
        return origin + location;
    }
    const std::wstring path = base.object.substr(0, base.object.find_first_of(L"?#"));
    return origin + path.substr(0, path.rfind(L'/') + 1) + location;
}

// --- the extra CA file ---------------------------------------------------------------------------

struct CaFile {
    CertStore store;
    std::vector<CertContext> certificates;
};

std::optional<std::string> ReadSmallFile(const std::wstring& path, DWORD& error)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    error = ERROR_SUCCESS;
    while (content.size() <= kMaxCaFileBytes) {
        if (!::ReadFile(file, buffer, sizeof(buffer), &read, nullptr)) {
            error = ::GetLastError();
            break;
        }
        if (read == 0) {
            break;
        }
        content.append(buffer, read);
    }
    ::CloseHandle(file);
    if (error == ERROR_SUCCESS && content.size() > kMaxCaFileBytes) {
        error = ERROR_FILE_TOO_LARGE;
    }
    return error == ERROR_SUCCESS ? std::optional<std::string>(std::move(content)) : std::nullopt;
}

// Every PEM certificate of the file, in a memory store of its own. The text says why not.
std::optional<CaFile> LoadCaFile(const std::string& name, std::string& why)
{
    DWORD error = ERROR_SUCCESS;
    const std::optional<std::string> pem = ReadSmallFile(WidenText(name), error);
    if (!pem) {
        why = "cannot read the CA file " + name + ": " + ErrorText(error);
        return std::nullopt;
    }
    CaFile ca;
    ca.store.reset(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
    if (!ca.store) {
        why = "cannot make a certificate store: " + ErrorText(::GetLastError());
        return std::nullopt;
    }
    for (std::size_t begin = pem->find(kPemBegin); begin != std::string::npos; begin = pem->find(kPemBegin, begin)) {
        const std::size_t end = pem->find(kPemEnd, begin);
        if (end == std::string::npos) {
            break;
        }
        const std::size_t blockEnd = end + sizeof(kPemEnd) - 1;
        const char* block = pem->data() + begin;
        const DWORD blockSize = static_cast<DWORD>(blockEnd - begin);
        begin = blockEnd;
        DWORD derSize = 0;
        if (!::CryptStringToBinaryA(block, blockSize, CRYPT_STRING_BASE64HEADER, nullptr, &derSize, nullptr, nullptr)) {
            continue;
        }
        std::vector<BYTE> der(derSize);
        const CERT_CONTEXT* added = nullptr;
        if (::CryptStringToBinaryA(block, blockSize, CRYPT_STRING_BASE64HEADER, der.data(), &derSize, nullptr,
                                   nullptr) &&
            ::CertAddEncodedCertificateToStore(ca.store.get(), X509_ASN_ENCODING, der.data(), derSize,
                                               CERT_STORE_ADD_ALWAYS, &added)) {
            ca.certificates.emplace_back(added);
        }
    }
    if (ca.certificates.empty()) {
        why = "the CA file " + name + " holds no PEM certificate";
        return std::nullopt;
    }
    return ca;
}

bool SameCertificate(const CERT_CONTEXT* a, const CERT_CONTEXT* b)
{
    return a->cbCertEncoded == b->cbCertEncoded &&
        std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded);
}

// WinHTTP's number and the reason in words for what the chain policy found.
struct PolicyRefusal {
    DWORD code;
    const char* reason;
};

PolicyRefusal DescribePolicyError(LONG policyError)
{
    switch (static_cast<HRESULT>(policyError)) {
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
        return {ERROR_WINHTTP_SECURE_INVALID_CA, "it leads neither to the CA file nor to a root the system trusts"};
    case CERT_E_CN_NO_MATCH:
        return {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, "it was issued for another host name"};
    case CERT_E_EXPIRED:
        return {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, "it is not valid at this PC's date and time"};
    case CERT_E_REVOKED:
        return {ERROR_WINHTTP_SECURE_CERT_REVOKED, "it has been revoked"};
    case CERT_E_WRONG_USAGE:
        return {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, "it is not meant for a server"};
    default:
        return {ERROR_WINHTTP_SECURE_FAILURE, "the system's check of it failed"};
    }
}

// The PC's clock as the user reads it, for a certificate whose dates do not cover it.
std::string LocalNow()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute);
    return text;
}

std::string CheckTheClock()
{
    return "check the PC's date and time (now " + LocalNow() + ")";
}

constexpr const char* kUnknownRootAdvice =
    "it does not lead to a root certificate this PC trusts (an unknown root): the PC's root certificates may be "
    "out of date (Windows Update brings new ones), or a program on the PC or the network (a virus scanner, a "
    "company proxy) replaces the server's certificate";

// What WinHTTP's secure-failure details (WINHTTP_CALLBACK_STATUS_FLAG_*) say, in words a user can
// act on; the first that applies.
std::string ExplainSecureFailure(DWORD flags)
{
    std::string why;
    if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) != 0) {
        why = "it is not valid at this PC's date and time: " + CheckTheClock();
    } else if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) != 0) {
        why = kUnknownRootAdvice;
    } else if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) != 0) {
        why = "it was issued for another host name: check the update server setting";
    } else if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) != 0) {
        why = "it has been revoked by its issuer";
    } else if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) != 0) {
        why = "whether it was revoked could not be checked: the issuer's revocation server cannot be reached";
    } else if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT) != 0) {
        why = "it is not a valid certificate";
    } else if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR) != 0) {
        return "the secure connection failed: the PC and the server agree on no TLS version or cipher";
    } else {
        return {};
    }
    return "the server's certificate was refused: " + why;
}

// With a CA file WinHTTP lets an unknown root pass, and this takes its place: the server's chain,
// built with the CA file's certificates at hand, must end in one of them, or else be trusted by
// the system as it stands; then the SSL policy checks the host name, the dates and the usage.
std::optional<HttpsGetResult> CheckServerCertificate(HINTERNET request, const CaFile& ca, const std::wstring& host)
{
    const CERT_CONTEXT* raw = nullptr;
    DWORD size = sizeof(raw);
    if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) || raw == nullptr) {
        return TransportError(ERROR_WINHTTP_SECURE_FAILURE, "the server's certificate cannot be read");
    }
    const CertContext server(raw);

    // The CA file beside the intermediate certificates the server sent.
    CertStore extra(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!extra || !::CertAddStoreToCollection(extra.get(), ca.store.get(), 0, 0) ||
        (server->hCertStore != nullptr && !::CertAddStoreToCollection(extra.get(), server->hCertStore, 0, 0))) {
        return TransportError(ERROR_WINHTTP_SECURE_FAILURE, "cannot make a certificate store");
    }
    LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof(chainPara);
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
    const CERT_CHAIN_CONTEXT* rawChain = nullptr;
    if (!::CertGetCertificateChain(nullptr, server.get(), nullptr, extra.get(), &chainPara, 0, nullptr, &rawChain)) {
        return TransportError(ERROR_WINHTTP_SECURE_FAILURE,
                              "the server's certificate chain cannot be built: " + ErrorText(::GetLastError()));
    }
    const ChainContext chain(rawChain);

    bool anchoredInCaFile = false;
    if (chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        const CERT_CONTEXT* root = simple->rgpElement[simple->cElement - 1]->pCertContext;
        for (const CertContext& anchor : ca.certificates) {
            anchoredInCaFile = anchoredInCaFile || SameCertificate(root, anchor.get());
        }
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = anchoredInCaFile ? SECURITY_FLAG_IGNORE_UNKNOWN_CA : 0;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof(policy);
    policy.dwFlags = anchoredInCaFile ? CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG : 0;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
        return TransportError(ERROR_WINHTTP_SECURE_FAILURE,
                              "the server's certificate cannot be checked: " + ErrorText(::GetLastError()));
    }
    if (status.dwError != 0) {
        const PolicyRefusal refusal = DescribePolicyError(static_cast<LONG>(status.dwError));
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%08lX", static_cast<unsigned long>(status.dwError));
        std::string text = std::string("the server's certificate was refused: ") + refusal.reason + " (0x" + hex + ")";
        if (refusal.code == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID) {
            text += ": " + CheckTheClock();
        }
        return TransportError(refusal.code, text);
    }
    return std::nullopt;
}

// --- waiting for WinHTTP -------------------------------------------------------------------------

// What WinHTTP's callback hands to the thread that runs the exchange. After a give-up the request
// handle is closed and WinHTTP may still call back (wine first finishes a receive that blocks), so
// the state, the read buffer with it, lives until WinHTTP reports the handle gone.
struct CallState {
    std::mutex mutex;
    std::condition_variable changed;
    bool completed = false;
    DWORD status = 0;  // the completion: WINHTTP_CALLBACK_STATUS_*
    DWORD error = 0;  // for REQUEST_ERROR
    DWORD bytes = 0;  // for DATA_AVAILABLE and READ_COMPLETE
    bool connected = false;  // a connection to the server (or proxy) was made
    DWORD secureFailure = 0;  // WINHTTP_CALLBACK_STATUS_FLAG_* of a refused secure connection
    std::vector<char> buffer = std::vector<char>(kReadSize);
};
// The request's context value: one owner of the state, released with the handle.
using StateKeeper = std::shared_ptr<CallState>;

void CALLBACK OnWinHttpStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
{
    auto* keeper = reinterpret_cast<StateKeeper*>(context);
    if (keeper == nullptr) {
        return;  // the session and connection handles carry no state
    }
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete keeper;
        return;
    }
    CallState& state = **keeper;
    std::lock_guard<std::mutex> lock(state.mutex);
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
        state.connected = true;
        return;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        // The details come before the request error they explain.
        if (info != nullptr && infoLength >= sizeof(DWORD)) {
            state.secureFailure |= *static_cast<DWORD*>(info);
        }
        return;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        state.bytes = info != nullptr ? *static_cast<DWORD*>(info) : 0;
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        state.bytes = infoLength;
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        state.error =
            info != nullptr ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
        break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        break;
    default:
        return;
    }
    state.status = status;
    state.completed = true;
    state.changed.notify_all();
}

constexpr DWORD kNotifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
    WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE;

// Ends a transfer from this thread: on the cancel flag, or when fewer bytes than the floor asks for
// arrived within the last window (silence counts as well as a trickle).
class Watch {
public:
    enum class Verdict { Go, Cancelled, TooSlow };

    explicit Watch(const HttpsGetRequest& request)
        : m_cancel(request.cancel),
          m_minBytesPerSecond(request.minBytesPerSecond),
          m_window(request.speedWindow),
          m_start(Clock::now())
    {
        m_samples.push_back({m_start, 0});
    }

    void Received(std::size_t bytes) { m_total += static_cast<std::int64_t>(bytes); }

    Verdict Look()
    {
        if (m_cancel != nullptr && m_cancel->load()) {
            return Verdict::Cancelled;
        }
        const Clock::time_point now = Clock::now();
        if (m_samples.back().bytes != m_total || now - m_samples.back().at >= kWaitSlice) {
            m_samples.push_back({now, m_total});
        }
        // The newest sample at least a window old is the base the window is measured from.
        while (m_samples.size() > 1 && now - m_samples[1].at >= m_window) {
            m_samples.pop_front();
        }
        if (m_minBytesPerSecond <= 0 || now - m_start < m_window) {
            return Verdict::Go;
        }
        const std::int64_t needed = static_cast<std::int64_t>(m_minBytesPerSecond) * m_window.count();
        return m_total - m_samples.front().bytes < needed ? Verdict::TooSlow : Verdict::Go;
    }

    HttpsGetResult TooSlowResult() const
    {
        return TransportError(ERROR_WINHTTP_TIMEOUT,
                              "the server sent less than " + std::to_string(m_minBytesPerSecond) +
                                  " bytes a second for " + std::to_string(m_window.count()) + " s");
    }

private:
    struct Sample {
        Clock::time_point at;
        std::int64_t bytes;
    };
    const std::atomic<bool>* m_cancel;
    long m_minBytesPerSecond;
    std::chrono::seconds m_window;
    Clock::time_point m_start;
    std::int64_t m_total = 0;
    std::deque<Sample> m_samples;
};

// One request handle with its state.
class Call {
public:
    Call(HINTERNET connection, const Target& target) : m_state(std::make_shared<CallState>())
    {
        m_handle.reset(::WinHttpOpenRequest(connection, L"GET", target.object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
        if (!m_handle) {
            m_openError = ::GetLastError();
            return;
        }
        auto* keeper = new StateKeeper(m_state);
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(keeper);
        if (!::WinHttpSetOption(m_handle.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
            delete keeper;
            m_openError = ::GetLastError();
            m_handle.reset();
        }
    }

    HINTERNET Handle() const { return m_handle.get(); }
    DWORD OpenError() const { return m_openError; }
    CallState& State() { return *m_state; }
    bool Connected()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->connected;
    }
    DWORD SecureFailure()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->secureFailure;
    }

    // Starts a step; its completion comes through the callback.
    void Arm()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->completed = false;
        m_state->status = 0;
        m_state->error = 0;
        m_state->bytes = 0;
    }

    struct Completion {
        Watch::Verdict verdict = Watch::Verdict::Go;
        DWORD status = 0;
        DWORD error = 0;
        DWORD bytes = 0;
    };

    // Waits for the step armed last, looking at the cancel flag and the speed floor at least once
    // and then every slice: steps that each complete quickly can still add up to a trickle.
    Completion Await(Watch& watch)
    {
        for (;;) {
            bool completed = false;
            Completion completion;
            {
                std::unique_lock<std::mutex> lock(m_state->mutex);
                completed = m_state->changed.wait_for(lock, kWaitSlice, [this] { return m_state->completed; });
                completion = {Watch::Verdict::Go, m_state->status, m_state->error, m_state->bytes};
            }
            completion.verdict = watch.Look();
            if (completed || completion.verdict != Watch::Verdict::Go) {
                return completion;
            }
        }
    }

private:
    std::shared_ptr<CallState> m_state;
    InternetHandle m_handle;
    DWORD m_openError = ERROR_SUCCESS;
};

bool IsConnectFailure(DWORD code)
{
    return code == ERROR_WINHTTP_CANNOT_CONNECT || code == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
        code == ERROR_WINHTTP_TIMEOUT || code == kSocketTimedOut || code == kSocketRefused;
}

// --- the exchange --------------------------------------------------------------------------------

// The system's proxy settings as they apply to each address (Windows 8.1 on); older systems get
// WinHTTP's own default. A named proxy takes their place.
InternetHandle OpenSession(const std::wstring& agent, const std::wstring& proxy)
{
    InternetHandle session(proxy.empty() ? ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr,
                                                         nullptr, WINHTTP_FLAG_ASYNC)
                                         : ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                                         WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session && proxy.empty()) {
        session.reset(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    }
    if (session &&
        ::WinHttpSetStatusCallback(session.get(), OnWinHttpStatus, kNotifications, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
        session.reset();
    }
    return session;
}

bool SetDword(HINTERNET handle, DWORD option, DWORD value)
{
    return ::WinHttpSetOption(handle, option, &value, sizeof(value)) != 0;
}

// Asks for the first bytes only, when that is all the caller wants.
bool AddRangeHeader(HINTERNET handle, const HttpsGetRequest& request)
{
    const std::string range = ByteRangeOf(request);
    if (range.empty()) {
        return true;
    }
    const std::wstring header = WidenText("Range: bytes=" + range);
    return ::WinHttpAddRequestHeaders(handle, header.c_str(), static_cast<DWORD>(-1),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) != 0;
}

// Time-outs belong on the request handle; the one for the response's headers has its own option.
bool ConfigureRequest(HINTERNET handle, const HttpsGetRequest& request, const std::wstring& acceptHeader,
                      bool withCaFile)
{
    // The name look-up has its own bound: a cold look-up must not eat the connection time-out.
    const int resolve = static_cast<int>(request.resolveTimeout.count());
    const int connect = static_cast<int>(request.connectTimeout.count());
    const int transfer = static_cast<int>(std::chrono::milliseconds(request.speedWindow + kTimeoutMargin).count());
    DWORD security = 0;
    DWORD securitySize = sizeof(security);
    return ::WinHttpSetTimeouts(handle, resolve, connect, transfer, transfer) &&
        SetDword(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(transfer)) &&
        // Redirects are followed here, so that each address is checked before it is asked.
        SetDword(handle, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS) &&
        // Added only when the request holds no Accept header yet.
        (::WinHttpAddRequestHeaders(handle, acceptHeader.c_str(), static_cast<DWORD>(-1),
                                    WINHTTP_ADDREQ_FLAG_ADD_IF_NEW) ||
         ::GetLastError() == ERROR_WINHTTP_HEADER_ALREADY_EXISTS) &&
        AddRangeHeader(handle, request) &&
        (!withCaFile ||
         (::WinHttpQueryOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &security, &securitySize) &&
          SetDword(handle, WINHTTP_OPTION_SECURITY_FLAGS, security | SECURITY_FLAG_IGNORE_UNKNOWN_CA)));
}

std::optional<DWORD> StatusCode(HINTERNET handle)
{
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!::WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    return status;
}

std::optional<std::wstring> TextHeader(HINTERNET handle, DWORD header)
{
    DWORD size = 0;
    ::WinHttpQueryHeaders(handle, header, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(handle, header, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

// The announced length, or -1 when there is none (or none that is a number).
std::int64_t ContentLength(HINTERNET handle)
{
    const std::optional<std::wstring> text = TextHeader(handle, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text || text->empty()) {
        return -1;
    }
    std::int64_t value = 0;
    for (wchar_t c : *text) {
        if (c < L'0' || c > L'9' || value > (INT64_MAX - 9) / 10) {
            return -1;
        }
        value = value * 10 + (c - L'0');
    }
    return value;
}

bool IsRedirect(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
    std::optional<HttpsGetResult> result;  // the exchange's end
    std::wstring location;  // otherwise the address to go on to
};

HttpsGetResult GaveUp(Watch::Verdict verdict, const Watch& watch)
{
    if (verdict == Watch::Verdict::Cancelled) {
        return {HttpsGetOutcome::Cancelled, 0, 0, {}};
    }
    return watch.TooSlowResult();
}

// The body of a 200 (or of the 206 a range asked for), read as it arrives and handed to the sink.
HttpsGetResult ReadBody(Call& call, HttpsBodySink& sink, Watch& watch, DWORD status)
{
    const std::int64_t announced = ContentLength(call.Handle());
    HttpsGetResult result;
    result.httpStatus = static_cast<long>(status);
    if (!sink.Begin(announced)) {
        result.outcome = HttpsGetOutcome::SinkStopped;
        return result;
    }
    std::int64_t received = 0;
    for (;;) {
        call.Arm();
        if (!::WinHttpQueryDataAvailable(call.Handle(), nullptr)) {
            return TransportError(::GetLastError());
        }
        Call::Completion available = call.Await(watch);
        if (available.verdict != Watch::Verdict::Go) {
            return GaveUp(available.verdict, watch);
        }
        if (available.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
            return TransportError(available.error);
        }
        if (available.bytes == 0) {
            break;
        }
        call.Arm();
        const DWORD wanted = std::min<DWORD>(available.bytes, kReadSize);
        if (!::WinHttpReadData(call.Handle(), call.State().buffer.data(), wanted, nullptr)) {
            return TransportError(::GetLastError());
        }
        const Call::Completion read = call.Await(watch);
        if (read.verdict != Watch::Verdict::Go) {
            return GaveUp(read.verdict, watch);
        }
        if (read.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
            return TransportError(read.error);
        }
        if (read.bytes == 0) {
            break;
        }
        watch.Received(read.bytes);
        received += read.bytes;
        // This thread owns the buffer again once the read has completed.
        if (!sink.Write(call.State().buffer.data(), read.bytes)) {
            result.outcome = HttpsGetOutcome::SinkStopped;
            return result;
        }
    }
    if (announced >= 0 && received < announced) {
        result.outcome = HttpsGetOutcome::Truncated;
        result.transportText =
            "the connection ended after " + std::to_string(received) + " of " + std::to_string(announced) + " bytes";
        return result;
    }
    result.outcome = HttpsGetOutcome::Complete;
    return result;
}

// A request error, explained from WinHTTP's secure-failure details when the system refused the
// secure connection.
HttpsGetResult RequestError(Call& call, DWORD error)
{
    if (const std::string why = ExplainSecureFailure(call.SecureFailure()); !why.empty()) {
        return TransportError(error, why);
    }
    return TransportError(error);
}

// Sends the request and waits for the answer's headers: nothing once they are in, otherwise how the
// exchange ended. *noConnection tells a failure before any connection was made.
std::optional<HttpsGetResult> SendAndReceive(Call& call, Watch& watch, bool* noConnection)
{
    *noConnection = false;
    call.Arm();
    if (!::WinHttpSendRequest(call.Handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return NotSent("the request could not be sent: " + ErrorText(::GetLastError()));
    }
    const Call::Completion sent = call.Await(watch);
    if (sent.verdict != Watch::Verdict::Go) {
        return GaveUp(sent.verdict, watch);
    }
    if (sent.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
        *noConnection = !call.Connected() && IsConnectFailure(sent.error);
        return RequestError(call, sent.error);
    }
    call.Arm();
    if (!::WinHttpReceiveResponse(call.Handle(), nullptr)) {
        return TransportError(::GetLastError());
    }
    const Call::Completion headers = call.Await(watch);
    if (headers.verdict != Watch::Verdict::Go) {
        return GaveUp(headers.verdict, watch);
    }
    if (headers.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
        return RequestError(call, headers.error);
    }
    return std::nullopt;
}

HttpsGetResult ProxySignInRefused(std::string why)
{
    return {HttpsGetOutcome::Status, kHttpProxyAuthRequired, 0, std::move(why)};
}

// For a proxy that asks for a sign-in (407): the logged-on user's own Windows sign-in, Negotiate
// (Kerberos or NTLM) before NTLM. No user name and password are given, so WinHTTP signs in with
// the user's default credentials, which its automatic logon policy allows for proxies. Empty when
// the sign-in is set for the next send; otherwise why the proxy cannot be signed in to.
std::string OfferOwnSignIn(HINTERNET request)
{
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!::WinHttpQueryAuthSchemes(request, &supported, &first, &target)) {
        return "the proxy asks for a sign-in (HTTP 407) but names no scheme WinHTTP knows: " +
            ErrorText(::GetLastError());
    }
    DWORD scheme = 0;
    if ((supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) != 0) {
        scheme = WINHTTP_AUTH_SCHEME_NEGOTIATE;
    } else if ((supported & WINHTTP_AUTH_SCHEME_NTLM) != 0) {
        scheme = WINHTTP_AUTH_SCHEME_NTLM;
    } else {
        return "the proxy asks for a user name and password (HTTP 407) and takes no Windows sign-in: ask the "
               "network's administrator to let the update server through the proxy";
    }
    if (!::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr)) {
        return "the proxy asks for a sign-in (HTTP 407) and the Windows sign-in cannot be offered: " +
            ErrorText(::GetLastError());
    }
    return {};
}

// One address: connect (with one retry), sign in to a proxy that asks (once), check the server's
// certificate, read the answer.
Hop AskOnce(HINTERNET session, const Target& target, const HttpsGetRequest& request, const CaFile* ca,
            bool firstAddress, HttpsBodySink& sink, Watch& watch)
{
    const InternetHandle connection(::WinHttpConnect(session, target.host.c_str(), target.port, 0));
    if (!connection) {
        return {NotSent("cannot open a connection handle: " + ErrorText(::GetLastError())), {}};
    }
    const std::wstring acceptHeader = WidenText(request.acceptHeader);
    for (int attempt = 1;; ++attempt) {
        Call call(connection.get(), target);
        if (call.Handle() == nullptr) {
            return {NotSent("cannot open a request: " + ErrorText(call.OpenError())), {}};
        }
        if (!ConfigureRequest(call.Handle(), request, acceptHeader, ca != nullptr)) {
            return {NotSent("WinHTTP refused the request settings: " + ErrorText(::GetLastError())), {}};
        }
        bool signInOffered = false;
        bool connectAgain = false;
        std::optional<DWORD> status;
        for (;;) {
            bool noConnection = false;
            if (std::optional<HttpsGetResult> ended = SendAndReceive(call, watch, &noConnection)) {
                // No connection was made: nothing was sent. The first address stands for the test
                // whether the host can be reached at all.
                if (noConnection && !signInOffered) {
                    connectAgain = attempt < request.connectAttempts;
                    if (!connectAgain && firstAddress) {
                        return {HttpsGetResult{HttpsGetOutcome::HostUnreachable, 0, 0, {}}, {}};
                    }
                }
                if (connectAgain) {
                    break;
                }
                if (signInOffered && ended->outcome == HttpsGetOutcome::TransportError) {
                    // The system could not make the sign-in it was asked for (no NTLM or Negotiate
                    // of its own, say).
                    return {ProxySignInRefused("the proxy asks for a sign-in (HTTP 407) and the Windows sign-in "
                                               "cannot be offered: " +
                                               ended->transportText),
                            {}};
                }
                return {std::move(ended), {}};
            }
            status = StatusCode(call.Handle());
            if (!status) {
                return {NotSent("the answer has no status"), {}};
            }
            if (*status != static_cast<DWORD>(kHttpProxyAuthRequired)) {
                break;
            }
            // The proxy's answer, before any connection to the server: it gets one sign-in.
            if (signInOffered) {
                return {ProxySignInRefused("the proxy did not accept the Windows sign-in of the logged-on user "
                                           "(HTTP 407): ask the network's administrator to let the update server "
                                           "through the proxy"),
                        {}};
            }
            if (std::string why = OfferOwnSignIn(call.Handle()); !why.empty()) {
                return {ProxySignInRefused(std::move(why)), {}};
            }
            signInOffered = true;
        }
        if (connectAgain) {
            continue;
        }
        // The answer's headers are in, but nothing of it is acted on before the check: WinHTTP
        // shows the server's certificate only once the request went out.
        if (ca != nullptr) {
            if (std::optional<HttpsGetResult> refused = CheckServerCertificate(call.Handle(), *ca, target.host)) {
                return {std::move(refused), {}};
            }
        }
        if (IsRedirect(*status)) {
            const std::optional<std::wstring> location = TextHeader(call.Handle(), WINHTTP_QUERY_LOCATION);
            if (!location || location->empty()) {
                return {TransportError(ERROR_WINHTTP_REDIRECT_FAILED, "a redirect without a Location"), {}};
            }
            return {std::nullopt, ResolveLocation(target, *location)};
        }
        if (!BodyWanted(request, static_cast<long>(*status))) {
            return {HttpsGetResult{HttpsGetOutcome::Status, static_cast<long>(*status), 0, {}}, {}};
        }
        return {ReadBody(call, sink, watch, *status), {}};
    }
}

}  // namespace

const int kHttpsNoLengthCode = ERROR_WINHTTP_HEADER_NOT_FOUND;

HttpsGetResult HttpsGet(const HttpsGetRequest& request, HttpsBodySink& sink)
{
    std::optional<Target> target = ParseHttpsUrl(WidenText(request.url));
    if (!target) {
        return NotSent("not an https address: " + request.url);
    }
    std::optional<CaFile> ca;
    if (!request.caFile.empty()) {
        std::string why;
        ca = LoadCaFile(request.caFile, why);
        if (!ca) {
            return TransportError(ERROR_WINHTTP_SECURE_FAILURE, why);
        }
    }
    const InternetHandle session = OpenSession(WidenText(request.userAgent), WidenText(request.proxy));
    if (!session) {
        return NotSent("WinHTTP could not be set up: " + ErrorText(::GetLastError()));
    }
    Watch watch(request);
    for (int redirects = 0;; ++redirects) {
        Hop hop = AskOnce(session.get(), *target, request, ca ? &*ca : nullptr, redirects == 0, sink, watch);
        if (hop.result) {
            return *hop.result;
        }
        if (redirects == kMaxRedirects) {
            return TransportError(ERROR_WINHTTP_REDIRECT_FAILED,
                                  "more than " + std::to_string(kMaxRedirects) + " redirects");
        }
        target = ParseHttpsUrl(hop.location);
        if (!target) {
            return TransportError(ERROR_WINHTTP_REDIRECT_FAILED,
                                  "a redirect to " + Narrow(hop.location) + " was refused: only https is followed");
        }
    }
}
