#include "update/online_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

constexpr const char* kUpdatePath = "/ftp/SCDB/TW_ULDB.bin";
constexpr const char* kDefaultHttpsPort = "443";
constexpr const char* kAcceptHeader =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
constexpr const char* kPartSuffix = ".part";
// One retry after a failed connection attempt, both for the reachability test and the request.
constexpr int kConnectAttempts = 2;
constexpr long kMaxRedirects = 10;
constexpr long kStallBytesPerSecond = 1;
// The body reaches the file in slices of at most this size.
constexpr std::size_t kWriteSlice = 1024;
constexpr long kHttpOk = 200;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;

bool EnsureCurlGlobalInit()
{
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

std::string ErrnoText(const std::string& what, int error)
{
    return what + ": " + std::system_category().message(error);
}

// Settings shared by the reachability test and the request. Verification of the server's
// certificate and host name is always on.
CURLcode ApplyConnectionOptions(CURL* handle, const std::string& url, const DownloadOptions& options, char* errorBuffer)
{
    CURLcode first = CURLE_OK;
    auto apply = [&first](CURLcode code) {
        if (first == CURLE_OK) {
            first = code;
        }
    };
    apply(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer));
    apply(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()));
    apply(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https"));
    // The download runs on a worker thread: libcurl must not use signals for its time-outs.
    apply(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
    apply(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs));
    apply(curl_easy_setopt(handle, CURLOPT_USERAGENT, options.userAgent.c_str()));
    apply(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
    apply(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!options.caFile.empty()) {
        apply(curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str()));
    }
    return first;
}

bool IsUnreachable(CURLcode code)
{
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT ||
        code == CURLE_OPERATION_TIMEDOUT;
}

enum class Reachability { Reachable, Unreachable, NotTested };

// Opens a fresh connection to the URL's host and port without sending a request. Any failure other
// than "no connection" (a certificate the client refuses, say) counts as reachable: the request
// then meets it again and reports it with its text.
Reachability TestReachability(const std::string& url, const DownloadOptions& options)
{
    CurlHandle probe(curl_easy_init());
    if (!probe) {
        return Reachability::NotTested;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURLcode set = ApplyConnectionOptions(probe.get(), url, options, errorBuffer);
    if (set == CURLE_OK) {
        set = curl_easy_setopt(probe.get(), CURLOPT_CONNECT_ONLY, 1L);
    }
    if (set == CURLE_OK) {
        set = curl_easy_setopt(probe.get(), CURLOPT_FRESH_CONNECT, 1L);
    }
    if (set != CURLE_OK) {
        return Reachability::NotTested;
    }
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        if (!IsUnreachable(curl_easy_perform(probe.get()))) {
            return Reachability::Reachable;
        }
    }
    return Reachability::Unreachable;
}

// "<path>.part": where the body is written until it is known to be complete. Removed again unless
// committed, so a failed download never leaves a partial file behind.
class PartFile {
public:
    explicit PartFile(std::filesystem::path target)
        : m_target(std::move(target)), m_part(m_target.string() + kPartSuffix)
    {}
    ~PartFile()
    {
        CloseQuietly();
        if (m_created && !m_committed) {
            std::error_code ignored;
            std::filesystem::remove(m_part, ignored);
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // 0 or the errno of the failure.
    int Create()
    {
        m_fd = ::open(m_part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            return errno;
        }
        m_created = true;
        return 0;
    }

    int Write(const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return 0;
    }

    // Puts the complete file in place of the target in one step. 0 or the errno of the failure.
    int Commit(std::string& errorText)
    {
        // Flushed first, so a crash right after cannot leave an empty target behind.
        if (::fsync(m_fd) != 0) {
            const int error = errno;
            errorText = ErrnoText(m_part.string(), error);
            return error;
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            const int error = errno;
            errorText = ErrnoText(m_part.string(), error);
            return error;
        }
        std::error_code error;
        std::filesystem::rename(m_part, m_target, error);
        if (error) {
            errorText = m_target.string() + ": " + error.message();
            return error.value();
        }
        m_committed = true;
        return 0;
    }

    const std::filesystem::path& Path() const { return m_part; }

private:
    void CloseQuietly()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    std::filesystem::path m_target;
    std::filesystem::path m_part;
    int m_fd = -1;
    bool m_created = false;
    bool m_committed = false;
};

// Receives the body of one request. Only the body of a 200 answer is kept; the bodies of error
// answers and followed redirects are dropped as they arrive.
struct BodyReceiver {
    CURL* handle = nullptr;
    PartFile* file = nullptr;
    curl_off_t expected = -1;
    curl_off_t received = 0;
    bool started = false;
    // Set when the receiver stopped the transfer itself: an errno value or ENODATA.
    int failure = 0;
    std::string failureText;

    // Checks the Content-Length and creates the file; false (with failure set) when either fails.
    bool Start()
    {
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) != CURLE_OK || expected < 0) {
            failure = ENODATA;
            return false;
        }
        failure = file->Create();
        started = failure == 0;
        return started;
    }
};

