#include "cli/update_server_option.h"

#include "update/program_folder.h"

UpdateServerSettings ServerFromOptions(const std::string& host, const std::string& caFile)
{
    UpdateServerSettings server = LoadUpdateServerSettings(ProgramFolder());
    if (!host.empty()) {
        server.host = host;
        server.hostOrigin = "the --host option";
    }
    if (!caFile.empty()) {
        server.caFile = caFile;
    }
    return server;
}
