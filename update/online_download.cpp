/*
 * Downloads the update database over HTTPS into a part file and replaces the target only after the
 * body is complete, finished on disk and accepted. Every failure becomes a DownloadResult with a
 * code and a kind. HttpsGet feeds the body to PartFileSink, which creates the part file in Begin
 * and counts written bytes against the announced length. ExchangeFailure maps the exchange's
 * outcome, and DownloadFile then checks, in order, the sink's own failure, completeness, Finish,
 * the accept callback and Commit. HostProblem checks the configured host, BuildUpdateUrl shapes it
 * into a URL, and DescribeDownloadFailure turns a result into one English line.
 */
#include "update/online_download.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/https_get.h"
#include "platform/replacing_file.h"
#include "platform/settings.h"

namespace {

constexpr const char* kUpdatePath = "/ftp/SCDB/TW_ULDB.bin";
constexpr const char* kDefaultHttpsPort = "443";
constexpr const char* kAcceptHeader =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
// The first attempt plus one retry.
constexpr int kConnectAttempts = 2;
// The body reaches the file in slices of at most this size.
constexpr std::size_t kWriteSlice = 1024;

DownloadResult Result(int code, DownloadFailure failure, std::string text = {})
{
    DownloadResult result;
    result.code = code;
    result.failure = failure;
    result.errorText = std::move(text);
    return result;
}

// Writes the body of a 200 into the part file, counting what arrived against what was announced.
class PartFileSink : public HttpsBodySink {
public:
    explicit PartFileSink(ReplacingFile& file) : m_file(file) {}

    // A negative length means none was announced; the sink then stops before any part file is
    // created, since Complete could never hold. Otherwise a failed Create is kept for DownloadFile
    // to return.
    bool Begin(std::int64_t contentLength) override
    {
        m_expected = contentLength;
        if (contentLength < 0) {
            m_failure = Result(kHttpsNoLengthCode, DownloadFailure::NoContentLength);
            return false;
        }
        return Check(m_file.Create());
    }

    bool Write(const char* data, std::size_t size) override
    {
        // Each chunk goes out in slices of at most kWriteSlice; for example, 2500 bytes are
        // written as 1024, 1024 and 452. m_received grows only by slices that were written, so it
        // stops at the last one that reached the file.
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

    // Exact equality, so a body longer than announced is incomplete too.
    bool Complete() const { return m_received == m_expected; }
    const DownloadResult& Failure() const { return m_failure; }

private:
    // A nonzero error becomes a LocalFile failure naming the part path; a later error replaces an
    // earlier one.
    bool Check(int error)
    {
        if (error != 0) {
            m_failure = Result(error, DownloadFailure::LocalFile,
                               m_file.PartPath().string() + ": " + ReplacingFile::ErrorText(error));
        }
        return error == 0;
    }

    ReplacingFile& m_file;
    // Stays -1 until Begin stores the announced length.
    std::int64_t m_expected = -1;
    std::int64_t m_received = 0;
    DownloadResult m_failure;
};

}  // namespace

namespace {

constexpr int kMaxPort = 65535;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An IPv6 address: hexadecimal groups and colons, with an IPv4 address at the end allowed.
bool LooksLikeIpv6(std::string_view text)
{
    // Checks only the colon count and the characters: "fe80::1" passes, while "a:b", with a single
    // colon, does not.
    return std::count(text.begin(), text.end(), ':') >= 2 &&
        std::all_of(text.begin(), text.end(), [](char c) { return IsHexDigit(c) || c == ':' || c == '.'; });
}

std::string PortProblem(std::string_view port)
{
    int number = 0;
    for (char c : port) {
        // A non-digit, or any digit after the value has passed 65535, pins the number at 65536 so
        // the range check fails. For example, "8443" gives 8443, "8a" gives 65536, "999999"
        // reaches 99999 and then 65536, and "0" fails as below 1.
        number = c >= '0' && c <= '9' && number <= kMaxPort ? number * 10 + (c - '0') : kMaxPort + 1;
    }
    // An empty port, as "name:" leaves, is refused.
    if (port.empty() || number < 1 || number > kMaxPort) {
        return "the port after \":\" must be a number from 1 to 65535";
    }
    return {};
}

}  // namespace

// The first problem found is returned. The checks run from those that hold for any form (empty, a
// scheme, a forbidden character) down to the bracketed form, several colons, a leading colon, dot
// or hyphen, and finally the port.
std::string HostProblem(const std::string& host)
{
    if (host.empty()) {
        return "it is empty";
    }
    if (host.find("://") != std::string::npos) {
        return "give the server's name alone, without \"https://\"";
    }
    for (char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        // Covers the space; bytes above 0x7F pass this check.
        if (byte <= 0x20 || byte == 0x7F) {
            return "it holds a space or a control character";
        }
        if (std::string_view("/\\?#@,;\"'<>|{}^`").find(c) != std::string_view::npos) {
            return std::string("it holds \"") + c + "\", which no host name has (give the server's name alone)";
        }
    }
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        // The text between the brackets is checked; "[]" leaves an empty text, which has no colons
        // and fails.
        if (close == std::string::npos || !LooksLikeIpv6(std::string_view(host).substr(1, close - 1))) {
            return "an address in brackets must be an IPv6 address";
        }
        if (close + 1 == host.size()) {
            return {};
        }
        if (host[close + 1] != ':') {
            return "only \":\" and a port may follow the \"]\"";
        }
        // Skips "]:"; "[::1]:" leaves an empty port, which PortProblem refuses.
        return PortProblem(std::string_view(host).substr(close + 2));
    }
    const auto colons = std::count(host.begin(), host.end(), ':');
    if (colons > 1) {
        // A bare IPv6 address is taken without a port, since its colons leave no room to name one.
        return LooksLikeIpv6(host) ? std::string() : "it holds more than one \":\" and is no IPv6 address";
    }
    const std::size_t colon = host.find(':');
    // A colon at position 0 catches ":443", a port with no name.
    if (colon == 0 || host.front() == '.' || host.front() == '-') {
        return "it does not begin with a name";
    }
    if (colon != std::string::npos) {
        return PortProblem(std::string_view(host).substr(colon + 1));
    }
    return {};
}

