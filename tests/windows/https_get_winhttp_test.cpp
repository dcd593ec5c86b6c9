// The download over WinHTTP against a native loopback server (tests/windows/https_fault_server.cpp,
// started by scripts/windows-test.sh): the result table of the download, the request's headers,
// redirects, the speed floor, cancelling, and the checks of the server's certificate with and
// without a CA file. The variables:
//   VEK_TEST_HTTPS_PORT      the server's port on localhost
//   VEK_TEST_HTTPS_CA        its certificate (PEM), as a Windows path
//   VEK_TEST_HTTPS_WRONG_CA  another certificate that signed nothing of the server's
//   VEK_TEST_PROXY_PORT      a proxy on localhost that answers every request with 407, offering
//                            Negotiate and NTLM
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "platform/https_get.h"
#include "update/online_download.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kOlderFile = "older database, must survive a failed download";
// Short enough to keep the stall and trickle cases quick.
constexpr std::chrono::seconds kTestSpeedWindow{1};
// A cancelled download ends within this, even while the server is silent.
constexpr auto kCancelBound = 2s;
// The cancel flag is set this long after the download started.
constexpr auto kCancelAfter = 300ms;
constexpr std::size_t kBodySize = 100 * 1024 + 7;

// The server's unknown certificate: wine says so with a channel error, Windows with a security
// failure.
constexpr int kUnknownCaCodes[] = {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, ERROR_WINHTTP_SECURE_FAILURE,
                                   ERROR_WINHTTP_SECURE_INVALID_CA};

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The server's (tests/windows/https_fault_server.cpp) body of /body.
std::string BinaryBody(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return body;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A loopback port nobody listens on: bound once to learn a free number, then closed.
int ClosedLoopbackPort()
{
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return 0;
    }
    const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    int port = 0;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::closesocket(sock);
    ::WSACleanup();
    return port;
}

class WinHttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = Env("VEK_TEST_HTTPS_PORT");
        m_ca = Env("VEK_TEST_HTTPS_CA");
        m_wrongCa = Env("VEK_TEST_HTTPS_WRONG_CA");
        if (m_port.empty() || m_ca.empty() || m_wrongCa.empty()) {
            GTEST_SKIP() << "VEK_TEST_HTTPS_* are not set; scripts/windows-test.sh sets them up";
        }
        m_target = m_dir / "ULDB.bin";
        m_options.caFile = m_ca;
        m_options.speedWindow = kTestSpeedWindow;
    }

    std::string Url(const std::string& path) const { return "https://localhost:" + m_port + path; }
    DownloadResult Download(const std::string& path) { return DownloadFile(Url(path), m_target, m_options); }
    fs::path PartFile() const { return fs::path(m_target.native() + L".part"); }

    std::string m_port;
    std::string m_ca;
    std::string m_wrongCa;
    TempDir m_dir{"vek-winhttp"};
    fs::path m_target;
    DownloadOptions m_options;
};

TEST_F(WinHttpDownloadTest, CompleteBodyReplacesOlderFileExactly)
{
    WriteAll(m_target, kOlderFile);
    const DownloadResult result = Download("/body");
    EXPECT_EQ(result.code, kDownloadOk) << result.errorText;
    EXPECT_TRUE(result.errorText.empty());
    EXPECT_EQ(ReadAll(m_target), BinaryBody(kBodySize));
    EXPECT_FALSE(fs::exists(PartFile()));
}

TEST_F(WinHttpDownloadTest, EmptyBodyGivesEmptyFile)
{
    WriteAll(m_target, kOlderFile);
    EXPECT_EQ(Download("/empty").code, kDownloadOk);
    EXPECT_EQ(fs::file_size(m_target), 0u);
}

TEST_F(WinHttpDownloadTest, RequestCarriesAcceptHeaderAndUserAgent)
{
    m_options.userAgent = "VekUtilityTest";
    ASSERT_EQ(Download("/headers").code, kDownloadOk);
    EXPECT_EQ(ReadAll(m_target),
              "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\n"
              "VekUtilityTest");
}

// Counts the body bytes it is given and takes no more than a database header.
class HeaderCountingSink : public HttpsBodySink {
public:
    bool Begin(std::int64_t) override { return true; }
    bool Write(const char* data, std::size_t size) override
    {
        if (m_first.size() < 12) {
            m_first.append(data, std::min<std::size_t>(size, 12 - m_first.size()));
        }
        m_bytes += size;
        return m_bytes <= 12;
    }
    std::string m_first;
    std::size_t m_bytes = 0;
};

