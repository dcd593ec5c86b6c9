#include "update/db_upload.h"

#include <chrono>
#include <string>
#include <thread>

#include "device/serial_comm.h"
#include "protocol/db_pieces.h"
#include "protocol/index_file.h"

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
    return outcome;
}

// A file of this computer's that failed while the pieces were made: nothing in the unit touched.
RunOutcome CuttingFailed(RunContext& ctx, RunResult result, const fs::path& file, const std::string& reason)
{
    StepFailure failure;
    failure.step = RunStep::CuttingDatabase;
    failure.notADatabase = result == RunResult::BadDatabase;
    failure.workFile = result == RunResult::WorkFileFailed;
    failure.file = file.string();
    failure.reason = reason;
    ctx.observer.StepFailed(failure);
    RunOutcome outcome = Outcome(ctx, result, false);
    if (result != RunResult::BadDatabase) {
        outcome.localFile = failure.file;
        outcome.localError = reason;
    }
    return outcome;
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
        case PrepareError::NotDatabase:
            return CuttingFailed(ctx, RunResult::BadDatabase, dbFile, {});
        case PrepareError::CannotWrite:
            return CuttingFailed(ctx, RunResult::WorkFileFailed, preparation.FailedFile(),
                                 preparation.SystemError().message());
        default: {
            const fs::path file = preparation.FailedFile().empty() ? dbFile : preparation.FailedFile();
            const std::string reason = preparation.SystemError() ? preparation.SystemError().message()
                                                                 : DescribePrepareError(preparation.LastError());
            return CuttingFailed(ctx, RunResult::DatabaseUnreadable, file, reason);
        }
        }
    }
    if (indexFile) {
        const fs::path indexPath = runFolder / kIndexFileName;
        IndexFileFailure failure;
        if (!BuildIndexFile(pieces.ff01, indexPath, FileOpenMode::CreateNew, &failure)) {
            return CuttingFailed(ctx, RunResult::WorkFileFailed, failure.file, failure.error.message());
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
        ctx.observer.StepStarted(RunStep::DeletingFile, file.id);
        RequestResult request;
        if (!ctx.Cancelled()) {
            request = ctx.link.SendCmd996(static_cast<int>(file.id), static_cast<int>(value));
        }
        if (request.confirmed) {
            *deleted = true;
            ctx.observer.StepEnded(RunStep::DeletingFile, file.id);
            continue;
        }
        const std::string piece = CDbPreparation::PieceFileName(static_cast<std::uint16_t>(file.id));
        const bool mayHaveDeleted = request.Unconfirmed();
        StepFailure failure;
        failure.step = RunStep::DeletingFile;
        failure.piece = file.id;
        failure.cancelled = ctx.Cancelled();
        failure.unconfirmed = mayHaveDeleted;
        ctx.observer.StepFailed(failure);
        RunOutcome outcome = Outcome(ctx, ctx.Cancelled() ? RunResult::Cancelled : RunResult::DeleteFailed,
                                     *deleted || mayHaveDeleted, piece);
        if (mayHaveDeleted) {
            outcome.unconfirmed = UnconfirmedChange::Delete;
        }
        return outcome;
    }
    return std::nullopt;
}

}  // namespace

RunOutcome UploadDatabase(RunContext& ctx, const UnitIdentity& unit, const FirmwareOptions& options,
                          const fs::path& database, const fs::path& runFolder)
{
    ctx.observer.StepStarted(RunStep::CuttingDatabase, 0);
    Pieces pieces;
    if (std::optional<RunOutcome> failed = PrepareFiles(ctx, database, runFolder, options.indexFile, pieces)) {
        return *failed;
    }
    ctx.observer.StepEnded(RunStep::CuttingDatabase, 0);
    bool deleted = false;
    if (std::optional<RunOutcome> failed = DeleteDeviceFiles(ctx, unit, &deleted)) {
        return *failed;
    }

    ctx.link.SetPacketSize(options.smallPackets ? kSmallPacketSize : kPacketSize);
    const struct {
        const fs::path& path;
        std::uint32_t id;
        bool asIndex;
    } sends[] = {{pieces.ff00, kHeaderFileId, false},
                 {pieces.ff01, kIndexFileId, options.indexFile},
                 {pieces.ff02, kRecordFileId, false}};
    for (const auto& send : sends) {
        ctx.observer.StepStarted(RunStep::SendingFile, send.id);
        if (send.id != kHeaderFileId) {
            std::this_thread::sleep_for(kPauseBeforeNextPiece);
        }
        const bool sent =
            send.asIndex ? ctx.link.SendFileAs(static_cast<int>(send.id), send.path) : ctx.link.SendFile(send.path);
        if (sent) {
            ctx.observer.StepEnded(RunStep::SendingFile, send.id);
            continue;
        }
        const std::string piece = CDbPreparation::PieceFileName(static_cast<std::uint16_t>(send.id));
        StepFailure failure;
        failure.step = RunStep::SendingFile;
        failure.piece = send.id;
        failure.cancelled = ctx.Cancelled();
        ctx.observer.StepFailed(failure);
        if (failure.cancelled) {
            return Outcome(ctx, RunResult::Cancelled, true, piece);
        }
        RunOutcome outcome = Outcome(ctx, RunResult::TransferFailed, true, piece);
        // A piece this computer could not read is no fault of the unit's: the line says so.
        if (const TransferFault& fault = ctx.link.LastTransferFault(); fault.LocalFile()) {
            outcome.localFile = send.path.string();
            outcome.localError = fault.LocalReason();
        }
        return outcome;
    }
    pieces.Remove();
    return Outcome(ctx, RunResult::Done, false);
}