namespace {

std::string WithText(std::string line, const std::string& text)
{
    return text.empty() ? line : line + ": " + text;
}

}  // namespace

std::string DescribeDownloadFailure(const DownloadResult& r)
{
    // Added only to the kinds whose message includes it.
    const std::string code = " (code " + std::to_string(r.code) + ")";
    const std::string server = r.server.empty() ? "update server" : "update server " + r.server;
    // Where to look when the server itself may be the wrong one.
    const std::string check =
        r.serverOrigin.empty() ? std::string() : "; check the update server setting, " + r.serverOrigin;
    switch (r.failure) {
    case DownloadFailure::None:
        return "downloaded";
    case DownloadFailure::BadHost:
        // The bad host is quoted from r.server itself, since the empty-server fallback would hide
        // it.
        return "the update server setting \"" + r.server + "\"" +
            (r.serverOrigin.empty() ? std::string() : " (" + r.serverOrigin + ")") +
            " is not a host name: " + r.errorText + "; correct it, e.g. " + kDefaultUpdateHost + " or name:8443";
    case DownloadFailure::HostUnreachable:
        return "the " + server + " could not be reached" + code + ": check the network connection" +
            (r.serverOrigin.empty() ? std::string() : " and the update server setting, " + r.serverOrigin);
    case DownloadFailure::NotSent:
        return WithText("the download request was not sent" + code, r.errorText);
    case DownloadFailure::HttpStatus:
        if (r.code == kHttpProxyAuthRequired) {
            return WithText("the proxy on the way to the " + server + " wants a sign-in" + code, r.errorText);
        }
        return "the " + server + " answered with HTTP status " + std::to_string(r.code) + " instead of the database" +
            check;
    case DownloadFailure::LengthMismatch:
        return WithText("the download from the " + server + " ended before the whole database arrived" + code,
                        r.errorText);
    case DownloadFailure::NoContentLength:
        return "the " + server + " did not announce the database's length" + code;
    case DownloadFailure::LocalFile:
        return WithText("the downloaded database could not be stored" + code, r.errorText);
    case DownloadFailure::Transport:
        return WithText("the database could not be downloaded from the " + server + code, r.errorText);
    case DownloadFailure::Rejected:
        return "the " + server + " sent a file that is not a speed-camera database" +
            (r.errorText.empty() ? std::string() : " (" + r.errorText + ")") + check;
    case DownloadFailure::Cancelled:
        return "cancelled";
    }
    // Reached only for a failure value outside the listed kinds.
    return "the database could not be downloaded" + code;
}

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

