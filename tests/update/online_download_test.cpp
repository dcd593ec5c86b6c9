/*
 * Tests DownloadFile against a loopback TLS test server, and the helpers that build the update
 * URL, check a host setting and word a failure line. A typical fixture test writes an older file
 * at m_target, sets up the server's answer and downloads. It then checks the result's code and
 * text, what the target holds and that no .part file is left. The failure table repeats those
 * checks for many server behaviours as one parameterized test. Other tests use a plain HTTP
 * server, a proxy that asks for a sign-in, or servers with refused certificates, and the last
 * three need no server.
 */
#include "update/online_download.h"

#include "support/https_test_server.h"
#include "support/sign_in_proxy.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDbPath = "/ftp/SCDB/TW_ULDB.bin";
// Written to the target before a download that must fail, and compared afterwards to prove the
// target was not touched.
constexpr const char* kOlderFile = "older database, must survive a failed download";
// Short enough to keep the stall and trickle cases quick.
constexpr std::chrono::seconds kTestSpeedWindow{1};
// libcurl's codes are shown in a range of their own, apart from errno values.
constexpr int kCurlCode(CURLcode code)
{
    // The offset keeps libcurl codes apart from errno values in the same code field:
    // CURLE_OPERATION_TIMEDOUT, 28, appears as 10028, well clear of ENOENT or ENODATA.
    return 10000 + static_cast<int>(code);
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& content)
{
    // trunc keeps an earlier, longer content from surviving past the new end.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Every byte value, and a length that is no multiple of the 1024-byte write slices.
std::string BinaryBody(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // 7 is odd, so i * 7 runs through all 256 byte values over any 256 consecutive positions;
        // the i / 251 term shifts the pattern every 251 bytes so it does not repeat every 256, and
        // a misplaced slice shows up in the comparison.
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return body;
}

// A loopback port nobody listens on: bound once to learn a free number, then closed.
int ClosedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    // Binding port 0 lets the kernel pick a free port, read back with getsockname; on any failure
    // the result stays 0, which the caller asserts against. Closing the socket leaves nothing
    // listening there.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

class OnlineDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The server is on loopback: a proxy configured in the environment must not be asked.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_server.Ready()) << "the test server could not set up TLS";
        // The part file is this path with .part appended, as PartFile builds it.
        m_target = m_server.Dir() / "ULDB.bin";
        m_options.caFile = m_server.CaFile().string();
        m_options.speedWindow = kTestSpeedWindow;
    }

    DownloadResult Download() { return DownloadFile(m_server.Url(kDbPath), m_target, m_options); }

    // DownloadFile writes into this file first; the tests check it is gone after both success and
    // failure, and the LocalFile test finds its name in the error text.
    fs::path PartFile() const { return fs::path(m_target.string() + ".part"); }

    HttpsTestServer m_server;
    fs::path m_target;
    DownloadOptions m_options;
};

TEST_F(OnlineDownloadTest, UnreachableHostGivesTwoAndWritesNothing)
{
    const int port = ClosedLoopbackPort();
    ASSERT_GT(port, 0);
    // Nothing listens on the port, so the connection is refused; this must give
    // kDownloadHostUnreachable with no text, and create neither the target nor the part file.
    const DownloadResult result =
        DownloadFile("https://127.0.0.1:" + std::to_string(port) + kDbPath, m_target, m_options);
    EXPECT_EQ(result.code, kDownloadHostUnreachable);
    EXPECT_TRUE(result.errorText.empty());
    EXPECT_FALSE(fs::exists(m_target));
    EXPECT_FALSE(fs::exists(PartFile()));
}

TEST_F(OnlineDownloadTest, CompleteBodyReplacesOlderFileExactly)
{
    // 100 KiB plus 7 bytes, so the end does not fall on a 1024-byte slice.
    const std::string body = BinaryBody(100 * 1024 + 7);
    m_server.ServeBody(kDbPath, body);
    ASSERT_TRUE(m_server.Start());
    WriteAll(m_target, kOlderFile);

    const DownloadResult result = Download();
    EXPECT_EQ(result.code, kDownloadOk);
    EXPECT_TRUE(result.errorText.empty());
    EXPECT_EQ(ReadAll(m_target), body);
    EXPECT_FALSE(fs::exists(PartFile()));
}

