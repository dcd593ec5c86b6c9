/*
 * Tests reading a database version from a body's first twelve bytes, over HTTPS from a loopback
 * server, from a local file, and judging a unit's database against the server's. DatabaseBody
 * builds the bytes the readers expect. The fixture serves those bytes from a TLS test server and
 * records each request's Range header; it can also stream the whole body, as a server that ignores
 * ranges would. Tests check what QueryServerDbVersion returns, then fetch the same bytes with
 * HttpsGet into CountingSink to see how much the server really sent. The verdict and byte-order
 * tests need no server.
 */
#include "update/db_version_query.h"

#include "support/https_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/db_header_version.h"
#include "update/db_verdict.h"
#include "platform/https_get.h"

namespace {

namespace fs = std::filesystem;

// Every handler serves this path and the query is given only a host, so the query's own request
// must target it for the tests to pass.
constexpr const char* kDbPath = "/ftp/SCDB/TW_ULDB.bin";

// A body that begins with a database header of the given version, then `rest` more bytes.
std::string DatabaseBody(int year, int month, int day, int issue, std::size_t rest)
{
    // Four magic bytes, then the year little-endian (low byte first), one byte each for month and
    // day, and the issue little-endian: 2024 is 0x07E8, so its bytes are 0xE8 then 0x07.
    std::string body = "%CDB";
    body += static_cast<char>(year & 0xFF);
    body += static_cast<char>((year >> 8) & 0xFF);
    body += static_cast<char>(month);
    body += static_cast<char>(day);
    body += static_cast<char>(issue & 0xFF);
    body += static_cast<char>((issue >> 8) & 0xFF);
    // The +2 pads the ten field bytes to twelve, the size a header read needs
    // (ReadDatabaseHeaderVersion refuses 11), so rest=0 still yields a readable header and rest
    // counts only bytes beyond it.
    body += std::string(rest + 2, '\x5A');
    return body;
}

// Keeps every body byte it is given: shows how much of a body a server sent.
class CountingSink : public HttpsBodySink {
public:
    // Accepts whatever length the answer announces.
    bool Begin(std::int64_t) override { return true; }
    bool Write(const char*, std::size_t size) override
    {
        m_bytes += size;
        // Returning false once more than kDbVersionHeaderSize bytes have arrived makes HttpsGet
        // stop, which the range-ignoring test sees as SinkStopped rather than reading the whole
        // body.
        return m_bytes <= kDbVersionHeaderSize;
    }
    std::size_t m_bytes = 0;
};

class DbVersionQueryTest : public ::testing::Test {
protected:
    // Both spellings are set because either may be read for proxy exclusions, so the loopback
    // server is reached directly even when the environment names a proxy.
    static void SetUpTestSuite()
    {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    }

    void SetUp() override { ASSERT_TRUE(m_server.Ready()) << "the test server could not set up TLS"; }

    // Points the query at this fixture's server and trusts the server's own CA file, so the TLS
    // check passes.
    UpdateServerSettings Server() const
    {
        UpdateServerSettings server;
        server.host = "127.0.0.1:" + std::to_string(m_server.Port());
        server.caFile = m_server.CaFile().string();
        return server;
    }

    // Serves `body` and records the Range header of every request; with ignoreRange, the whole
    // body comes as a 200 streamed without a length, as a server that knows no ranges sends it.
    void ServeRecordingRange(std::string body, bool ignoreRange)
    {
        m_server.Server().Get(
            kDbPath, [this, body = std::move(body), ignoreRange](const httplib::Request& req, httplib::Response& res) {
                {
                    // The handler runs on the server's thread, so the list is guarded here and
                    // read back through Ranges() under the same mutex.
                    std::lock_guard lock(m_mutex);
                    m_ranges.push_back(req.get_header_value("Range"));
                }
                if (!ignoreRange) {
                    // With set_content the library answers a Range request itself, with 206 and
                    // only the asked-for slice, as the first test checks.
                    res.set_content(body, "application/octet-stream");
                    return;
                }
                res.status = 200;
                // A provider with no length sends the body chunked, at most 4096 bytes per call,
                // with offset advancing until done() is called.
                res.set_chunked_content_provider(
                    "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
                        if (offset < body.size()) {
                            const std::size_t n = std::min<std::size_t>(4096, body.size() - offset);
                            sink.write(body.data() + offset, n);
                        } else {
                            sink.done();
                        }
                        return true;
                    });
            });
    }

    // The database's first twelve bytes asked for directly, as the query asks for them.
    HttpsGetResult GetFirstTwelveBytes(CountingSink& sink)
    {
        HttpsGetRequest request;
        request.url = m_server.Url(kDbPath);
        request.caFile = m_server.CaFile().string();
        // Asks for the same twelve bytes the query asks for, but returns the raw status and
        // outcome, which the query does not show.
        request.firstBytesOnly = 12;
        return HttpsGet(request, sink);
    }