// For Status, the code is the HTTP status itself; a cancelled exchange carries kDownloadNotSent as
// its code. The final return covers an outcome outside the listed cases.
std::optional<DownloadResult> ExchangeFailure(const HttpsGetResult& got)
{
    switch (got.outcome) {
    case HttpsGetOutcome::Complete:
    case HttpsGetOutcome::SinkStopped:
        return std::nullopt;
    case HttpsGetOutcome::HostUnreachable:
        return Result(kDownloadHostUnreachable, DownloadFailure::HostUnreachable);
    case HttpsGetOutcome::NotSent:
        return Result(kDownloadNotSent, DownloadFailure::NotSent, got.transportText);
    case HttpsGetOutcome::Status:
        return Result(static_cast<int>(got.httpStatus), DownloadFailure::HttpStatus, got.transportText);
    case HttpsGetOutcome::Truncated:
        return Result(kDownloadLengthMismatch, DownloadFailure::LengthMismatch, got.transportText);
    case HttpsGetOutcome::TransportError:
        return Result(got.transportCode, DownloadFailure::Transport, got.transportText);
    case HttpsGetOutcome::Cancelled:
        return Result(kDownloadNotSent, DownloadFailure::Cancelled);
    }
    return Result(kDownloadNotSent, DownloadFailure::NotSent, got.transportText);
}

// The attempt count and the resolve bound are fixed here; the other limits come from options.
HttpsGetRequest UpdateServerRequest(const std::string& url, const DownloadOptions& options)
{
    HttpsGetRequest request;
    request.url = url;
    request.acceptHeader = kAcceptHeader;
    request.userAgent = options.userAgent;
    request.caFile = options.caFile;
    request.proxy = options.proxy;
    request.connectTimeout = options.connectTimeout;
    request.connectAttempts = kConnectAttempts;
    request.resolveTimeout = kDownloadResolveTimeout;
    request.minBytesPerSecond = options.minBytesPerSecond;
    request.speedWindow = options.speedWindow;
    request.cancel = options.cancel;
    return request;
}

DownloadResult DownloadFile(const std::string& url, const std::filesystem::path& path, const DownloadOptions& options)
{
    const HttpsGetRequest request = UpdateServerRequest(url, options);
    ReplacingFile file(path);
    PartFileSink sink(file);
    const HttpsGetResult got = HttpsGet(request, sink);
    // An exchange failure wins over anything the sink recorded. SinkStopped then returns the
    // sink's own failure, whether a missing length or a local file error.
    if (std::optional<DownloadResult> failed = ExchangeFailure(got)) {
        return *failed;
    }
    if (got.outcome == HttpsGetOutcome::SinkStopped) {
        return sink.Failure();
    }
    // A body short of, or beyond, the announced length is refused before Finish, so path is not
    // touched.
    if (!sink.Complete()) {
        return Result(kDownloadLengthMismatch, DownloadFailure::LengthMismatch);
    }
    // Finish comes before accept, so accept reads a finished part file.
    if (const int error = file.Finish(); error != 0) {
        return Result(error, DownloadFailure::LocalFile,
                      file.PartPath().string() + ": " + ReplacingFile::ErrorText(error));
    }
    std::string why;
    // Without an accept callback the body is taken as it is; a rejection may come with an empty
    // why.
    if (options.accept && !options.accept(file.PartPath(), &why)) {
        return Result(kDownloadNotSent, DownloadFailure::Rejected, why);
    }
    // Only this step replaces path; an error here is reported against path rather than the part
    // file.
    if (const int error = file.Commit(); error != 0) {
        return Result(error, DownloadFailure::LocalFile, path.string() + ": " + ReplacingFile::ErrorText(error));
    }
    return Result(kDownloadOk, DownloadFailure::None);
}
