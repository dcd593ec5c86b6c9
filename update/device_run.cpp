// The device run: open the link, link with the unit, read its firmware, file table, database
// version and identity; and the POI-clear and query runs that share its start and ending.
#include <chrono>

#include "device/serial_comm.h"
#include "update/db_version_text.h"
#include "update/firmware_options.h"
#include "update/update_controller.h"
#include "update/update_texts.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforeConnectPass = 1000ms;
constexpr auto kPauseBeforeLinkRequest = 1000ms;
// A unit that keeps accepting the link request but never reports a link is given up after this
// many passes, as if it had refused the request.
constexpr int kMaxConnectPasses = 10;
constexpr auto kPauseAfterFirmware = 100ms;
constexpr auto kPauseBetweenListing = 10ms;
// Listing stops after this index even if the unit keeps answering, so the loop in ReadDeviceFiles
// always ends.
constexpr int kMaxListIndex = 65535;
constexpr auto kPauseBeforeQueryDbVersion = 100ms;
constexpr auto kPauseAfterQueryDbVersion = 200ms;

// Item numbers passed to SendCmd108; after each call the answer is read from m_parser.m_cmd108.
constexpr int kItemMainFirmware = 1;
constexpr int kItemDeviceId = 2;
constexpr int kItemDbVersion = 4;
constexpr int kItemRegion = 7;

}  // namespace

// Opens the port chosen in the view, starts the connect thread, records the port name under
// m_stateMutex and locks the sheet. On false nothing was started, so callers show the error and
// unlock themselves.
bool UpdateController::OpenSelectedPort()
{
    const std::string port = SelectedPortText();
    if (m_pSerial == nullptr || !m_pSerial->Open(port)) {
        return false;
    }
    StartConnectThread();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_strPort = port;
    }
    Lock();
    return true;
}

void UpdateController::OnBnClickedUpdate()
{
    StartUpdateRun(false);
}

void UpdateController::StartIdentifyRun()
{
    StartUpdateRun(true);
}

// Returns the entries exactly as ReadDeviceFiles listed them; m_listed* are reset only by that
// listing, unlike m_ff*, which StartUpdateRun clears as well. Any other id gives an empty entry.
DeviceFileEntry UpdateController::ListedFile(std::uint32_t id) const
{
    switch (id) {
    case kHeaderFileId:
        return m_listed00;
    case kIndexFileId:
        return m_listed01;
    case kRecordFileId:
        return m_listed02;
    default:
        return {};
    }
}

// The Update button's caption decides the action. Only the update caption starts a run; any other
// caption, such as the updating caption set below, ends the run and closes the port.
void UpdateController::StartUpdateRun(bool identifyOnly)
{
    m_bIdentifyOnly = identifyOnly;
    const std::string caption = m_view.Text(Ctl::Update);
    for (Ctl id : {Ctl::DeviceId, Ctl::DbVersion, Ctl::FwVersion, Ctl::Region}) {
        m_view.SetText(id, "");
    }
    // Cleared before anything is asked, so a previous unit's listing cannot count for this run.
    m_ff00 = DeviceFileEntry{};
    m_ff01 = DeviceFileEntry{};
    m_ff02 = DeviceFileEntry{};
    m_bUpdateRun = true;
    m_bClearPoiRun = false;
    m_view.SetText(Ctl::Status, "");
    m_view.SetText(Ctl::ProgressText, "");
    m_view.SetProgress(0);
    m_bLegacyFw = false;
    m_bSmallPackets = false;
    m_bRegionQuery = false;

    if (caption != texts::kUpdateCaption) {
        EndRun();
        m_view.SetText(Ctl::DbVersion, "");
        m_view.SetText(Ctl::FwVersion, "");
        return;
    }
    m_bUploadSucceeded = false;
    m_view.SetText(Ctl::Update, texts::kUpdatingCaption);
    m_view.Enable(Ctl::Query, false);
    m_view.Enable(Ctl::Browse, true);
    EnableRunControls(false);

    // On success the connect thread carries the run on, and this method returns with the controls
    // still disabled.
    if (OpenSelectedPort()) {
        m_view.SetText(Ctl::DbVersion, "");
        return;
    }
    m_view.Message(texts::kCannotOpenPort, texts::kErrorCaption);
    Unlock();
    m_view.SetText(Ctl::Update, texts::kUpdateCaption);
    m_view.EnableCloseBox();
    m_bConnected = false;
}

