#include "update/db_upload.h"

#include <chrono>
#include <thread>

#include "device/serial_comm.h"
#include "protocol/db_pieces.h"
#include "protocol/index_file.h"
#include "update/update_texts.h"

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

// The pieces of one upload, removed again however the upload ends.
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

// All three pieces are made before anything in the unit is deleted: a database that cannot be cut
// completely ends the run with the unit untouched. They are cut in the run's work folder, never
// beside a database the user chose: the user's own files of the same names must not be
// overwritten, and that folder may be read-only.
std::optional<RunOutcome> PreparePieces(RunContext& ctx, const fs::path& dbFile, const fs::path& workFolder,
                                        Pieces& pieces)
{
    CDbPreparation preparation(workFolder);
    if (preparation.PrepareHeaderFile(dbFile, pieces.ff00) && preparation.PrepareIndexFile(dbFile, pieces.ff01) &&
        preparation.PrepareRecordFile(dbFile, pieces.ff02)) {
        return std::nullopt;
    }
    const bool notDatabase = preparation.LastError() == PrepareError::NotDatabase;
    ShowApplicationMessage(ctx, notDatabase ? texts::kBadDatabase : texts::kDatabaseFileError);
    Unlock(ctx);
    EndRun(ctx);
    ctx.view.Enable(Ctl::RegionCombo, true);
    return Outcome(ctx, notDatabase ? RunResult::BadDatabase : RunResult::DatabaseUnreadable, false);
}

// Deletes what the listing found, newest piece first. *deleted tells whether any delete went
// through, which leaves the unit without a complete database.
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
        if (ctx.Cancelled() || !ctx.link.SendCmd996(static_cast<int>(file.id), static_cast<int>(value))) {
            Unlock(ctx);
            ctx.view.Enable(Ctl::Update, true);
            EndRun(ctx);
            if (ctx.Cancelled()) {
                return Outcome(ctx, RunResult::Cancelled, *deleted);
            }
            ShowApplicationMessage(ctx, texts::kDeleteFailed);
            return Outcome(ctx, RunResult::DeleteFailed, *deleted, CDbPreparation::PieceFileName(file.id));
        }
        *deleted = true;
    }
    return std::nullopt;
}

void FinishUpload(RunContext& ctx)
{
    ctx.view.SetText(Ctl::Status, texts::kUploadDone);
    ctx.view.SetText(Ctl::Update, texts::kUpdateCaption);
    Unlock(ctx);
    for (Ctl id : {Ctl::Update, Ctl::Query, Ctl::Browse}) {
        ctx.view.Enable(id, true);
    }
    ctx.view.Enable(Ctl::RegionCombo, true);
    EndRun(ctx);
    ShowApplicationMessage(ctx, texts::kUpdateSucceeded);
}

}  // namespace

RunOutcome UploadDatabase(RunContext& ctx, const UnitIdentity& unit, const FirmwareOptions& options,
                          const fs::path& database, const fs::path& workFolder)
{
    Lock(ctx);
    ctx.view.SetText(Ctl::Status, texts::kPreparing);
    Pieces pieces;
    if (std::optional<RunOutcome> failed = PreparePieces(ctx, database, workFolder, pieces)) {
        return *failed;
    }
    bool deleted = false;
    if (std::optional<RunOutcome> failed = DeleteDeviceFiles(ctx, unit, &deleted)) {
        return *failed;
    }

    ctx.sheet.dbUploadActive = true;
    ctx.link.SetPacketSize(options.smallPackets ? kSmallPacketSize : kPacketSize);
    if (options.indexFile) {
        // When Index.bin cannot be made the transfer of the missing file fails and the run goes
        // the way of every failed transfer.
        const fs::path indexPath = workFolder / kIndexFileName;
        BuildIndexFile(pieces.ff01, indexPath);
        RemoveQuietly(pieces.ff01);
        pieces.ff01 = indexPath;
    }

    const struct {
        const char* status;
        const fs::path& path;
        std::uint32_t id;
        bool asIndex;
    } sends[] = {{texts::kSendingFF00, pieces.ff00, kHeaderFileId, false},
                 {texts::kSendingFF01, pieces.ff01, kIndexFileId, options.indexFile},
                 {texts::kSendingFF02, pieces.ff02, kRecordFileId, false}};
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
        if (ctx.Cancelled()) {
            EndRun(ctx);
            return Outcome(ctx, RunResult::Cancelled, true, CDbPreparation::PieceFileName(send.id));
        }
        // The record piece fails without a message: the replug dialog says what to do.
        if (send.id != kRecordFileId) {
            ShowApplicationMessage(ctx, texts::kUploadFailed);
        }
        ctx.view.Enable(Ctl::DbUpload, false);
        ctx.view.Enable(Ctl::Browse, false);
        return Outcome(ctx, RunResult::TransferFailed, true, CDbPreparation::PieceFileName(send.id));
    }
    pieces.Remove();
    FinishUpload(ctx);
    return Outcome(ctx, RunResult::Done, false);
}