    std::vector<std::string> Ranges()
    {
        std::lock_guard lock(m_mutex);
        return m_ranges;
    }

    HttpsTestServer m_server;
    std::mutex m_mutex;
    std::vector<std::string> m_ranges;
};

TEST_F(DbVersionQueryTest, RangeAnswerGivesTheServersVersionFromTwelveBytes)
{
    // 200000 filler bytes make the whole body far larger than the header, so a twelve-byte answer
    // shows the range was honoured.
    ServeRecordingRange(DatabaseBody(2024, 3, 7, 1234, 200000), false);
    ASSERT_TRUE(m_server.Start());

    const DbVersionQuery query = QueryServerDbVersion(Server(), nullptr);
    ASSERT_TRUE(query.Ok()) << DescribeDbVersionQueryFailure(query);
    // Year, month and day are padded to 4, 2 and 2 digits and the issue to 4: 2024, 3, 7, 1234
    // gives 202403071234.
    EXPECT_EQ(FormatDbVersion(query.version), "202403071234");
    // Exactly one request was made, and it asked for bytes 0 to 11 only.
    EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=0-11"});

    // The answer itself is the 206 with the twelve bytes asked for.
    CountingSink sink;
    const HttpsGetResult got = GetFirstTwelveBytes(sink);
    EXPECT_EQ(got.outcome, HttpsGetOutcome::Complete);
    EXPECT_EQ(got.httpStatus, 206);
    EXPECT_EQ(sink.m_bytes, 12u);
}

TEST_F(DbVersionQueryTest, ServerIgnoringTheRangeIsStoppedOnceTheHeaderIsIn)
{
    // Eight megabytes: far more than the client may read.
    ServeRecordingRange(DatabaseBody(2025, 11, 30, 7, 8u << 20), true);
    ASSERT_TRUE(m_server.Start());

    const DbVersionQuery query = QueryServerDbVersion(Server(), nullptr);
    ASSERT_TRUE(query.Ok()) << DescribeDbVersionQueryFailure(query);
    // Issue 7 is padded to 0007.
    EXPECT_EQ(FormatDbVersion(query.version), "202511300007");

    CountingSink sink;
    const HttpsGetResult got = GetFirstTwelveBytes(sink);
    // The 200 carries the whole body, so the sink refuses more than the header and HttpsGet
    // reports it stopped early.
    EXPECT_EQ(got.outcome, HttpsGetOutcome::SinkStopped);
    EXPECT_EQ(got.httpStatus, 200);
    // The body is 8 MiB (8u << 20 bytes), yet less than 1 MiB was taken in.
    EXPECT_LT(sink.m_bytes, 1u << 20);
}

TEST_F(DbVersionQueryTest, AnswersThatAreNoDatabaseHeaderAreTheirOwnError)
{
    const struct {
        const char* name;
        std::string body;
        const char* why;
    } cases[] = {
        {"an html page", "<html><body>maintenance</body></html>", "%CDB"},
        {"a magic off by one byte", "%CDC" + DatabaseBody(2024, 1, 1, 1, 0).substr(4), "%CDB"},
        {"a header cut short", DatabaseBody(2024, 1, 1, 1, 0).substr(0, 7), "only 7 bytes"},
    };
    // Each case gets its own server, since one server gives one body at this path; the line must
    // say both that the answer is no database and why.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsTestServer server;
        ASSERT_TRUE(server.Ready());
        server.ServeBody(kDbPath, c.body);
        ASSERT_TRUE(server.Start());
        UpdateServerSettings settings;
        settings.host = "127.0.0.1:" + std::to_string(server.Port());
        settings.caFile = server.CaFile().string();
        const DbVersionQuery query = QueryServerDbVersion(settings, nullptr);
        EXPECT_EQ(query.failure, DbVersionQueryFailure::NotADatabase);
        const std::string line = DescribeDbVersionQueryFailure(query);
        EXPECT_NE(line.find("not a speed-camera database"), std::string::npos) << line;
        // why is the part each explanation must show: the expected magic, or the byte count of a
        // cut-short header.
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
    }
}