// The same caption rule applies as for Update. The user must confirm before the port is opened,
// and declining re-enables the buttons disabled above.
void UpdateController::OnBnClickedClearPoi()
{
    const std::string caption = m_view.Text(Ctl::ClearPoi);
    m_bUpdateRun = false;
    m_bClearPoiRun = true;
    EnableRunControls(false);
    m_view.Enable(Ctl::ClearPoi, false);
    m_view.Enable(Ctl::Query, false);
    if (caption != texts::kClearPoiCaption) {
        return;
    }
    if (!m_view.AskYesNo(texts::kAskClearPoi, texts::kVekCaption)) {
        m_view.Enable(Ctl::ClearPoi, true);
        EnableRunControls(true);
        m_view.Enable(Ctl::Query, true);
        return;
    }
    if (OpenSelectedPort()) {
        return;
    }
    m_view.Message(texts::kCannotOpenPort, texts::kErrorCaption);
    Unlock();
    EnableRunControls(true);
    m_bConnected = false;
    m_view.SetText(Ctl::Update, texts::kUpdateCaption);
}

// With neither run flag set, RunSteps takes the query path: firmware and database version only.
void UpdateController::OnBnClickedQuery()
{
    EnableActionButtons(false);
    EnableRunControls(false);
    m_bUpdateRun = false;
    m_bClearPoiRun = false;
    const std::string caption = m_view.Text(Ctl::Query);
    for (Ctl id : {Ctl::DbVersion, Ctl::FwVersion, Ctl::Region}) {
        m_view.SetText(id, "");
    }
    if (caption != texts::kQueryCaption) {
        return;
    }
    if (OpenSelectedPort()) {
        return;
    }
    m_view.Message(texts::kCannotOpenPort, texts::kErrorCaption);
    EndRun();
    // The caption restored depends on the DbOnly check box.
    m_view.SetText(Ctl::Update, m_view.Checked(Ctl::DbOnly) ? texts::kDbCheckCaption : texts::kUpdateCaption);
}

// Runs ConnectDevice on m_connectThread; the Update button is disabled while it does.
void UpdateController::StartConnectThread()
{
    StartWorker(m_connectThread, &UpdateController::ConnectDevice);
    m_view.Enable(Ctl::Update, false);
}

// Each pass waits, asks whether the unit reports a link (GetCmd113 nonzero) and, if so, runs the
// chosen steps on this thread. Otherwise it waits again and sends the link request. With two
// one-second pauses per pass, ten passes without a link give up after about 20 seconds plus the
// exchanges.
void UpdateController::ConnectDevice()
{
    for (int pass = 0; pass < kMaxConnectPasses; ++pass) {
        std::this_thread::sleep_for(kPauseBeforeConnectPass);
        m_view.ShowWait();
        if (m_pSerial->GetCmd113() != 0) {
            m_bConnected = true;
            RunSteps();
            return;
        }
        std::this_thread::sleep_for(kPauseBeforeLinkRequest);
        // A refused link request ends the attempts at once.
        if (!m_pSerial->SetCmd113()) {
            break;
        }
    }
    m_view.SetText(Ctl::Update, texts::kUpdateCaption);
    Unlock();
    m_view.EnableCloseBox();
    EnableRunControls(true);
    m_bConnected = false;
    m_view.CloseWait();
    // Nothing later closes the port opened by OpenSelectedPort, so the failed connect closes it
    // here.
    m_pSerial->Close();
    m_view.Message(texts::kCannotLink, texts::kErrorCaption);
    m_view.Enable(Ctl::Query, true);
}

// The update run hands over to ReadDeviceFiles, which ends the run on its own paths; the clear and
// query runs fall through to the shared ending below.
void UpdateController::RunSteps()
{
    if (m_bUpdateRun) {
        ReadDeviceFiles();
        return;
    }
    if (m_bClearPoiRun) {
        ClearPoi();
    } else {
        ReadFirmwareVersion();
        std::this_thread::sleep_for(kPauseBeforeQueryDbVersion);
        ReadDbVersion(false);
        std::this_thread::sleep_for(kPauseAfterQueryDbVersion);
    }
    // These runs end with the page usable again; the sheet is left unlocked so that its busy
    // flag does not claim a device operation that has ended.
    Unlock();
    m_view.EnableCloseBox();
    EnableRunControls(true);
    m_view.CloseWait();
}