TEST_F(WinHttpDownloadTest, ARangeOfTheFirstBytesIsAnsweredWith206)
{
    HttpsGetRequest request;
    request.url = Url("/versioned");
    request.caFile = m_ca;
    request.firstBytesOnly = 12;
    HeaderCountingSink sink;
    const HttpsGetResult got = HttpsGet(request, sink);
    EXPECT_EQ(got.outcome, HttpsGetOutcome::Complete) << got.transportText;
    EXPECT_EQ(got.httpStatus, 206);
    EXPECT_EQ(sink.m_bytes, 12u);
    EXPECT_EQ(sink.m_first.substr(0, 4), "%CDB");
}

TEST_F(WinHttpDownloadTest, AServerIgnoringTheRangeIsStoppedThroughTheSink)
{
    HttpsGetRequest request;
    request.url = Url("/versioned-no-range");
    request.caFile = m_ca;
    request.firstBytesOnly = 12;
    HeaderCountingSink sink;
    const HttpsGetResult got = HttpsGet(request, sink);
    EXPECT_EQ(got.outcome, HttpsGetOutcome::SinkStopped) << got.transportText;
    EXPECT_EQ(got.httpStatus, 200);
    EXPECT_EQ(sink.m_first.substr(0, 4), "%CDB");
    EXPECT_LT(sink.m_bytes, 1u << 20);
}

TEST_F(WinHttpDownloadTest, HttpsRedirectIsFollowed)
{
    EXPECT_EQ(Download("/redirect").code, kDownloadOk);
    EXPECT_EQ(ReadAll(m_target), BinaryBody(kBodySize));
}

// A redirect must not take the download off TLS, even to a server that would answer.
TEST_F(WinHttpDownloadTest, RedirectToPlainHttpIsRefused)
{
    WriteAll(m_target, kOlderFile);
    const DownloadResult result = Download("/redirect-http");
    EXPECT_EQ(result.code, ERROR_WINHTTP_REDIRECT_FAILED);
    EXPECT_FALSE(result.errorText.empty());
    EXPECT_EQ(ReadAll(m_target), kOlderFile);

    const fs::path asked = m_dir / "asked";
    ASSERT_EQ(DownloadFile(Url("/plain-asked"), asked, m_options).code, kDownloadOk);
    EXPECT_EQ(ReadAll(asked), "0");
}

TEST_F(WinHttpDownloadTest, UnreachableHostGivesTwoAndWritesNothing)
{
    const int port = ClosedLoopbackPort();
    ASSERT_GT(port, 0);
    const DownloadResult result =
        DownloadFile("https://localhost:" + std::to_string(port) + "/body", m_target, m_options);
    EXPECT_EQ(result.code, kDownloadHostUnreachable);
    EXPECT_TRUE(result.errorText.empty());
    EXPECT_FALSE(fs::exists(m_target));
    EXPECT_FALSE(fs::exists(PartFile()));
}

// A proxy that wants a sign-in gets the logged-on user's own Windows sign-in once; when it still
// answers 407 the download ends with 407 and says so. Windows hands the proxy's 407 of the tunnel
// request to the program. Wine does not: it goes on to TLS over the closed connection, so under
// wine this shows only that the tunnel request goes to the proxy and that the older file stays.
TEST_F(WinHttpDownloadTest, AProxyThatWantsASignInGetsTheUsersOwnOnceThenIsExplained)
{
    const std::string proxyPort = Env("VEK_TEST_PROXY_PORT");
    if (proxyPort.empty()) {
        GTEST_SKIP() << "VEK_TEST_PROXY_PORT is not set; scripts/windows-test.sh sets it up";
    }
    DownloadOptions viaProxy = m_options;
    viaProxy.proxy = "127.0.0.1:" + proxyPort;
    WriteAll(m_target, kOlderFile);
    const DownloadResult result =
        DownloadFile("https://update.vekutility.invalid:443/ftp/SCDB/TW_ULDB.bin", m_target, viaProxy);
    EXPECT_NE(result.failure, DownloadFailure::None);
    EXPECT_EQ(ReadAll(m_target), kOlderFile);
    EXPECT_FALSE(fs::exists(PartFile()));

    const fs::path heads = m_dir / "heads";
    ASSERT_EQ(DownloadFile(Url("/proxy-heads"), heads, m_options).code, kDownloadOk);
    const std::string sent = ReadAll(heads);
    EXPECT_EQ(sent.rfind("CONNECT update.vekutility.invalid:443", 0), 0u) << sent;
    if (result.code != 407) {
        return;  // wine: see above
    }
    EXPECT_EQ(result.failure, DownloadFailure::HttpStatus);
    const bool signedIn = sent.find("Proxy-Authorization: Negotiate") != std::string::npos ||
        sent.find("Proxy-Authorization: NTLM") != std::string::npos;
    EXPECT_NE(
        result.errorText.find(signedIn ? "did not accept the Windows sign-in" : "Windows sign-in cannot be offered"),
        std::string::npos)
        << result.errorText << "\n"
        << sent;
}

