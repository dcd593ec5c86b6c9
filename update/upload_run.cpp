// The upload run: cut the database into its pieces, delete the unit's database files, send the
// pieces, and after a failed transfer guide the user through replugging the unit for a new run.
#include <chrono>

#include "device/serial_comm.h"
#include "protocol/db_pieces.h"
#include "protocol/index_file.h"
#include "update/program_folder.h"
#include "update/update_controller.h"
#include "update/update_texts.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforeNextPiece = 100ms;
constexpr auto kPauseBeforeReplug = 100ms;
// A file value of 0 in the unit's table is sent as this value in the delete request.
constexpr std::uint32_t kDefaultDeleteValue = 44;
constexpr int kSmallPacketSize = 8192;
constexpr int kPacketSize = 11264;
constexpr const char* kIndexFileName = "Index.bin";

void RemoveQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!path.empty()) {
        std::filesystem::remove(path, ec);
    }
}

}  // namespace

void UpdateController::OnBnClickedDbUpload()
{
    if (DbFile().empty()) {
        ApplicationMessage(texts::kChooseFileFirst);
        return;
    }
    m_view.SetProgress(0);
    m_view.SetText(Ctl::ProgressText, "");
    m_view.SetText(Ctl::Status, "");
    StartUploadThread();
}

void UpdateController::StartUploadThread()
{
    StartWorker(m_uploadThread, &UpdateController::RunUpload);
}

void UpdateController::RunUpload()
{
    UploadDatabase();
}

void UpdateController::DeletePieces()
{
    RemoveQuietly(m_szFF00Path);
    RemoveQuietly(m_szFF01Path);
    RemoveQuietly(m_szFF02Path);
}

// All three pieces are made before anything in the unit is deleted: a database that cannot be cut
// completely ends the run with the unit untouched.
bool UpdateController::PreparePieces()
{
    const std::filesystem::path dbFile = DbFile();
    CDbPreparation preparation;
    const bool ok = preparation.PrepareHeaderFile(dbFile, m_szFF00Path) &&
        preparation.PrepareIndexFile(dbFile, m_szFF01Path) && preparation.PrepareRecordFile(dbFile, m_szFF02Path);
    if (ok) {
        return true;
    }
    DeletePieces();
    ApplicationMessage(preparation.LastError() == PrepareError::NotDatabase ? texts::kBadDatabase
                                                                            : texts::kDatabaseFileError);
    Unlock();
    EndRun();
    m_view.Enable(Ctl::RegionCombo, true);
    return false;
}

bool UpdateController::DeleteDeviceFiles()
{
    const struct {
        std::atomic<DeviceFileEntry>& entry;
        std::uint32_t id;
    } files[] = {{m_ff02, kRecordFileId}, {m_ff01, kIndexFileId}, {m_ff00, kHeaderFileId}};

    for (const auto& file : files) {
        DeviceFileEntry entry = file.entry;
        if (entry.id != file.id) {
            continue;
        }
        if (entry.value == 0) {
            entry.value = kDefaultDeleteValue;
            file.entry = entry;
        }
        if (m_pSerial == nullptr || !m_pSerial->SendCmd996(static_cast<int>(file.id), static_cast<int>(entry.value))) {
            Unlock();
            m_view.Enable(Ctl::Update, true);
            EndRun();
            ApplicationMessage(texts::kDeleteFailed);
            return false;
        }
    }
    return true;
}

void UpdateController::BuildIndexFileIfAsked()
{
    if (!m_bIndexFile) {
        return;
    }
    const std::filesystem::path indexPath = GetModuleDir() / kIndexFileName;
    // When Index.bin cannot be made the transfer of the missing file fails and the run goes the
    // way of every failed transfer.
    BuildIndexFile(m_szFF01Path, indexPath);
    RemoveQuietly(m_szFF01Path);
    m_szFF01Path = indexPath;
}

bool UpdateController::UploadDatabase()
{
    Lock();
    m_szFF00Path.clear();
    m_szFF01Path.clear();
    m_szFF02Path.clear();
    m_view.SetText(Ctl::Status, texts::kPreparing);

    if (!PreparePieces() || !DeleteDeviceFiles()) {
        return false;
    }

    m_ff00 = DeviceFileEntry{};
    m_bDbUploadActive = true;
    const int packetSize = m_bSmallPackets ? kSmallPacketSize : kPacketSize;
    m_pSerial->m_nPacketSize = packetSize;
    m_pSerial->m_parser.m_cmd999.m_nMaxPayload = packetSize;

    BuildIndexFileIfAsked();

    bool sent = false;
    bool tellUser = true;
    m_view.SetText(Ctl::Status, texts::kSendingFF00);
    if (m_pSerial->SendFile(m_szFF00Path)) {
        m_view.SetText(Ctl::Status, texts::kSendingFF01);
        std::this_thread::sleep_for(kPauseBeforeNextPiece);
        const bool ff01Sent = m_bIndexFile ? m_pSerial->SendFileAs(static_cast<int>(kIndexFileId), m_szFF01Path)
                                           : m_pSerial->SendFile(m_szFF01Path);
        if (ff01Sent) {
            m_view.SetText(Ctl::Status, texts::kSendingFF02);
            std::this_thread::sleep_for(kPauseBeforeNextPiece);
            sent = m_pSerial->SendFile(m_szFF02Path);
            tellUser = false;
        }
    }

    if (sent) {
        FinishUpload();
        return true;
    }
    if (tellUser) {
        ApplicationMessage(texts::kUploadFailed);
    }
    m_view.Enable(Ctl::DbUpload, false);
    m_view.Enable(Ctl::Browse, false);
    m_ff00 = DeviceFileEntry{};
    m_ff01 = DeviceFileEntry{};
    m_ff02 = DeviceFileEntry{};
    DeletePieces();
    if (!ReplugAndRetry()) {
        Unlock();
        m_view.Enable(Ctl::RegionCombo, true);
    }
    return false;
}

void UpdateController::FinishUpload()
{
    m_view.SetText(Ctl::Status, texts::kUploadDone);
    m_view.SetText(Ctl::Update, texts::kUpdateCaption);
    Unlock();
    DeletePieces();
    m_ff00 = DeviceFileEntry{};
    m_ff01 = DeviceFileEntry{};
    m_ff02 = DeviceFileEntry{};
    for (Ctl id : {Ctl::Update, Ctl::Query, Ctl::Browse}) {
        m_view.Enable(id, true);
    }
    Unlock();
    m_view.Enable(Ctl::RegionCombo, true);
    EndRun();

    // Only a file this program downloaded is its own to delete; a database the user chose stays.
    std::filesystem::path downloaded;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_bDbFileDownloaded) {
            downloaded = m_strDbFile;
            m_bDbFileDownloaded = false;
        }
    }
    RemoveQuietly(downloaded);
    m_bUploadSucceeded = true;
    ApplicationMessage(texts::kUpdateSucceeded);
}

bool UpdateController::ReplugAndRetry()
{
    if (m_pSerial != nullptr) {
        m_pSerial->Close();
    }
    std::this_thread::sleep_for(kPauseBeforeReplug);
    if (!m_view.RunReplug()) {
        return false;
    }
    m_view.SetText(Ctl::Update, texts::kUpdateCaption);
    OnBnClickedUpdate();
    return true;
}
