#include "update/db_version_query.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include "protocol/db_header_version.h"
#include "text/catalogue.h"
#include "update/database_download.h"
#include "update/formatted_text.h"
#include "update/given_database.h"
#include "platform/https_get.h"

namespace {

DbVersion ToDbVersion(const DbHeaderVersion& header)
{
    return {header.year, header.month, header.day, header.issue};
}

// Keeps the first bytes of the body and ends the transfer once it holds them: a 206 ends by
// itself, a 200 from a server that ignores the range would otherwise bring the whole database.
class HeaderSink : public HttpsBodySink {
public:
    bool Begin(std::int64_t) override { return true; }

    bool Write(const char* data, std::size_t size) override
    {
        const std::size_t wanted = kDbVersionHeaderSize - m_bytes.size();
        const std::size_t taken = std::min(wanted, size);
        m_bytes.insert(m_bytes.end(), data, data + taken);
        // More than the header came: the server sends the whole file.
        return taken == size;
    }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// The version in `bytes`, or why they are no database header.
DbVersionQuery FromHeader(const std::vector<std::uint8_t>& bytes, DbVersionQuery query)
{
    if (const std::optional<DbHeaderVersion> header = ReadDatabaseHeaderVersion(bytes.data(), bytes.size())) {
        query.failure = DbVersionQueryFailure::None;
        query.version = ToDbVersion(*header);
        return query;
    }
    query.failure = DbVersionQueryFailure::NotADatabase;
    query.why = bytes.size() < kDbVersionHeaderSize
        ? FormattedText(Text(TextId::DbHeaderTooShort), std::to_string(bytes.size()), {})
        : FormattedText(Text(TextId::DbHeaderNoMagic), {}, {});
    return query;
}

}  // namespace

DbVersionQuery QueryServerDbVersion(const UpdateServerSettings& server, const std::atomic<bool>* cancel)
{
    DbVersionQuery query;
    query.source = server.host;
    HeaderSink sink;
    std::optional<DownloadResult> failed;
    if (const std::string problem = HostProblem(server.host); !problem.empty()) {
        // Nothing is asked of a host that cannot be one, as for the download.
        failed = DownloadResult{kDownloadNotSent, DownloadFailure::BadHost, problem, {}, {}};
    } else {
        HttpsGetRequest request = UpdateServerRequest(BuildUpdateUrl(server.host), UpdateServerOptions(server, cancel));
        request.firstBytesOnly = static_cast<std::int64_t>(kDbVersionHeaderSize);
        failed = ExchangeFailure(HttpsGet(request, sink));
    }
    if (failed) {
        query.download = *failed;
        query.failure = failed->failure == DownloadFailure::Cancelled ? DbVersionQueryFailure::Cancelled
                                                                      : DbVersionQueryFailure::Server;
    }
    query.download.server = server.host;
    query.download.serverOrigin = server.hostOrigin;
    return failed ? query : FromHeader(sink.Bytes(), std::move(query));
}

DbVersionQuery ReadFileDbVersion(const std::filesystem::path& file)
{
    DbVersionQuery query;
    query.source = file.string();
    query.file = file.string();
    // A pipe or a folder would hold the read, or fail it without a reason: refused first.
    if (const std::optional<GivenDatabaseProblem> problem = CheckGivenDatabase(file)) {
        query.failure = DbVersionQueryFailure::FileUnreadable;
        query.why = problem->reason;
        return query;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(kDbVersionHeaderSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return FromHeader(bytes, std::move(query));
}

std::string DescribeDbVersionQueryFailure(const DbVersionQuery& query)
{
    switch (query.failure) {
    case DbVersionQueryFailure::None:
        return FormatDbVersion(query.version);
    case DbVersionQueryFailure::Server:
        return DescribeDownloadFailure(query.download);
    case DbVersionQueryFailure::NotADatabase:
        return FormattedText(Text(TextId::DbVersionNotADatabase), query.source, query.why);
    case DbVersionQueryFailure::FileUnreadable:
        return FormattedText(Text(TextId::DbVersionFileUnreadable), query.file, query.why);
    case DbVersionQueryFailure::Cancelled: {
        DownloadResult cancelled;
        cancelled.failure = DownloadFailure::Cancelled;
        return DescribeDownloadFailure(cancelled);
    }
    }
    return {};
}