// A certificate the system refuses is explained from WinHTTP's secure-failure details (wine may
// report a channel error without them).
TEST_F(WinHttpDownloadTest, AnUnknownRootIsNamedAsSuch)
{
    m_options.caFile.clear();
    const DownloadResult result = Download("/body");
    if (result.code == ERROR_WINHTTP_SECURE_FAILURE) {
        EXPECT_NE(result.errorText.find("an unknown root"), std::string::npos) << result.errorText;
    }
}

TEST_F(WinHttpDownloadTest, FileThatCannotBeCreatedNamesFileAndReason)
{
    m_target = m_dir / "missing-folder" / "ULDB.bin";
    const DownloadResult result = Download("/body");
    EXPECT_EQ(result.failure, DownloadFailure::LocalFile);
    EXPECT_EQ(result.code, ERROR_PATH_NOT_FOUND);
    EXPECT_NE(result.errorText.find("ULDB.bin.part"), std::string::npos) << result.errorText;
    EXPECT_FALSE(fs::exists(m_target));
}

TEST_F(WinHttpDownloadTest, CancelEndsAStalledDownloadAtOnce)
{
    WriteAll(m_target, kOlderFile);
    std::atomic<bool> cancel{false};
    m_options.cancel = &cancel;
    m_options.speedWindow = 60s;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(kCancelAfter);
        cancel = true;
    });
    const auto start = Clock::now();
    const DownloadResult result = Download("/stall");
    const auto took = Clock::now() - start;
    canceller.join();
    EXPECT_EQ(result.failure, DownloadFailure::Cancelled);
    EXPECT_LT(took, kCancelBound);
    EXPECT_EQ(ReadAll(m_target), kOlderFile);
    EXPECT_FALSE(fs::exists(PartFile()));
}

// Every failure leaves the older file as it was and no partial file behind.
struct FailureCase {
    const char* name;
    const char* path;
    enum Trust { CaFile, SystemOnly, WrongCa } trust;
    std::vector<int> codes;  // any of them
    bool expectText;
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class WinHttpFailureTest : public WinHttpDownloadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WinHttpFailureTest, OlderFileStaysUntouched)
{
    const FailureCase& failure = GetParam();
    if (failure.trust == FailureCase::SystemOnly) {
        m_options.caFile.clear();
    } else if (failure.trust == FailureCase::WrongCa) {
        m_options.caFile = m_wrongCa;
    }
    WriteAll(m_target, kOlderFile);

    const DownloadResult result = Download(failure.path);
    EXPECT_NE(std::find(failure.codes.begin(), failure.codes.end(), result.code), failure.codes.end())
        << "code " << result.code << ": " << result.errorText;
    EXPECT_EQ(!result.errorText.empty(), failure.expectText) << result.errorText;
    EXPECT_EQ(ReadAll(m_target), kOlderFile);
    EXPECT_FALSE(fs::exists(PartFile()));
}

const FailureCase kFailures[] = {
    {"NotFound", "/404", FailureCase::CaFile, {404}, false},
    {"ServerError", "/503", FailureCase::CaFile, {503}, false},
    {"ShortBody", "/short", FailureCase::CaFile, {kDownloadLengthMismatch}, true},
    {"NoContentLength", "/nolength", FailureCase::CaFile, {ERROR_WINHTTP_HEADER_NOT_FOUND}, false},
    // Windows reports the reset; wine's WinHTTP reports it too (with the socket layer's number,
    // which the download turns into WinHTTP's) or takes it for the end of the connection, which
    // leaves the body short of its length.
    {"DroppedMidBody", "/drop", FailureCase::CaFile, {ERROR_WINHTTP_CONNECTION_ERROR, kDownloadLengthMismatch}, true},
    {"Stalled", "/stall", FailureCase::CaFile, {ERROR_WINHTTP_TIMEOUT}, true},
    // 4 bytes every 250 ms: bytes keep coming, but far below the speed floor.
    {"Trickle", "/trickle", FailureCase::CaFile, {ERROR_WINHTTP_TIMEOUT}, true},
    {"UntrustedCertificate", "/body", FailureCase::SystemOnly,
     std::vector<int>(std::begin(kUnknownCaCodes), std::end(kUnknownCaCodes)), true},
    {"WrongCaFile", "/body", FailureCase::WrongCa, {ERROR_WINHTTP_SECURE_INVALID_CA}, true},
};

INSTANTIATE_TEST_SUITE_P(Failures, WinHttpFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