// Resets the firmware-dependent flags to modern defaults with small packets before asking. If the
// firmware query fails these stay, so an unknown unit gets small packets, no index file and no
// region query.
void UpdateController::ReadFirmwareVersion()
{
    m_bRegionQuery = false;
    m_bIndexFile = false;
    m_bSmallPackets = true;
    // The parser's two legacy flags and both controller flags are always set together, so they
    // never disagree.
    auto setLegacy = [this](bool legacy) {
        m_pSerial->m_parser.m_cmd104.m_bLegacyFormat = legacy;
        m_pSerial->m_parser.m_cmd108.m_bLegacyFormat = legacy;
        m_bLegacyFw = legacy;
        m_bLegacyFirmware = legacy;
    };
    setLegacy(false);
    if (!m_pSerial->SendCmd108(kItemMainFirmware)) {
        return;
    }
    const std::string version = m_pSerial->m_parser.m_cmd108.m_szFirmwareVersion;
    m_view.SetText(Ctl::FwVersion, version);
    // The firmware version string alone selects packet size, index file, region query and legacy
    // format.
    const FirmwareOptions options = FirmwareOptionsFor(version);
    if (options.legacy) {
        setLegacy(true);
    }
    m_bSmallPackets = options.smallPackets;
    m_bIndexFile = options.indexFile;
    m_bRegionQuery = options.regionQuery;
}

// Lists the unit's file table one index at a time from 1, keeping entries whose id is one of the
// three database files; m_ff* and m_listed* receive the same values.
void UpdateController::ReadDeviceFiles()
{
    m_view.ShowWait();
    m_nListIndex = 1;
    m_ff00 = DeviceFileEntry{};
    m_ff01 = DeviceFileEntry{};
    m_ff02 = DeviceFileEntry{};
    m_listed00 = DeviceFileEntry{};
    m_listed01 = DeviceFileEntry{};
    m_listed02 = DeviceFileEntry{};
    ReadFirmwareVersion();
    std::this_thread::sleep_for(kPauseAfterFirmware);

    std::string baseCaption;
    bool captionTaken = false;
    for (;;) {
        // The wait caption is taken once, as soon as the wait window shows, and kept as the base
        // that later step texts are prefixed to.
        if (!captionTaken && m_view.WaitShowing()) {
            baseCaption = m_view.WaitCaption();
            m_view.SetWaitCaption(texts::kReadingFiles + baseCaption);
            captionTaken = true;
        }
        int fileId = 0;
        int fileValue = 0;
        // Any failed request ends the listing, and the run goes on to ReadDbInfo with whatever was
        // found.
        if (!m_pSerial->SendCmd995(m_nListIndex, &fileId, &fileValue)) {
            break;
        }
        const DeviceFileEntry entry{static_cast<std::uint32_t>(fileId), static_cast<std::uint32_t>(fileValue)};
        // A later entry with the same id overwrites an earlier one.
        if (entry.id == kHeaderFileId) {
            m_ff00 = entry;
            m_listed00 = entry;
        } else if (entry.id == kIndexFileId) {
            m_ff01 = entry;
            m_listed01 = entry;
        } else if (entry.id == kRecordFileId) {
            m_ff02 = entry;
            m_listed02 = entry;
        }
        // Index 65535 is the last asked; the counter then reaches 65536 and the loop stops.
        if (++m_nListIndex > kMaxListIndex) {
            break;
        }
        std::this_thread::sleep_for(kPauseBetweenListing);
    }
    ReadDbInfo(baseCaption);
}

