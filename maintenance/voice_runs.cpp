#include "maintenance/voice_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "device/serial_comm.h"
#include "maintenance/maintenance_texts.h"
#include "maintenance/voice_listing.h"
#include "update/program_folder.h"
#include "update/update_texts.h"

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

// "%d / %d" in 1062 and the files bar 1046.
void ShowCount(VoiceUploadView& view, int sent, int total)
{
    char count[32];
    std::snprintf(count, sizeof count, texts::kVoiceCount, sent, total);
    view.SetText(VoiceCtl::Count, count);
    view.SetProgress(VoiceCtl::FilesProgress, total > 0 ? sent * 100 / total : 0);
}

RunOutcome EndUpload(VoiceRunContext& ctx, RunResult result, const std::string& message, const std::string& piece)
{
    ctx.link.Close();
    if (!message.empty() && !ctx.Cancelled()) {
        // The sheet stays locked until the message has been read.
        ShowRunMessage(ctx, message);
    }
    EnableControls(ctx, true);
    RunOutcome outcome = RunEnded(ctx, result);
    outcome.piece = piece;
    return outcome;
}

bool SendVoiceFile(VoiceRunContext& ctx, const fs::path& file)
{
    for (int attempt = 0; attempt < kVoiceFileAttempts && !ctx.Cancelled(); ++attempt) {
        if (ctx.link.SendFile(file)) {
            return true;
        }
    }
    return false;
}

}  // namespace

int FileProgressPercent(int done, int total)
{
    if (total <= 0) {
        return 0;
    }
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    return std::clamp(static_cast<int>(percent), 0, 100);
}

bool AskFlashFormat(VoiceUploadView& view)
{
    return view.AskYesNo(texts::kAskFormat, texts::kVekCaption);
}

RunOutcome RunVoiceUpload(VoiceRunContext& ctx, const std::string& port, const fs::path& folder)
{
    if (folder.empty()) {
        ShowRunMessage(ctx, texts::kNoVoiceFolder);
        EnableControls(ctx, true);
        return RunEnded(ctx, RunResult::NoVoiceFolder);
    }
    const std::vector<fs::path> files = ListVoiceFiles(folder);
    std::string error;
    if (!WriteVoiceListing(GetModuleDir() / kVoiceListingName, files, &error)) {
        // The listing only documents the upload; the files still go.
        ShowRunMessage(ctx, error, texts::kListingErrorCaption);
    }
    const int total = static_cast<int>(files.size());
    // The transfer's progress belongs to this page's file bar.
    ctx.sheet.dbUploadActive = false;
    if (files.empty()) {
        EnableControls(ctx, true);
        ShowRunMessage(ctx, texts::kNoVoiceFiles);
        return RunEnded(ctx, RunResult::NoVoiceFiles);
    }

    EnableControls(ctx, false);
    RunOutcome linked = OpenRunLink(ctx, port);
    if (!linked.Succeeded()) {
        return linked;
    }
    ReadRunFirmware(ctx);
    // The page's bars show the upload from here on.
    ctx.view.CloseWait();
    ctx.link.SetPacketSize(kVoicePacketSize);

    int sent = 0;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        ctx.view.SetText(VoiceCtl::Status, WithText(texts::kVoiceSending, name));
        ctx.view.SetProgress(VoiceCtl::FileProgress, 0);
        ShowCount(ctx.view, sent, total);
        if (!SendVoiceFile(ctx, file)) {
            return EndUpload(ctx, RunResult::VoiceFileFailed, WithText(texts::kVoiceFailed, file.string()), name);
        }
        ++sent;
        ctx.view.SetText(VoiceCtl::Status, WithText(texts::kVoiceSent, name));
        if (!PauseUnlessCancelled(ctx.cancel, kPauseAfterVoiceFile)) {
            return EndUpload(ctx, RunResult::Cancelled, {}, {});
        }
    }
    ShowCount(ctx.view, sent, total);
    return EndUpload(ctx, RunResult::Done, texts::kVoiceDone, {});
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
        ShowRunMessage(ctx, texts::kFormatDone);
    } else if (!ctx.Cancelled()) {
        // A format that reached the unit unanswered may have erased it all the same.
        ShowRunMessage(ctx,
                       formatted.Unconfirmed()
                           ? std::string(texts::kFormatFailed) + "\n" + texts::kFormatMayHaveHappened
                           : texts::kFormatFailed);
    }
    RunOutcome outcome = RunEnded(ctx, formatted ? RunResult::Done : RunResult::FormatFailed);
    if (formatted.Unconfirmed()) {
        outcome.unconfirmed = UnconfirmedChange::FlashFormat;
    }
    return outcome;
}
