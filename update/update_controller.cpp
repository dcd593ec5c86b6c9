// The update page's handlers, the control lock and the settings: everything of the page that runs
// on the window's thread.
#include "update/update_controller.h"

#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "device/serial_port.h"
#include "update/program_folder.h"
#include "update/transfer_progress_text.h"
#include "update/update_texts.h"

// When a serial link is given, its transfer progress is routed to OnTransferProgress through a
// callback that captures this.
UpdateController::UpdateController(UpdateView& view, CSerialComm* serial) : m_view(view), m_pSerial(serial)
{
    if (m_pSerial != nullptr) {
        m_pSerial->SetProgressCallback([this](int done, int total) { OnTransferProgress(done, total); });
    }
}

UpdateController::~UpdateController()
{
    // Every worker is joined before the callback capturing this is removed, so no run can still
    // report progress into a destroyed controller.
    WaitUntilIdle();
    if (m_pSerial != nullptr) {
        m_pSerial->SetProgressCallback({});
    }
}

void UpdateController::OnInitDialog()
{
    m_view.SetPorts(ScanPorts().ports);
    EnableRunControls(true);
    m_view.SetText(Ctl::Update, texts::kUpdateCaption);
}

void UpdateController::OnShowWindow(bool show)
{
    LoadSettings();
    // The run controls stay disabled only while a unit is both connected and the sheet busy.
    EnableRunControls(!(m_bConnected && m_bBusy));
    m_view.SetProgress(0);
    m_view.SetText(Ctl::ProgressText, "");
    m_view.SetText(Ctl::Status, "");
    // exchange consumes the request, so one show starts at most one update run.
    if (show && m_bStartOnShow.exchange(false)) {
        OnBnClickedUpdate();
    }
}

void UpdateController::EnableRunControls(bool enable)
{
    for (Ctl id : {Ctl::Port, Ctl::Update, Ctl::DbOnly, Ctl::Query, Ctl::RegionCombo}) {
        m_view.Enable(id, enable);
    }
}

void UpdateController::EnableActionButtons(bool enable)
{
    for (Ctl id : {Ctl::DbUpload, Ctl::ClearPoi, Ctl::Query}) {
        m_view.Enable(id, enable);
    }
    // Only enabling restores the Update caption. Disabling leaves whatever caption a run set.
    if (enable) {
        m_view.SetText(Ctl::Update, texts::kUpdateCaption);
    }
}

void UpdateController::EnableControls(bool enable)
{
    m_view.EnableSheet(enable);
    EnableActionButtons(enable);
    EnableRunControls(enable);
    // m_bBusy mirrors the lock: it is true exactly while the controls are disabled.
    m_bBusy = !enable;
}

void UpdateController::OnTransferProgress(int done, int total)
{
    if (!m_bDbUploadActive) {
        return;  // the voice page's progress: that page is not part of this program's window
    }
    // The range is set before the position so the position always falls inside it. Example: done
    // 512, total 2048 shows "0.5 KB / 2.0 KB".
    m_view.SetProgressRange(total);
    m_view.SetText(Ctl::ProgressText, FormatTransferProgress(done, total));
    m_view.SetProgress(done);
}

std::string UpdateController::SelectedPortText()
{
    const int index = m_view.SelectedPort();
    const std::vector<std::string> ports = m_view.Ports();
    // An index of -1 (no selection) or one past the list gives an empty port name.
    if (index < 0 || index >= static_cast<int>(ports.size())) {
        return {};
    }
    return ports[static_cast<std::size_t>(index)];
}

void UpdateController::OnCbnDropdownPort()
{
    m_view.SetPorts(ScanPorts().ports);
    m_view.SelectPort(0);
}

void UpdateController::OnCbnSelchangePort()
{
    const std::string port = SelectedPortText();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_strPort = port;
}

void UpdateController::SelectPortNumber(int n)
{
    const std::vector<std::string> ports = m_view.Ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        m_view.SelectPort(static_cast<int>(i));
        if (PortNumberOf(ports[i]) == n) {
            return;
        }
    }
}

void UpdateController::LoadSettings()
{
    // The saved name must equal a listed entry exactly; otherwise the first entry is selected
    // below.
    const std::string saved = LoadPortNumber(GetModuleDir());
    const std::vector<std::string> ports = m_view.Ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i] == saved) {
            m_view.SelectPort(static_cast<int>(i));
            return;
        }
    }
    m_view.SelectPort(0);
}

void UpdateController::SaveSettings()
{
    std::string port;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The port is copied under the lock so the file is written without holding m_stateMutex.
        port = m_strPort;
    }
    SavePortSettings(GetModuleDir(), port);
}

void UpdateController::OnClose()
{
    SaveSettings();
    ApplicationMessage(texts::kCloseMessage);
}

void UpdateController::OnBnClickedDbOnly()
{
    const bool dbOnly = m_view.Checked(Ctl::DbOnly);
    // Database-only mode swaps the Update caption and disables Browse, since no file is chosen
    // then.
    m_view.SetText(Ctl::Update, dbOnly ? texts::kDbCheckCaption : texts::kUpdateCaption);
    m_view.Enable(Ctl::Browse, !dbOnly);
}

void UpdateController::ApplicationMessage(const std::string& text)
{
    m_view.Message(text, m_view.ApplicationTitle());
}

void UpdateController::SetGivenDbFile(const std::filesystem::path& file)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_givenDbFile = file;
    m_strDbFile = file;
    // A chosen file replaces the current database file and marks it as not downloaded.
    m_bDbFileDownloaded = false;
}

void UpdateController::SetDbFile(const std::filesystem::path& file)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_strDbFile = file;
}

std::filesystem::path UpdateController::DbFile() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_strDbFile;
}

void UpdateController::SetUpdateServer(const UpdateServerSettings& server)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_serverOverride = server;
}

// ---- worker threads ------------------------------------------------------------------------

void UpdateController::StartWorker(std::thread& slot, void (UpdateController::*body)())
{
    // The previous worker of this kind has finished its run or is returning from it. It is not
    // joined here: this may be the window's thread, which never waits for a worker.
    std::lock_guard<std::mutex> lock(m_threadMutex);
    // Assigning over a joinable std::thread calls std::terminate, so the old thread moves to
    // m_retiredThreads for WaitUntilIdle to join.
    if (slot.joinable()) {
        m_retiredThreads.push_back(std::move(slot));
    }
    slot = std::thread([this, body] { (this->*body)(); });
}

void UpdateController::WaitUntilIdle()
{
    // The lists are re-read after each join because a finished worker may have started another
    // through StartWorker.
    for (;;) {
        std::thread worker;
        {
            // The mutex is released before joining, so a worker blocked in StartWorker can still
            // take it and return.
            std::lock_guard<std::mutex> lock(m_threadMutex);
            if (!m_retiredThreads.empty()) {
                worker = std::move(m_retiredThreads.back());
                m_retiredThreads.pop_back();
            } else if (m_connectThread.joinable()) {
                worker = std::move(m_connectThread);
            } else if (m_uploadThread.joinable()) {
                worker = std::move(m_uploadThread);
            } else {
                return;
            }
        }
        // Joining the calling thread would throw std::system_error, so a worker waiting on itself
        // is detached instead.
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();
        } else {
            worker.join();
        }
    }
}
