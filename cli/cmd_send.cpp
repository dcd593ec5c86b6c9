// vekutil send: one file into the unit's flash, with a live progress line.
#include <cstdio>
#include <cstdlib>

#include "cli/cli_text.h"
#include "cli/cli_link.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/progress_line.h"
#include "device/serial_comm.h"
#include "device/transfer_file_id.h"

namespace {

// Bytes per packet unless --packet is given; --packet must lie between 1 and
// CSerialComm::kMaxFrameSize.
constexpr int kDefaultPacketSize = 11264;

struct SendOptions {
    std::string port;
    std::string file;
    // The --id text, read as hexadecimal; left empty, the file id is taken from the file's name
    // instead.
    std::string id;
    int packet = kDefaultPacketSize;
};

int RunSend(const SendOptions& options, const CliContext& ctx)
{
    const std::optional<std::string> port = ResolvePort(options.port);
    if (!port) {
        return kExitFailure;
    }
    std::optional<int> fileId;
    if (!options.id.empty()) {
        char* end = nullptr;
        // Base 16, so "1a2B" gives 0x1A2B. "12G" stops at G and is refused for its leftover
        // character, an empty or non-hex text for having no digits, and "10000" for exceeding
        // 0xFFFF.
        const unsigned long value = std::strtoul(options.id.c_str(), &end, 16);
        if (end == options.id.c_str() || *end != '\0' || value > 0xFFFF) {
            Complain(TextId::CliBadFileId);
            return kExitUsage;
        }
        fileId = static_cast<int>(value);
    } else if (!TransferFileIdFromPath(options.file)) {
        Complain(TextId::CliNameGivesNoFileId, options.file.c_str());
        return kExitUsage;
    }

    ProgressLine progress;
    // Every progress report from the transfer redraws the progress line.
    CSerialComm serial([&progress](std::int64_t done, std::int64_t total) { progress.Update(done, total); });
    serial.SetCancelFlag(&CancelFlag());
    AttachTrace(serial, ctx);
    if (!serial.Open(*port)) {
        PrintOpenError(*port, serial.LastOpenError());
        return kExitFailure;
    }
    serial.SetPacketSize(options.packet);
    const bool ok = fileId ? serial.SendFileAs(*fileId, options.file) : serial.SendFile(options.file);
    serial.Close();
    progress.Finish();
    // A failed send while the cancel flag is set is reported as cancelled, not as a fault of the
    // file or the unit.
    if (!ok && CancelFlag()) {
        Complain(TextId::CliSendCancelled, options.file.c_str());
        return kExitFailure;
    }
    if (!ok) {
        const TransferFault& fault = serial.LastTransferFault();
        // A fault in reading the local file gives its own reason; any other fault is put down to
        // the unit not taking the file.
        if (fault.LocalFile()) {
            Complain(TextId::CliFileNotSent, options.file.c_str(), fault.LocalReason().c_str());
        } else {
            Complain(TextId::CliUnitDidNotTake, options.file.c_str());
        }
        return kExitFailure;
    }
    std::printf("%s\n", Filled(TextId::CliSent, options.file.c_str()).c_str());
    return kExitSuccess;
}

}  // namespace

void AddSendCommand(CLI::App& app, CliContext& ctx)
{
    auto options = std::make_shared<SendOptions>();
    CLI::App* cmd = app.add_subcommand("send", Text(TextId::CliSendHelp));
    cmd->add_option("--port", options->port, Text(TextId::CliPortHelp));
    cmd->add_option("FILE", options->file, Text(TextId::CliSendFileHelp))->required()->check(CLI::ExistingFile);
    cmd->add_option("--id", options->id, Text(TextId::CliSendIdHelp));
    cmd->add_option("--packet", options->packet, Text(TextId::CliPacketHelp))
        ->check(CLI::Range(1, CSerialComm::kMaxFrameSize));
    cmd->callback([options, &ctx] {
        ApplyWorkDir(ctx);
        ctx.exitCode = RunSend(*options, ctx);
    });
}
