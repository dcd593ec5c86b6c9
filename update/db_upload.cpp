#include "update/db_upload.h"

#include <chrono>
#include <string>
#include <thread>

#include "device/serial_comm.h"
#include "protocol/db_pieces.h"
#include "protocol/index_file.h"
#include "update/formatted_text.h"
#include "text/catalogue.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPauseBeforeNextPiece = 100ms;
// A file value of 0 in the unit's table is sent as this value in the delete request.
constexpr std::uint32_t kDefaultDeleteValue = 44;
constexpr int kSmallPacketSize = 8192;
constexpr int kPacketSize = 11264;
constexpr const char* kIndexFileName = "Index.bin";

void RemoveQuietly(const fs::path& path)
{
    std::error_code ec;
    if (!path.empty()) {
        fs::remove(path, ec);
    }
}

// The files of one upload, removed again however the upload ends.
struct Pieces {
    fs::path ff00;
    fs::path ff01;  // Index.bin once it has been made
    fs::path ff02;

    ~Pieces() { Remove(); }
    void Remove()
    {
        RemoveQuietly(ff00);
        RemoveQuietly(ff01);
        RemoveQuietly(ff02);
    }
};

RunOutcome Outcome(RunContext& ctx, RunResult result, bool unitChanged, std::string piece = {})
{
    RunOutcome outcome;
    outcome.result = result;
    outcome.unitDatabaseChanged = unitChanged;
    outcome.unitUnplugged = result != RunResult::Done && ctx.link.PortError() == SerialError::Unplugged;
    outcome.piece = std::move(piece);
    outcome.message = ctx.lastMessage;
    return outcome;
}

// The page after a failure before anything in the unit was deleted: ready for another run.
void EndBeforeDeletes(RunContext& ctx)
{
    Unlock(ctx);
    EndRun(ctx);
    ctx.view.Enable(Ctl::RegionCombo, true);
}

// Makes every file the unit is to be sent, before anything in the unit is deleted: a database that
// cannot be cut completely, or a disk that cannot hold the pieces, ends the run with the unit
// untouched. The pieces are created new in the run's own folder, never over a file that is there.
std::optional<RunOutcome> PrepareFiles(RunContext& ctx, const fs::path& dbFile, const fs::path& runFolder,
                                       bool indexFile, Pieces& pieces)
{
    CDbPreparation preparation(runFolder, FileOpenMode::CreateNew);
    if (!preparation.PrepareHeaderFile(dbFile, pieces.ff00) || !preparation.PrepareIndexFile(dbFile, pieces.ff01) ||
        !preparation.PrepareRecordFile(dbFile, pieces.ff02)) {
        switch (preparation.LastError()) {
        case PrepareError::NotDatabase: {
            ShowApplicationMessage(ctx, Text(TextId::BadDatabase));
            EndBeforeDeletes(ctx);
            return Outcome(ctx, RunResult::BadDatabase, false);
        }
        case PrepareError::CannotWrite:
            return EndWithWorkFileFailure(ctx, preparation.FailedFile(), preparation.SystemError().message());
        default: {
            const fs::path file = preparation.FailedFile().empty() ? dbFile : preparation.FailedFile();
            const std::string reason = preparation.SystemError() ? preparation.SystemError().message()
                                                                 : DescribePrepareError(preparation.LastError());
            ShowApplicationMessage(ctx, FormattedText(Text(TextId::DatabaseCannotOpen), file.string(), reason));
            EndBeforeDeletes(ctx);
            RunOutcome outcome = Outcome(ctx, RunResult::DatabaseUnreadable, false);
            outcome.localFile = file.string();
            outcome.localError = reason;
            return outcome;
        }
        }
    }
    if (indexFile) {
        const fs::path indexPath = runFolder / kIndexFileName;
        IndexFileFailure failure;
        if (!BuildIndexFile(pieces.ff01, indexPath, FileOpenMode::CreateNew, &failure)) {
            return EndWithWorkFileFailure(ctx, failure.file, failure.error.message());
        }
        RemoveQuietly(pieces.ff01);
        pieces.ff01 = indexPath;
    }
    return std::nullopt;
}

