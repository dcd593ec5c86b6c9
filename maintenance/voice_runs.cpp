#include "maintenance/voice_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "device/serial_comm.h"
#include "text/catalogue.h"
#include "maintenance/voice_listing.h"
#include "update/program_folder.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Voice files go in frames of this size, whatever the firmware.
constexpr int kVoicePacketSize = 8192;
constexpr int kVoiceFileAttempts = 3;
constexpr auto kPauseAfterVoiceFile = 100ms;

std::string WithText(const char* format, const std::string& text)
{
    std::vector<char> buffer(std::char_traits<char>::length(format) + text.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), format, text.c_str());
    return buffer.data();
}

std::string WithTexts(const char* format, const std::string& first, const std::string& second)
{
    std::vector<char> buffer(std::char_traits<char>::length(format) + first.size() + second.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), format, first.c_str(), second.c_str());
    return buffer.data();
}

std::string Utf8Path(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// "%d / %d" in 1062 and the files bar 1046.
void ShowCount(VoiceUploadView& view, int sent, int total)
{
    char count[32];
    std::snprintf(count, sizeof count, Text(TextId::VoiceCount), sent, total);
    view.SetText(VoiceCtl::Count, count);
    view.SetProgress(VoiceCtl::FilesProgress, total > 0 ? sent * 100 / total : 0);
}

// "DBInfo.txt" lists the files the unit took, once it took any: the listing of an earlier upload
// stays while nothing of this one reached the unit.
void WriteListing(VoiceRunContext& ctx, const std::vector<VoiceFile>& taken)
{
    if (taken.empty()) {
        return;
    }
    const fs::path listing = ProgramFolder() / kVoiceListingName;
    std::string error;
    if (!WriteVoiceListing(listing, taken, &error)) {
        // The listing only documents the upload; the files are in the unit all the same.
        ShowRunMessage(ctx, WithTexts(Text(TextId::ListingNotWritten), Utf8Path(listing), error),
                       Text(TextId::SystemErrorCaption));
    }
}

RunOutcome EndUpload(VoiceRunContext& ctx, const std::vector<VoiceFile>& taken, RunResult result,
                     const std::string& message, const std::string& piece)
{
    ctx.link.Close();
    WriteListing(ctx, taken);
    if (!message.empty() && !ctx.Cancelled()) {
        // The sheet stays locked until the message has been read.
        ShowRunMessage(ctx, message);
    }
    EnableControls(ctx, true);
    RunOutcome outcome = RunEnded(ctx, result);
    outcome.piece = piece;
    return outcome;
}

// Up to three attempts while the unit is at fault; a file this computer cannot read is not tried
// again.
bool SendVoiceFile(VoiceRunContext& ctx, const VoiceFile& file)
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

// Why this computer could not send the file, in the page's words.
std::string LocalFaultText(const TransferFault& fault)
{
    switch (fault.failure) {
    case TransferFailure::NotRegularFile:
        return Text(TextId::VoiceFileNotRegular);
    case TransferFailure::FileTooLarge:
        return Text(TextId::VoiceFileTooLarge);
    case TransferFailure::FileShrank:
        return Text(TextId::VoiceFileShrank);
    case TransferFailure::NoFileId:
        return Text(TextId::VoiceNameNoId);
    default:
        return fault.systemText;
    }
}

}  // namespace

int FileProgressPercent(std::int64_t done, std::int64_t total)
{
    if (total <= 0) {
        return 0;
    }
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    return std::clamp(static_cast<int>(percent), 0, 100);
}

bool AskFlashFormat(VoiceUploadView& view)
{
    return view.AskYesNo(Text(TextId::AskFormat), Text(TextId::VekCaption));
}