TEST_F(OnlineDownloadTest, EmptyBodyWithZeroLengthGivesEmptyFile)
{
    m_server.ServeBody(kDbPath, "");
    ASSERT_TRUE(m_server.Start());
    WriteAll(m_target, kOlderFile);

    // A zero-length body still counts as complete and replaces the older file with an empty one.
    EXPECT_EQ(Download().code, kDownloadOk);
    EXPECT_TRUE(fs::exists(m_target));
    EXPECT_EQ(fs::file_size(m_target), 0u);
}

TEST_F(OnlineDownloadTest, RequestCarriesAcceptHeaderAndUserAgent)
{
    std::mutex mutex;
    std::string accept;
    std::string userAgent;
    // The handler runs on the server thread; the mutex makes the captured headers visible to the
    // test once Download returns.
    m_server.Server().Get(kDbPath, [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        accept = req.get_header_value("Accept");
        userAgent = req.get_header_value("User-Agent");
        res.set_content("x", "application/octet-stream");
    });
    ASSERT_TRUE(m_server.Start());
    m_options.userAgent = "VekUtilityTest";

    EXPECT_EQ(Download().code, kDownloadOk);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(accept, "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    EXPECT_EQ(userAgent, "VekUtilityTest");
}

TEST_F(OnlineDownloadTest, HttpsRedirectIsFollowed)
{
    const std::string body = BinaryBody(3000);
    m_server.ServeBody("/moved", body);
    // The database path answers with a redirect to another path on the same HTTPS server, so the
    // target must end up with that path's body.
    m_server.Server().Get(
        kDbPath, [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(m_server.Url("/moved")); });
    ASSERT_TRUE(m_server.Start());

    EXPECT_EQ(Download().code, kDownloadOk);
    EXPECT_EQ(ReadAll(m_target), body);
}

// A redirect must not take the download off TLS, even to a server that would answer.
TEST_F(OnlineDownloadTest, RedirectToPlainHttpIsRefused)
{
    // A plain HTTP server on its own thread; plainAsked is atomic because its handler would set it
    // on that thread.
    httplib::Server plain;
    std::atomic<bool> plainAsked{false};
    plain.Get("/plain", [&plainAsked](const httplib::Request&, httplib::Response& res) {
        plainAsked = true;
        res.set_content("unprotected", "application/octet-stream");
    });
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(plainPort, 0);
    std::thread plainThread([&plain] { plain.listen_after_bind(); });
    m_server.Server().Get(kDbPath, [plainPort](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.1:" + std::to_string(plainPort) + "/plain");
    });
    ASSERT_TRUE(m_server.Start());
    WriteAll(m_target, kOlderFile);

    const DownloadResult result = Download();
    // The plain server is stopped and its thread joined before plainAsked is read, so no request
    // can still be running.
    plain.stop();
    plainThread.join();
    EXPECT_NE(result.code, kDownloadOk);
    EXPECT_FALSE(result.errorText.empty());
    // The plain server was never contacted: the redirect was refused rather than followed.
    EXPECT_FALSE(plainAsked);
    EXPECT_EQ(ReadAll(m_target), kOlderFile);
}

TEST_F(OnlineDownloadTest, MissingContentLengthGivesEnodataAndNoFile)
{
    // false makes ServeBody leave out Content-Length; the download refuses such a body with
    // ENODATA instead of keeping it.
    m_server.ServeBody(kDbPath, BinaryBody(5000), false);
    ASSERT_TRUE(m_server.Start());

    EXPECT_EQ(Download().code, ENODATA);
    EXPECT_FALSE(fs::exists(m_target));
    EXPECT_FALSE(fs::exists(PartFile()));
}

TEST_F(OnlineDownloadTest, FileThatCannotBeCreatedGivesErrno)
{
    m_server.ServeBody(kDbPath, BinaryBody(2000));
    ASSERT_TRUE(m_server.Start());
    // The parent folder does not exist, so the part file cannot be opened and its errno, ENOENT,
    // becomes the code.
    m_target = m_server.Dir() / "missing-folder" / "ULDB.bin";

    const DownloadResult result = Download();
    EXPECT_EQ(result.failure, DownloadFailure::LocalFile);
    EXPECT_EQ(result.code, ENOENT);
    // The user reads which file and why, not only a number.
    EXPECT_NE(result.errorText.find("missing-folder/ULDB.bin.part"), std::string::npos) << result.errorText;
    EXPECT_NE(result.errorText.find("No such file or directory"), std::string::npos) << result.errorText;
    EXPECT_FALSE(fs::exists(m_target));
}

TEST_F(OnlineDownloadTest, BodyThatIsRefusedLeavesTheOlderFile)
{
    m_server.ServeBody(kDbPath, "<html>maintenance</html>");
    ASSERT_TRUE(m_server.Start());
    WriteAll(m_target, kOlderFile);
    fs::path looked;
    // The accept check is handed the finished part file and a string for its reason; returning
    // false discards the part file, keeps the older target and reports the reason unchanged as the
    // error text.
    m_options.accept = [&looked](const fs::path& body, std::string* why) {
        looked = body;
        *why = "it does not begin with \"%CDB\"";
        return false;
    };
    const DownloadResult result = Download();
    EXPECT_EQ(result.failure, DownloadFailure::Rejected);
    EXPECT_EQ(result.errorText, "it does not begin with \"%CDB\"");
    EXPECT_EQ(looked, PartFile()) << "the complete body is looked at before it counts";
    EXPECT_EQ(ReadAll(m_target), kOlderFile);
    EXPECT_FALSE(fs::exists(PartFile()));
}

// Every failure leaves the older file as it was and no partial file behind.
struct FailureCase {
    const char* name;
    // Sets up the server's answer for this case before it starts.
    std::function<void(HttpsTestServer&)> serve;
    // false clears the CA file, so the server's certificate cannot be verified.
    bool trustServer;
    // An HTTP status, an errno, a kCurlCode value or a download constant, as the case produces.
    int expectedCode;
    // Whether the result must carry text: the statuses and ENODATA in this table carry none.
    bool expectText;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class OnlineDownloadFailureTest : public OnlineDownloadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OnlineDownloadFailureTest, OlderFileStaysUntouched)
{
    const FailureCase& failure = GetParam();
    failure.serve(m_server);
    ASSERT_TRUE(m_server.Start());
    if (!failure.trustServer) {
        m_options.caFile.clear();
    }
    WriteAll(m_target, kOlderFile);

    const DownloadResult result = Download();
    EXPECT_EQ(result.code, failure.expectedCode);
    EXPECT_EQ(!result.errorText.empty(), failure.expectText) << result.errorText;
    EXPECT_EQ(ReadAll(m_target), kOlderFile);
    EXPECT_FALSE(fs::exists(PartFile()));
}

// ShortBody announces 9000 bytes but sends 4000, giving kDownloadLengthMismatch; DroppedMidBody
// cuts the connection after 4000 of 9000, which libcurl reports as a receive error.
const FailureCase kFailures[] = {
    {"NotFound", [](HttpsTestServer& s) { s.ServeStatus(kDbPath, 404); }, true, 404, false},
    {"ServerError", [](HttpsTestServer& s) { s.ServeStatus(kDbPath, 503); }, true, 503, false},
    {"ShortBody", [](HttpsTestServer& s) { s.ServeShortBody(kDbPath, BinaryBody(4000), 9000); }, true,
     kDownloadLengthMismatch, true},
    {"NoContentLength", [](HttpsTestServer& s) { s.ServeBody(kDbPath, BinaryBody(4000), false); }, true, ENODATA,
     false},
    {"DroppedMidBody", [](HttpsTestServer& s) { s.ServeDrop(kDbPath, BinaryBody(4000), 9000); }, true,
     kCurlCode(CURLE_RECV_ERROR), true},
    // Stalls right after the headers: any body bytes would keep libcurl's speed average above the
    // limit for seconds.
    {"Stalled", [](HttpsTestServer& s) { s.ServeStall(kDbPath, "", 9000); }, true, kCurlCode(CURLE_OPERATION_TIMEDOUT),
     true},
    // 4 bytes every 250 ms: bytes keep coming, but far below the speed floor.
    {"Trickle",
     [](HttpsTestServer& s) { s.ServeTrickle(kDbPath, BinaryBody(4000), 4, std::chrono::milliseconds(250)); }, true,
     kCurlCode(CURLE_OPERATION_TIMEDOUT), true},
    {"UntrustedCertificate", [](HttpsTestServer& s) { s.ServeBody(kDbPath, BinaryBody(100)); }, false,
     kCurlCode(CURLE_PEER_FAILED_VERIFICATION), true},
};

// Each case is named from its name field, e.g.
// Failures/OnlineDownloadFailureTest.OlderFileStaysUntouched/Trickle.
INSTANTIATE_TEST_SUITE_P(Failures, OnlineDownloadFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuildUpdateUrlTest, AddsDefaultPortUnlessHostNamesOne)
{
    const struct {
        const char* host;
        const char* url;
    } cases[] = {
        {"update.example.com", "https://update.example.com:443/ftp/SCDB/TW_ULDB.bin"},
        {"update.example.com:8443", "https://update.example.com:8443/ftp/SCDB/TW_ULDB.bin"},
        {"127.0.0.1", "https://127.0.0.1:443/ftp/SCDB/TW_ULDB.bin"},
        {"127.0.0.1:9443", "https://127.0.0.1:9443/ftp/SCDB/TW_ULDB.bin"},
        {"[::1]", "https://[::1]:443/ftp/SCDB/TW_ULDB.bin"},
        {"[::1]:8443", "https://[::1]:8443/ftp/SCDB/TW_ULDB.bin"},
        {"::1", "https://[::1]:443/ftp/SCDB/TW_ULDB.bin"},
    };
    // Port 443 is added unless the host carries its own; a bare IPv6 address like ::1 is bracketed
    // first, since its colons cannot be taken as a port separator, while [::1]:8443 keeps its
    // port.
    for (const auto& c : cases) {
        EXPECT_EQ(BuildUpdateUrl(c.host), c.url) << c.host;
    }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The pointer getenv returns may change with the next setenv, so the old value is copied
        // into m_old before the new one is set.
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = m_had ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had) {
            ::setenv(m_name, m_old.c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass a string
    // literal.
    const char* m_name;
    bool m_had;
    std::string m_old;
};

// A proxy that wants a sign-in is answered once in the scheme it offers, with the user and
// password of the proxy setting; when it still refuses, or the setting has none, the download
// ends with 407 and says what to put where. Nothing is taken for a connection failure.
TEST_F(OnlineDownloadTest, AProxyThatWantsASignInIsAnsweredOnceAndExplained)
{
    const struct {
        const char* name;
        const char* credentials;
        const char* scheme;  // what the answer to the proxy's challenge must carry
        const char* says;
    } cases[] = {
        {"digest with the setting's password", "user:secret@", "Proxy-Authorization: Digest",
         "refused the user and password"},
        {"setting without a password", "", nullptr, "holds no user and password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The proxy answers with this Digest challenge; each case gets a new proxy so their
        // recorded requests stay apart.
        SignInProxy proxy("Proxy-Authenticate: Digest realm=\"vek\", nonce=\"6f1c\", qop=\"auth\"\r\n");
        ASSERT_GT(proxy.Port(), 0);
        // https_proxy applies to https URLs; the credentials sit before the @ of the proxy URL,
        // and the empty case gives a proxy setting with no user.
        const ScopedEnv https("https_proxy",
                              std::string("http://") + c.credentials + "127.0.0.1:" + std::to_string(proxy.Port()));
        WriteAll(m_target, kOlderFile);
        // The target host is not in no_proxy, so the request goes to the proxy, whose first
        // request line must name that host and port.
        const DownloadResult result =
            DownloadFile("https://update.vekutility.invalid:443" + std::string(kDbPath), m_target, m_options);
        EXPECT_EQ(result.failure, DownloadFailure::HttpStatus);
        EXPECT_EQ(result.code, 407);
        EXPECT_NE(result.errorText.find(c.says), std::string::npos) << result.errorText;
        const std::vector<std::string> requests = proxy.Requests();
        ASSERT_FALSE(requests.empty());
        // rfind from position 0 checks that the first request begins with the CONNECT line.
        EXPECT_EQ(requests.front().rfind("CONNECT update.vekutility.invalid:443", 0), 0u) << requests.front();
        // Only the case with a password must have answered the challenge, seen as a request
        // carrying the Digest answer.
        if (c.scheme != nullptr) {
            EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                                    [&](const std::string& r) { return r.find(c.scheme) != std::string::npos; }));
        }
        // The 407 leaves the older file as it was.
        EXPECT_EQ(ReadAll(m_target), kOlderFile);
    }
}

// A certificate the client refuses is explained: dates that do not cover now point at the
// computer's clock, a root nobody trusts is named as such.
TEST(OnlineDownloadCertificateTest, RefusedCertificatesAreExplained)
{
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // One server's certificate dates do not cover now; the other's root is not given as the CA
    // file.
    for (const bool expired : {true, false}) {
        SCOPED_TRACE(expired ? "expired" : "unknown root");
        HttpsTestServer server(expired);
        ASSERT_TRUE(server.Ready());
        server.ServeBody(kDbPath, BinaryBody(100));
        ASSERT_TRUE(server.Start());
        DownloadOptions options;
        // The expired certificate is its own trust anchor; the unknown root is trusted by nobody.
        options.caFile = expired ? server.CaFile().string() : std::string();
        const DownloadResult result = DownloadFile(server.Url(kDbPath), server.Dir() / "ULDB.bin", options);
        // Both are refused with the same libcurl code, so only the error text tells them apart.
        EXPECT_EQ(result.code, kCurlCode(CURLE_PEER_FAILED_VERIFICATION));
        EXPECT_NE(result.errorText.find(expired ? "check the computer's date and time" : "an unknown root"),
                  std::string::npos)
            << result.errorText;
    }
}

// What the settings may give as the update server, and what names no server: the user is told
// why before anything is asked of the network.
TEST(HostProblemTest, TellsWhyASettingNamesNoServer)
{
    for (const char* good :
         {"update.vekutility.com.tw", "update.example.com:8443", "localhost", "127.0.0.1:9443", "[::1]", "[::1]:8443",
          "::1", "fe80::1:2", "my_server.lan", "\xE4\xBE\x8B\xE5\xAD\x90.tw"}) {
        // An empty string from HostProblem means the host is usable; the list covers plain names,
        // ports, bracketed and bare IPv6, an underscore and non-ASCII bytes.
        EXPECT_EQ(HostProblem(good), "") << good;
    }
    const struct {
        const char* host;
        const char* why;
    } bad[] = {
        {"", "empty"},
        {"https://update.example.com", "without \"https://\""},
        {"update.example.com/ftp/SCDB", "\"/\""},
        {"update server", "space"},
        {"update.example.com:", "port"},
        {"update.example.com:99999", "port"},
        {"update.example.com:44x", "port"},
        {"update.example.com:8443:1", "more than one"},
        {"[update.example.com]", "IPv6"},
        {"[::1]x", "\"]\""},
        {"user@update.example.com", "\"@\""},
        {":8443", "begin with a name"},
    };
    for (const auto& c : bad) {
        const std::string problem = HostProblem(c.host);
        // Each reason must contain why: an empty port, one above 65535 and a non-numeric one all
        // mention the port, and a second colon outside brackets is reported as more than one.
        EXPECT_NE(problem.find(c.why), std::string::npos) << c.host << ": " << problem;
    }
}

// The line a failed download ends with says what failed and which setting to look at.
TEST(DescribeDownloadFailureTest, NamesTheServerAndItsSetting)
{
    // The braces set code, failure and errorText in order and leave the two trailing members
    // empty; the server fields are set below.
    DownloadResult rejected{kDownloadNotSent, DownloadFailure::Rejected, "it does not begin with \"%CDB\"", {}, {}};
    rejected.server = "update.example.com";
    rejected.serverOrigin = "the [Update] Host key of /p/VekConfig.ini";
    // For a Rejected download, the accept check's reason appears in parentheses after the server
    // name, followed by where the setting comes from.
    EXPECT_EQ(DescribeDownloadFailure(rejected),
              "the update server update.example.com sent a file that is not a speed-camera database (it does not "
              "begin with \"%CDB\"); check the update server setting, the [Update] Host key of /p/VekConfig.ini");

    DownloadResult badHost{
        kDownloadNotSent, DownloadFailure::BadHost, "it holds a space or a control character", {}, {}};
    badHost.server = "update server";
    badHost.serverOrigin = "the [Update] Host key of /p/VekConfig.ini";
    // A BadHost failure quotes the setting as given, names its origin in parentheses, and ends
    // with examples of valid forms.
    EXPECT_EQ(DescribeDownloadFailure(badHost),
              "the update server setting \"update server\" (the [Update] Host key of /p/VekConfig.ini) is not a host "
              "name: it holds a space or a control character; correct it, e.g. update.vekutility.com.tw or name:8443");

    DownloadResult unreachable{kDownloadHostUnreachable, DownloadFailure::HostUnreachable, "", {}, {}};
    unreachable.server = "update.example.com";
    unreachable.serverOrigin = "the --host option";
    // With empty errorText the number is shown instead: kDownloadHostUnreachable appears as code
    // 2.
    EXPECT_EQ(DescribeDownloadFailure(unreachable),
              "the update server update.example.com could not be reached (code 2): check the network connection and "
              "the update server setting, the --host option");
}

}  // namespace