// Asks the region when the firmware supports it, then the database version, then the device id. An
// identify-only run stops there; otherwise CheckOnlineUpdate continues the run.
void UpdateController::ReadDbInfo(const std::string& baseCaption)
{
    if (m_view.WaitShowing()) {
        m_view.SetWaitCaption(texts::kReadingDbInfo + baseCaption);
    }
    if (m_bRegionQuery) {
        m_pSerial->SendCmd108(kItemRegion);
    }
    // On failure ReadDbVersion has already closed the wait, unlocked, told the user and ended the
    // run, so this EndRun repeats those steps and only the buttons are new.
    if (!ReadDbVersion(true)) {
        m_view.Enable(Ctl::Update, true);
        EndRun();
        m_view.Enable(Ctl::Query, true);
        m_view.Enable(Ctl::ClearPoi, true);
        return;
    }
    if (m_pSerial->SendCmd108(kItemDeviceId)) {
        const std::string deviceId = m_pSerial->m_parser.m_cmd108.m_szDeviceId;
        {
            // Stored under m_stateMutex, as m_strPort is.
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_szDeviceId = deviceId;
        }
        m_view.SetText(Ctl::DeviceId, deviceId);
        if (m_bIdentifyOnly) {
            m_view.CloseWait();
            EndRun();
            return;
        }
        // A false result ends the run here and restores the controls; on true nothing here ends
        // the run.
        if (!CheckOnlineUpdate(baseCaption)) {
            m_view.SetText(Ctl::Update, texts::kUpdateCaption);
            m_view.Enable(Ctl::Update, true);
            m_view.CloseWait();
            EndRun();
            m_view.Enable(Ctl::Query, true);
            m_view.Enable(Ctl::ClearPoi, true);
            m_view.Enable(Ctl::RegionCombo, true);
            m_view.Focus(Ctl::Update);
        }
        return;
    }
    // No device id: the run ends and the page returns to its idle captions.
    m_view.CloseWait();
    Unlock();
    ApplicationMessage(texts::kDeviceIdFailed);
    m_view.Enable(Ctl::Update, true);
    EndRun();
    m_view.Enable(Ctl::Query, true);
    m_view.Enable(Ctl::ClearPoi, true);
    m_view.SetText(Ctl::Update, texts::kUpdateCaption);
}

bool UpdateController::ReadDbVersion(bool checkFiles)
{
    // Both answers land in m_cmd108; the region is asked only when the firmware supports it.
    const bool ok = m_pSerial->SendCmd108(kItemDbVersion) && (!m_bRegionQuery || m_pSerial->SendCmd108(kItemRegion));
    if (!ok) {
        m_view.CloseWait();
        Unlock();
        ApplicationMessage(texts::kDbVersionFailed);
        EndRun();
        return false;
    }
    const Cmd108& info = m_pSerial->m_parser.m_cmd108;
    m_view.SetText(Ctl::Region, RegionName(info.m_szRegion));
    const DbVersion version{info.m_nDbYear, info.m_nDbMonth, info.m_nDbDay, info.m_nDbNumber};
    // In an update run the version counts only if all three database files were listed with a
    // nonzero value. For example, a unit listing header and record files but no index file shows
    // the no-database text, whatever version it reports.
    if (checkFiles) {
        const bool allListed = m_ff00.load().value != 0 && m_ff01.load().value != 0 && m_ff02.load().value != 0;
        if (allListed) {
            m_view.SetChecked(Ctl::DbCheck, true);
        }
        m_view.SetText(Ctl::DbVersion, DbVersionTextForUpdate(version, allListed));
        return true;
    }
    // The query run ends here, closing the port before RunSteps' shared ending.
    m_view.SetChecked(Ctl::DbCheck, true);
    m_view.SetText(Ctl::DbVersion, DbVersionTextForQuery(version));
    EndRun();
    return true;
}

// Sends the POI clear request and reports the outcome in a message; RunSteps unlocks the sheet
// afterwards.
void UpdateController::ClearPoi()
{
    const bool cleared = m_pSerial->SendCmd109();
    m_view.CloseWait();
    if (cleared) {
        m_view.Message(texts::kPoiCleared, texts::kVekCaption);
        m_pSerial->Close();
    } else {
        m_view.Message(texts::kPoiClearFailed, texts::kVekCaption);
    }
    m_view.Enable(Ctl::ClearPoi, true);
}

// Shared ending for all runs: closes the port if there is one, resets the listing index to 1 for
// the next update run and returns the page to idle. A second call repeats the same steps.
void UpdateController::EndRun()
{
    if (m_pSerial != nullptr) {
        m_pSerial->Close();
    }
    m_nListIndex = 1;
    Unlock();
    m_view.EnableCloseBox();
    EnableRunControls(true);
    m_view.SetProgress(0);
    m_view.SetText(Ctl::ProgressText, "");
    m_view.SetText(Ctl::Status, "");
    m_view.SetText(Ctl::Edit1065, "");
    m_bConnected = false;
}