RunOutcome RunVoiceUpload(VoiceRunContext& ctx, const std::string& port, const fs::path& folder)
{
    if (folder.empty()) {
        ShowRunMessage(ctx, Text(TextId::NoVoiceFolder));
        EnableControls(ctx, true);
        return RunEnded(ctx, RunResult::NoVoiceFolder);
    }
    const std::vector<fs::path> found = ListVoiceFiles(folder);
    if (found.empty()) {
        EnableControls(ctx, true);
        ShowRunMessage(ctx, Text(TextId::NoVoiceFiles));
        return RunEnded(ctx, RunResult::NoVoiceFiles);
    }
    // Every name is checked before the first file goes: a file the unit cannot take under its name
    // would overwrite another or never arrive, and nothing of a refused folder is sent.
    std::vector<VoiceFile> files;
    const std::vector<RefusedVoiceFile> refused = CheckVoiceFiles(found, &files);
    if (!refused.empty()) {
        ShowRunMessage(ctx, RefusedVoiceFilesText(refused));
        EnableControls(ctx, true);
        RunOutcome outcome = RunEnded(ctx, RunResult::VoiceFilesRefused);
        outcome.piece = refused.front().name;
        return outcome;
    }
    const int total = static_cast<int>(files.size());

    EnableControls(ctx, false);
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    ReadRunFirmware(ctx);
    // The page's bars show the upload from here on.
    ctx.view.CloseWait();
    ctx.link.SetPacketSize(kVoicePacketSize);

    std::vector<VoiceFile> taken;
    for (const VoiceFile& file : files) {
        ctx.view.SetText(VoiceCtl::Status, WithText(Text(TextId::VoiceSending), file.name));
        ctx.view.SetProgress(VoiceCtl::FileProgress, 0);
        ShowCount(ctx.view, static_cast<int>(taken.size()), total);
        if (!SendVoiceFile(ctx, file)) {
            const TransferFault& fault = ctx.link.LastTransferFault();
            if (fault.LocalFile()) {
                const std::string why = LocalFaultText(fault);
                return EndUpload(ctx, taken, RunResult::VoiceFileUnreadable,
                                 WithTexts(Text(TextId::VoiceFileUnreadable), Utf8Path(file.path), why), file.name);
            }
            return EndUpload(ctx, taken, RunResult::VoiceFileFailed,
                             WithText(Text(TextId::VoiceFailed), Utf8Path(file.path)), file.name);
        }
        taken.push_back(file);
        ctx.view.SetText(VoiceCtl::Status, WithText(Text(TextId::VoiceSent), file.name));
        if (!PauseUnlessCancelled(ctx.cancel, kPauseAfterVoiceFile)) {
            return EndUpload(ctx, taken, RunResult::Cancelled, {}, {});
        }
    }
    ShowCount(ctx.view, static_cast<int>(taken.size()), total);
    return EndUpload(ctx, taken, RunResult::Done, Text(TextId::VoiceDone), {});
}

RunOutcome RunFlashFormat(VoiceRunContext& ctx, const std::string& port)
{
    EnableControls(ctx, false);
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    ReadRunFirmware(ctx);
    // The unit may take the better part of two minutes to erase its flash.
    ctx.view.ShowWait();
    const RequestResult formatted = ctx.link.SendCmd997();
    ctx.link.Close();
    EnableControls(ctx, true);
    ctx.view.CloseWait();
    if (formatted) {
        ShowRunMessage(ctx, Text(TextId::FormatDone));
    } else if (!ctx.Cancelled()) {
        // A format that reached the unit unanswered may have erased it all the same.
        ShowRunMessage(ctx,
                       formatted.Unconfirmed()
                           ? std::string(Text(TextId::FormatFailed)) + "\n" + Text(TextId::FormatMayHaveHappened)
                           : Text(TextId::FormatFailed));
    }
    RunOutcome outcome = RunEnded(ctx, formatted ? RunResult::Done : RunResult::FormatFailed);
    if (formatted.Unconfirmed()) {
        outcome.unconfirmed = UnconfirmedChange::FlashFormat;
    }
    return outcome;
}