// Deletes what the listing found, newest piece first. *deleted tells whether any delete went
// through, which leaves the unit without a complete database. A delete that reached the unit
// without its answer may have gone through as well: the outcome says so.
std::optional<RunOutcome> DeleteDeviceFiles(RunContext& ctx, const UnitIdentity& unit, bool* deleted)
{
    const struct {
        DeviceFileEntry entry;
        std::uint32_t id;
    } files[] = {{unit.ff02, kRecordFileId}, {unit.ff01, kIndexFileId}, {unit.ff00, kHeaderFileId}};
    for (const auto& file : files) {
        if (file.entry.id != file.id) {
            continue;
        }
        const std::uint32_t value = file.entry.value != 0 ? file.entry.value : kDefaultDeleteValue;
        RequestResult request;
        if (!ctx.Cancelled()) {
            request = ctx.link.SendCmd996(static_cast<int>(file.id), static_cast<int>(value));
        }
        if (request.confirmed) {
            *deleted = true;
            continue;
        }
        Unlock(ctx);
        ctx.view.Enable(Ctl::Update, true);
        EndRun(ctx);
        const std::string piece = CDbPreparation::PieceFileName(static_cast<std::uint16_t>(file.id));
        const bool mayHaveDeleted = request.Unconfirmed();
        if (!ctx.Cancelled()) {
            ShowApplicationMessage(
                ctx,
                mayHaveDeleted ? std::string(Text(TextId::DeleteFailed)) + "\n" + Text(TextId::DeleteMayHaveHappened)
                               : Text(TextId::DeleteFailed));
        }
        RunOutcome outcome = Outcome(ctx, ctx.Cancelled() ? RunResult::Cancelled : RunResult::DeleteFailed,
                                     *deleted || mayHaveDeleted, piece);
        if (mayHaveDeleted) {
            outcome.unconfirmed = UnconfirmedChange::Delete;
        }
        return outcome;
    }
    return std::nullopt;
}

void FinishUpload(RunContext& ctx)
{
    ctx.view.SetText(Ctl::Status, Text(TextId::UploadDone));
    ctx.view.SetText(Ctl::Update, Text(TextId::UpdateCaption));
    Unlock(ctx);
    for (Ctl id : {Ctl::Update, Ctl::Query, Ctl::Browse}) {
        ctx.view.Enable(id, true);
    }
    ctx.view.Enable(Ctl::RegionCombo, true);
    EndRun(ctx);
}

}  // namespace

RunOutcome EndWithWorkFileFailure(RunContext& ctx, const fs::path& file, const std::string& reason)
{
    ctx.view.CloseWait();
    ShowApplicationMessage(ctx, FormattedText(Text(TextId::WorkFileFailed), file.string(), reason));
    EndBeforeDeletes(ctx);
    RunOutcome outcome = Outcome(ctx, RunResult::WorkFileFailed, false);
    outcome.localFile = file.string();
    outcome.localError = reason;
    return outcome;
}

void ShowUpdateSucceeded(RunContext& ctx)
{
    ShowApplicationMessage(ctx, Text(TextId::UpdateSucceeded));
}

RunOutcome UploadDatabase(RunContext& ctx, const UnitIdentity& unit, const FirmwareOptions& options,
                          const fs::path& database, const fs::path& runFolder)
{
    Lock(ctx);
    ctx.view.SetText(Ctl::Status, Text(TextId::Preparing));
    Pieces pieces;
    if (std::optional<RunOutcome> failed = PrepareFiles(ctx, database, runFolder, options.indexFile, pieces)) {
        return *failed;
    }
    bool deleted = false;
    if (std::optional<RunOutcome> failed = DeleteDeviceFiles(ctx, unit, &deleted)) {
        return *failed;
    }

    ctx.link.SetPacketSize(options.smallPackets ? kSmallPacketSize : kPacketSize);
    const struct {
        const char* status;
        const fs::path& path;
        std::uint32_t id;
        bool asIndex;
    } sends[] = {{Text(TextId::SendingFF00), pieces.ff00, kHeaderFileId, false},
                 {Text(TextId::SendingFF01), pieces.ff01, kIndexFileId, options.indexFile},
                 {Text(TextId::SendingFF02), pieces.ff02, kRecordFileId, false}};
    for (const auto& send : sends) {
        ctx.view.SetText(Ctl::Status, send.status);
        if (send.id != kHeaderFileId) {
            std::this_thread::sleep_for(kPauseBeforeNextPiece);
        }
        const bool sent =
            send.asIndex ? ctx.link.SendFileAs(static_cast<int>(send.id), send.path) : ctx.link.SendFile(send.path);
        if (sent) {
            continue;
        }
        const std::string piece = CDbPreparation::PieceFileName(static_cast<std::uint16_t>(send.id));
        if (ctx.Cancelled()) {
            EndRun(ctx);
            return Outcome(ctx, RunResult::Cancelled, true, piece);
        }
        // The record piece fails without a message: the replug dialog says what to do.
        if (send.id != kRecordFileId) {
            ShowApplicationMessage(ctx, Text(TextId::UploadFailed));
        }
        ctx.view.Enable(Ctl::DbUpload, false);
        ctx.view.Enable(Ctl::Browse, false);
        RunOutcome outcome = Outcome(ctx, RunResult::TransferFailed, true, piece);
        // A piece this computer could not read is no fault of the unit's: the line says so.
        if (const TransferFault& fault = ctx.link.LastTransferFault(); fault.LocalFile()) {
            outcome.localFile = send.path.string();
            outcome.localError = fault.LocalReason();
        }
        return outcome;
    }
    pieces.Remove();
    FinishUpload(ctx);
    return Outcome(ctx, RunResult::Done, false);
}