size_t ReceiveBody(char* data, size_t size, size_t count, void* userdata)
{
    auto& receiver = *static_cast<BodyReceiver*>(userdata);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(receiver.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != kHttpOk) {
        return length;
    }
    if (!receiver.started && !receiver.Start()) {
        return 0;  // stops the transfer with CURLE_WRITE_ERROR
    }
    for (std::size_t done = 0; done < length;) {
        const std::size_t slice = std::min(kWriteSlice, length - done);
        const int error = receiver.file->Write(data + done, slice);
        if (error != 0) {
            receiver.failure = error;
            receiver.failureText = ErrnoText(receiver.file->Path().string(), error);
            return 0;
        }
        done += slice;
        receiver.received += static_cast<curl_off_t>(slice);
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

struct AttemptOutcome {
    DownloadResult result;
    bool connectFailed = false;  // no connection was made: worth one more attempt
};

AttemptOutcome RunRequest(CURL* handle, const std::filesystem::path& path, char* errorBuffer)
{
    PartFile file(path);
    BodyReceiver receiver;
    receiver.handle = handle;
    receiver.file = &file;
    errorBuffer[0] = '\0';
    if (curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver) != CURLE_OK) {
        return {{kDownloadNotSent, "libcurl refused the body receiver"}, false};
    }
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_off_t tlsDoneUs = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &tlsDoneUs);

    if (receiver.failure != 0) {
        return {{receiver.failure, receiver.failureText}, false};
    }
    if (code == CURLE_PARTIAL_FILE && status == kHttpOk) {
        // The server closed the connection before the announced length arrived.
        return {{kDownloadLengthMismatch, {}}, false};
    }
    if (code != CURLE_OK) {
        const bool connectFailed =
            (code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT) && tlsDoneUs == 0;
        return {{static_cast<int>(code), TransferErrorText(code, errorBuffer)}, connectFailed};
    }
    if (status != kHttpOk) {
        return {{static_cast<int>(status), {}}, false};
    }
    if (!receiver.started && !receiver.Start()) {  // a 200 without any body bytes
        return {{receiver.failure, {}}, false};
    }
    if (receiver.received != receiver.expected) {
        return {{kDownloadLengthMismatch, {}}, false};
    }
    std::string errorText;
    const int error = file.Commit(errorText);
    if (error != 0) {
        return {{error, errorText}, false};
    }
    return {{kDownloadOk, {}}, false};
}

}  // namespace

std::string BuildUpdateUrl(const std::string& host)
{
    std::string authority = host;
    bool hasPort = false;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        hasPort = close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':';
    } else {
        const auto colons = std::count(host.begin(), host.end(), ':');
        if (colons > 1) {
            authority = "[" + host + "]";  // a bare IPv6 address
        }
        hasPort = colons == 1;
    }
    if (!hasPort) {
        authority += ":";
        authority += kDefaultHttpsPort;
    }
    return "https://" + authority + kUpdatePath;
}

DownloadResult DownloadFile(const std::string& url, const std::filesystem::path& path, const DownloadOptions& options)
{
    if (!EnsureCurlGlobalInit()) {
        return {kDownloadNotSent, "libcurl could not be initialised"};
    }
    switch (TestReachability(url, options)) {
    case Reachability::Unreachable:
        return {kDownloadHostUnreachable, {}};
    case Reachability::NotTested:
        return {kDownloadNotSent, "libcurl could not be set up"};
    case Reachability::Reachable:
        break;
    }

    CurlHandle handle(curl_easy_init());
    CurlList headers(curl_slist_append(nullptr, kAcceptHeader));
    if (!handle || !headers) {
        return {kDownloadNotSent, "libcurl could not be set up"};
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* curl = handle.get();
    CURLcode set = ApplyConnectionOptions(curl, url, options, errorBuffer);
    auto apply = [&set](CURLcode code) {
        if (set == CURLE_OK) {
            set = code;
        }
    };
    apply(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    apply(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()));
    apply(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
    apply(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects));
    apply(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    apply(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond));
    apply(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutS));
    apply(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReceiveBody));
    if (set != CURLE_OK) {
        return {kDownloadNotSent, curl_easy_strerror(set)};
    }

    AttemptOutcome outcome;
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        outcome = RunRequest(curl, path, errorBuffer);
        if (!outcome.connectFailed) {
            break;
        }
    }
    return outcome.result;
}