TEST_F(DbVersionQueryTest, ServerFailuresAreReportedAsTheDownloadReportsThem)
{
    // A 404 is reported as a Server failure that carries the download's own failure kind and
    // status code.
    m_server.ServeStatus(kDbPath, 404);
    ASSERT_TRUE(m_server.Start());
    const DbVersionQuery query = QueryServerDbVersion(Server(), nullptr);
    EXPECT_EQ(query.failure, DbVersionQueryFailure::Server);
    EXPECT_EQ(query.download.failure, DownloadFailure::HttpStatus);
    EXPECT_EQ(query.download.code, 404);

    // An unverified certificate is refused as the download refuses it: no CA file given.
    UpdateServerSettings noCa = Server();
    // Without a CA file the test server's certificate cannot be verified, so the failure is at the
    // transport level.
    noCa.caFile.clear();
    const DbVersionQuery refused = QueryServerDbVersion(noCa, nullptr);
    EXPECT_EQ(refused.failure, DbVersionQueryFailure::Server);
    EXPECT_EQ(refused.download.failure, DownloadFailure::Transport);

    UpdateServerSettings badHost;
    // A host with a scheme and a slash is refused as BadHost.
    badHost.host = "https://example.com/";
    EXPECT_EQ(QueryServerDbVersion(badHost, nullptr).download.failure, DownloadFailure::BadHost);
}

TEST(DbVersionFileTest, ReadsTheHeaderOfAGivenFile)
{
    // The process id keeps runs in parallel from sharing one folder.
    const fs::path dir = fs::temp_directory_path() / ("vek-dbver-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path good = dir / "good.bin";
    std::ofstream(good, std::ios::binary) << DatabaseBody(2023, 12, 1, 42, 100);
    const fs::path bad = dir / "bad.bin";
    std::ofstream(bad, std::ios::binary) << "not a database at all";

    const DbVersionQuery read = ReadFileDbVersion(good);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(FormatDbVersion(read.version), "202312010042");
    EXPECT_EQ(ReadFileDbVersion(bad).failure, DbVersionQueryFailure::NotADatabase);
    EXPECT_EQ(ReadFileDbVersion(dir / "missing.bin").failure, DbVersionQueryFailure::FileUnreadable);
    // A directory is reported as unreadable, like a missing file, rather than as a wrong header.
    EXPECT_EQ(ReadFileDbVersion(dir).failure, DbVersionQueryFailure::FileUnreadable);
    fs::remove_all(dir);
}

TEST(DbVerdictTest, UnitIsCurrentWhenItsDatabaseIsTheSameOrNewer)
{
    const DbVersion server{2024, 3, 7, 12};
    const struct {
        const char* name;
        bool holds;
        DbVersion unit;
        DbVerdict verdict;
    } cases[] = {
        {"the same database", true, {2024, 3, 7, 12}, DbVerdict::Current},
        {"a later issue of the same day", true, {2024, 3, 7, 13}, DbVerdict::Current},
        {"a newer year with a smaller issue", true, {2025, 1, 1, 1}, DbVerdict::Current},
        {"an earlier issue", true, {2024, 3, 7, 11}, DbVerdict::NeedsUpdate},
        {"an earlier day with a larger issue", true, {2024, 3, 6, 9999}, DbVerdict::NeedsUpdate},
        {"an earlier month with a later day", true, {2024, 2, 28, 12}, DbVerdict::NeedsUpdate},
        {"an earlier year with a later month", true, {2023, 12, 31, 99}, DbVerdict::NeedsUpdate},
        {"no database, even with a newer version reported", false, {2099, 1, 1, 1}, DbVerdict::NeedsUpdate},
    };
    // Fields compare year first, then month, day and issue, so the first differing field decides:
    // 2024-03-06 issue 9999 is older than 2024-03-07 issue 12. holds=false means the unit has no
    // database, so its reported version counts for nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeUnitDatabase(c.holds, c.unit, server), c.verdict);
    }
}

TEST(DbHeaderVersionTest, ReadsTheDatabaseFileAndTheHeaderPieceInTheirOwnByteOrders)
{
    // Issue 0x0102 has two different bytes, so reading it in the wrong order would give 0x0201 and
    // fail the check.
    const std::string file = DatabaseBody(2023, 5, 9, 0x0102, 0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const auto fromFile = ReadDatabaseHeaderVersion(bytes, file.size());
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->year, 2023);
    EXPECT_EQ(fromFile->issue, 0x0102);
    // FF00.bin holds the same fields with their two bytes swapped.
    std::string piece = file;
    // Swapping bytes 4-5 (year) and 8-9 (issue) puts the high byte first; month and day are single
    // bytes and stay in place.
    std::swap(piece[4], piece[5]);
    std::swap(piece[8], piece[9]);
    const auto fromPiece = ReadHeaderPieceVersion(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    ASSERT_TRUE(fromPiece);
    EXPECT_EQ(fromPiece->year, 2023);
    EXPECT_EQ(fromPiece->month, 5);
    EXPECT_EQ(fromPiece->day, 9);
    EXPECT_EQ(fromPiece->issue, 0x0102);
    // Eleven bytes are one short of the twelve a header read needs.
    EXPECT_FALSE(ReadDatabaseHeaderVersion(bytes, 11));
}

}  // namespace
