#pragma once
#include <atomic>
#include <filesystem>
#include <string>

#include "update/db_version_text.h"
#include "update/online_download.h"
#include "platform/settings.h"

// The version of the database an update would install, without installing it: the update
// server's, from the first bytes of its database only, or that of a database file given here.

enum class DbVersionQueryFailure {
    None,
    Server,  // the update server could not be asked or did not answer with the database: `download`
    NotADatabase,  // what came (or the file) does not begin with a "%CDB" header; `why` says how
    FileUnreadable,  // the given file could not be read: `file`, `why`
    Cancelled,
};

struct DbVersionQuery {
    DbVersionQueryFailure failure = DbVersionQueryFailure::None;
    DbVersion version;
    DownloadResult download;  // Server: what the download would have said
    std::string source;  // the server's host or the file's path, for messages
    std::string file;
    std::string why;

    bool Ok() const { return failure == DbVersionQueryFailure::None; }
};

// Asks the update server for the first bytes of its database, with the download's settings (the
// host, its CA file, the proxy, the time-outs). A server that ignores the range sends the whole
// database: its transfer is stopped once the header is in. Blocks the calling thread.
DbVersionQuery QueryServerDbVersion(const UpdateServerSettings& server, const std::atomic<bool>* cancel);

// Reads the header of a database file on this computer.
DbVersionQuery ReadFileDbVersion(const std::filesystem::path& file);

// One line in English for the command line: why the database's version is not known.
std::string DescribeDbVersionQueryFailure(const DbVersionQuery& query);
