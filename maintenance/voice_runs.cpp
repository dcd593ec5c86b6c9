#include "maintenance/voice_runs.h"

#include <chrono>
#include <vector>

#include "device/serial_comm.h"
#include "maintenance/voice_listing.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Voice files go in frames of this size, whatever the firmware.
constexpr int kVoicePacketSize = 8192;
constexpr int kVoiceFileAttempts = 3;
constexpr auto kPauseAfterVoiceFile = 100ms;

// "DBInfo.txt" lists the files the unit took, once it took any: the listing of an earlier upload
// stays while nothing of this one reached the unit.
void WriteListing(MaintenanceRunContext& ctx, const std::vector<VoiceFile>& taken)
{
    if (taken.empty()) {
        return;
    }
    const fs::path listing = ProgramFolder() / kVoiceListingName;
    std::string error;
    if (!WriteVoiceListing(listing, taken, &error)) {
        // The listing only documents the upload; the files are in the unit all the same.
        ctx.observer.ListingNotWritten(listing, error);
    }
}

// Up to three attempts while the unit is at fault; a file this computer cannot read is not tried
// again.
bool SendVoiceFile(MaintenanceRunContext& ctx, const VoiceFile& file)
{
    for (int attempt = 0; attempt < kVoiceFileAttempts && !ctx.Cancelled(); ++attempt) {
        if (ctx.link.SendFileAs(file.id, file.path)) {
            return true;
        }
        if (ctx.link.LastTransferFault().LocalFile()) {
            return false;
        }
    }
    return false;
}

}  // namespace

RunOutcome RunVoiceUpload(MaintenanceRunContext& ctx, const std::string& port, const fs::path& folder)
{
    if (folder.empty()) {
        return Ended(ctx, OutcomeOf(ctx, RunResult::NoVoiceFolder));
    }
    const std::vector<fs::path> found = ListVoiceFiles(folder);
    if (found.empty()) {
        return Ended(ctx, OutcomeOf(ctx, RunResult::NoVoiceFiles));
    }
    // Every name is checked before the first file goes: a file the unit cannot take under its name
    // would overwrite another or never arrive, and nothing of a refused folder is sent.
    std::vector<VoiceFile> files;
    const std::vector<RefusedVoiceFile> refused = CheckVoiceFiles(found, &files);
    if (!refused.empty()) {
        ctx.observer.VoiceFilesRefused(refused);
        RunOutcome outcome = OutcomeOf(ctx, RunResult::VoiceFilesRefused);
        outcome.piece = refused.front().name;
        return Ended(ctx, outcome);
    }
    const int total = static_cast<int>(files.size());

    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return Ended(ctx, linked);
    }
    ReadRunFirmware(ctx);
    ctx.link.SetPacketSize(kVoicePacketSize);

    std::vector<VoiceFile> taken;
    const auto end = [&ctx, &taken](RunResult result, const std::string& piece) {
        ctx.link.Close();
        WriteListing(ctx, taken);
        RunOutcome outcome = OutcomeOf(ctx, result);
        outcome.piece = piece;
        return outcome;
    };
    for (const VoiceFile& file : files) {
        const VoiceFileStep step{static_cast<int>(taken.size()), total, file.name, file.path};
        ctx.observer.StepStarted(RunStep::SendingVoiceFile, static_cast<std::uint32_t>(step.index));
        ctx.observer.VoiceFileStarted(step);
        if (!SendVoiceFile(ctx, file)) {
            const TransferFault fault = ctx.link.LastTransferFault();
            RunOutcome outcome =
                end(fault.LocalFile() ? RunResult::VoiceFileUnreadable : RunResult::VoiceFileFailed, file.name);
            ctx.observer.VoiceFileFailed(step, fault);
            return Ended(ctx, outcome);
        }
        taken.push_back(file);
        ctx.observer.VoiceFileSent(step);
        if (!PauseUnlessCancelled(ctx.cancel, kPauseAfterVoiceFile)) {
            return Ended(ctx, end(RunResult::Cancelled, {}));
        }
    }
    ctx.observer.VoiceFilesCounted(static_cast<int>(taken.size()), total);
    return Ended(ctx, end(RunResult::Done, {}));
}

RunOutcome RunFlashFormat(MaintenanceRunContext& ctx, const std::string& port)
{
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return Ended(ctx, linked);
    }
    ReadRunFirmware(ctx);
    // The unit may take the better part of two minutes to erase its flash.
    ctx.observer.StepStarted(RunStep::FormattingFlash, 0);
    const RequestResult formatted = ctx.link.SendCmd997();
    return Ended(ctx,
                 ChangingRequestOutcome(ctx, RunStep::FormattingFlash, formatted, RunResult::FormatFailed,
                                        UnconfirmedChange::FlashFormat));
}
