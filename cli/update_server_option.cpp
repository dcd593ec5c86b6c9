/*
 * Starts from the settings loaded from the program folder and lets a non-empty host or CA file
 * override them. Empty strings keep the loaded values.
 */
#include "cli/update_server_option.h"

#include "platform/program_folder.h"
#include "text/catalogue.h"

UpdateServerSettings ServerFromOptions(const std::string& host, const std::string& caFile)
{
    UpdateServerSettings server = LoadUpdateServerSettings(ProgramFolder());
    if (!host.empty()) {
        server.host = host;
        server.hostOrigin = Text(TextId::CliHostOrigin);
    }
    if (!caFile.empty()) {
        server.caFile = caFile;
    }
    return server;
}
