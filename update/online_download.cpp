#include "update/online_download.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "update/https_get.h"
#include "update/replacing_file.h"

namespace {

constexpr const char* kUpdatePath = "/ftp/SCDB/TW_ULDB.bin";
constexpr const char* kDefaultHttpsPort = "443";
constexpr const char* kAcceptHeader =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
constexpr int kConnectAttempts = 2;
// The body reaches the file in slices of at most this size.
constexpr std::size_t kWriteSlice = 1024;

// Writes the body of a 200 into the part file, counting what arrived against what was announced.
class PartFileSink : public HttpsBodySink {
public:
    explicit PartFileSink(ReplacingFile& file) : m_file(file) {}

    bool Begin(std::int64_t contentLength) override
    {
        m_expected = contentLength;
        if (contentLength < 0) {
            m_failure = {kHttpsNoLengthCode, DownloadFailure::NoContentLength, {}};
            return false;
        }
        return Check(m_file.Create());
    }

    bool Write(const char* data, std::size_t size) override
    {
        for (std::size_t done = 0; done < size;) {
            const std::size_t slice = std::min(kWriteSlice, size - done);
            if (!Check(m_file.Write(data + done, slice))) {
                return false;
            }
            done += slice;
            m_received += static_cast<std::int64_t>(slice);
        }
        return true;
    }

    bool Complete() const { return m_received == m_expected; }
    const DownloadResult& Failure() const { return m_failure; }

private:
    bool Check(int error)
    {
        if (error != 0) {
            m_failure = {error, DownloadFailure::LocalFile,
                         m_file.PartPath().string() + ": " + ReplacingFile::ErrorText(error)};
        }
        return error == 0;
    }

    ReplacingFile& m_file;
    std::int64_t m_expected = -1;
    std::int64_t m_received = 0;
    DownloadResult m_failure;
};

DownloadResult Failed(int code, DownloadFailure failure, std::string text = {})
{
    return {code, failure, std::move(text)};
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
    HttpsGetRequest request;
    request.url = url;
    request.acceptHeader = kAcceptHeader;
    request.userAgent = options.userAgent;
    request.caFile = options.caFile;
    request.connectTimeout = options.connectTimeout;
    request.connectAttempts = kConnectAttempts;
    request.minBytesPerSecond = options.minBytesPerSecond;
    request.speedWindow = options.speedWindow;
    request.cancel = options.cancel;

    ReplacingFile file(path);
    PartFileSink sink(file);
    const HttpsGetResult got = HttpsGet(request, sink);
    switch (got.outcome) {
    case HttpsGetOutcome::Complete:
        break;
    case HttpsGetOutcome::HostUnreachable:
        return Failed(kDownloadHostUnreachable, DownloadFailure::HostUnreachable);
    case HttpsGetOutcome::NotSent:
        return Failed(kDownloadNotSent, DownloadFailure::NotSent, got.transportText);
    case HttpsGetOutcome::Status:
        return Failed(static_cast<int>(got.httpStatus), DownloadFailure::HttpStatus);
    case HttpsGetOutcome::Truncated:
        return Failed(kDownloadLengthMismatch, DownloadFailure::LengthMismatch, got.transportText);
    case HttpsGetOutcome::TransportError:
        return Failed(got.transportCode, DownloadFailure::Transport, got.transportText);
    case HttpsGetOutcome::SinkStopped:
        return sink.Failure();
    case HttpsGetOutcome::Cancelled:
        return Failed(kDownloadNotSent, DownloadFailure::Cancelled);
    }
    if (!sink.Complete()) {
        return Failed(kDownloadLengthMismatch, DownloadFailure::LengthMismatch);
    }
    if (const int error = file.Finish(); error != 0) {
        return Failed(error, DownloadFailure::LocalFile,
                      file.PartPath().string() + ": " + ReplacingFile::ErrorText(error));
    }
    if (options.accept && !options.accept(file.PartPath())) {
        return Failed(kDownloadNotSent, DownloadFailure::Rejected);
    }
    if (const int error = file.Commit(); error != 0) {
        return Failed(error, DownloadFailure::LocalFile, path.string() + ": " + ReplacingFile::ErrorText(error));
    }
    return {kDownloadOk, DownloadFailure::None, {}};
}
