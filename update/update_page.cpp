/*
 * Implements UpdatePage. The window-thread handlers read the combo and the mutex-guarded fields,
 * build a request, and pass a run lambda to the shared RunWorker through StartRun. The run
 * executes on the worker with a RunContext over the serial link, the presenter and the worker's
 * cancel flag. It stores its RunOutcome under m_mutex for LastOutcome. The presenter owns captions
 * and control enabling. The unit-back handler redraws the combo after a replug, and port lists
 * come from the injected lister or from ScanPorts.
 */
#include "update/update_page.h"

#include <algorithm>
#include <utility>

#include "device/port_discovery.h"
#include "device/serial_comm.h"
#include "device/serial_port.h"
#include "update/port_list.h"
#include "platform/program_folder.h"
#include "update/update_runs.h"
#include "text/catalogue.h"

UpdatePage::UpdatePage(UpdateView& view, CSerialComm& link, SheetState& sheet)
    : m_view(view), m_link(link), m_sheet(sheet), m_presenter(view, sheet)
{
    // The link watches the worker's cancel flag, so CancelRuns also ends the link's waits. The
    // destructor clears the pointer once no run is alive.
    m_link.SetCancelFlag(&m_worker.CancelFlag());
    m_presenter.SetUnitBackHandler([this](const UnitBack& back) { ShowUnitBack(back); });
}

UpdatePage::~UpdatePage()
{
    // Waiting first keeps the flag pointer and every member valid for a run still in progress.
    m_worker.WaitUntilIdle();
    m_link.SetCancelFlag(nullptr);
}

template <typename Run>
bool UpdatePage::StartRun(UpdateRunKind kind, Run run)
{
    // The presenter is told the run kind before the worker starts. The result is the worker's
    // Start result, returned as is.
    m_presenter.Begin(kind);
    return m_worker.Start([this, run = std::move(run)] {
        // The sheet records that the current run belongs to the update page.
        m_sheet.runPage = SheetPage::Update;
        RunContext ctx{m_link, m_presenter, &m_worker.CancelFlag()};
        const RunOutcome outcome = run(ctx);
        // The outcome is stored only after the run returns, so LastOutcome shows the previous
        // run's result until then.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastOutcome = outcome;
    });
}

void UpdatePage::OnInitDialog()
{
    m_view.SetPorts(ListPorts().ports);
    m_presenter.EnableRunControls(true);
    m_presenter.SetUpdateCaption(UpdateCaption::Update);
}

void UpdatePage::OnShowWindow(bool show)
{
    LoadSettings();
    // A run keeps the run controls disabled whatever its stage, also before the unit has linked.
    m_presenter.EnableRunControls(!(RunActive() || m_sheet.busy));
    m_view.SetProgress(0);
    m_view.SetText(Ctl::ProgressText, "");
    m_view.SetText(Ctl::Status, "");
    // exchange consumes the request, so one show starts at most one update.
    if (show && m_sheet.startOnShow.exchange(false)) {
        OnBnClickedUpdate();
    }
}

void UpdatePage::EnableActionButtons(bool enable)
{
    m_presenter.EnableActionButtons(enable);
}

void UpdatePage::EnableControls(bool enable)
{
    m_presenter.EnableControls(enable);
}

void UpdatePage::OnTransferProgress(std::int64_t done, std::int64_t total)
{
    m_presenter.ShowTransferProgress(done, total);
}

std::string UpdatePage::SelectedPortText()
{
    const int index = m_view.SelectedPort();
    const std::vector<std::string> ports = m_view.Ports();
    if (index < 0 || index >= static_cast<int>(ports.size())) {
        // No selection (-1) or an index past the list gives an empty port name.
        return {};
    }
    return ports[static_cast<std::size_t>(index)];
}

PortScan UpdatePage::ListPorts() const
{
    PortListFn listPorts;
    {
        // The lister is copied under the lock and called outside it, so a slow scan never holds
        // m_mutex against the run thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        listPorts = m_listPorts;
    }
    return listPorts ? listPorts() : ScanPorts();
}

void UpdatePage::ShowListedPorts(const std::vector<std::string>& listed)
{
    const PortListState before{m_view.Ports(), m_view.SelectedPort()};
    // FollowDiscovery gives the new list and selection from the old state and the scan.
    const PortListState after = FollowDiscovery(before, listed);
    if (after == before) {
        return;  // an unchanged list is left alone, the open drop-down list with it
    }
    // The ports are replaced only when they changed; a moved selection alone just reselects.
    if (after.ports != before.ports) {
        m_view.SetPorts(after.ports);
    }
    m_view.SelectPort(after.selected);
}

void UpdatePage::OnCbnDropdownPort()
{
    // The list opens on what is plugged in now; the chosen port stays chosen while it is listed.
    ShowListedPorts(ListPorts().ports);
}

bool UpdatePage::RefreshPorts()
{
    if (RunActive()) {
        return false;
    }
    // A scan that failed part way lists less than is there; the list stays as it was rather than
    // lose the chosen port.
    const PortScan scan = ListPorts();
    if (scan.error.empty()) {
        ShowListedPorts(scan.ports);
    }
    // True means a refresh was attempted, even when the scan failed and the list stayed as it was.
    return true;
}

void UpdatePage::ShowUnitBack(const UnitBack& back)
{
    m_view.SetPorts(back.listed);
    const auto found = std::find(back.listed.begin(), back.listed.end(), back.port);
    // A port missing from the list leaves nothing selected (-1).
    m_view.SelectPort(found == back.listed.end() ? -1 : static_cast<int>(found - back.listed.begin()));
    std::lock_guard<std::mutex> lock(m_mutex);
    // The port the unit came back on becomes the remembered port that SaveSettings writes.
    m_strPort = back.port;
}

void UpdatePage::OnCbnSelchangePort()
{
    const std::string port = SelectedPortText();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strPort = port;
}

bool UpdatePage::SelectPortNumber(int n)
{
    const std::vector<std::string> ports = m_view.Ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // The first listed port with a matching number wins.
        if (PortNumberOf(ports[i]) == n) {
            m_view.SelectPort(static_cast<int>(i));
            return true;
        }
    }
    // Never another unit than the one asked for: the caller refuses the command.
    return false;
}

void UpdatePage::LoadSettings()
{
    const bool skip = LoadSkipCurrent(ProgramFolder());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The skip flag is stored under the lock because StartUpdate copies it into the run's
        // request.
        m_skipCurrent = skip;
    }
    m_view.SetChecked(Ctl::SkipCurrent, skip);
    const std::string saved = LoadPortNumber(ProgramFolder());
    const std::vector<std::string> ports = m_view.Ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i] == saved) {
            m_view.SelectPort(static_cast<int>(i));
            return;
        }
    }
    // No exact match for the saved name, or an empty saved name, selects the first entry.
    m_view.SelectPort(0);
}

void UpdatePage::SaveSettings()
{
    std::string port;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        port = m_strPort;
    }
    SavePortSettings(ProgramFolder(), port);
}

void UpdatePage::OnClose()
{
    SaveSettings();
    m_view.Message(Text(TextId::CloseMessage), m_view.ApplicationTitle());
}

void UpdatePage::OnBnClickedSkipCurrent()
{
    const bool skip = m_view.Checked(Ctl::SkipCurrent);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_skipCurrent = skip;
    }
    // The choice is written to the file at once, not only on close.
    SaveSkipCurrent(ProgramFolder(), skip);
}

void UpdatePage::OnBnClickedDbOnly()
{
    const bool dbOnly = m_view.Checked(Ctl::DbOnly);
    m_presenter.SetUpdateCaption(dbOnly ? UpdateCaption::DbCheck : UpdateCaption::Update);
    m_view.Enable(Ctl::Browse, !dbOnly);
}

void UpdatePage::SetGivenDbFile(const std::filesystem::path& file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_givenDbFile = file;
}

void UpdatePage::SetBrowsedDbFile(const std::filesystem::path& file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_browsedDbFile = file;
}

std::filesystem::path UpdatePage::BrowsedDbFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_browsedDbFile;
}

void UpdatePage::SetUpdateServer(const UpdateServerSettings& server)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverOverride = server;
}

void UpdatePage::SetPortLister(PortListFn listPorts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listPorts = std::move(listPorts);
}

void UpdatePage::SetReplugTiming(const ReplugTiming& timing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replugTiming = timing;
}

RunOutcome UpdatePage::LastOutcome() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastOutcome;
}

UpdateServerSettings UpdatePage::ServerSettings() const
{
    // An override wins. Otherwise the settings file is read again on each call.
    if (m_serverOverride) {
        return *m_serverOverride;
    }
    return LoadUpdateServerSettings(ProgramFolder());
}

// ---- the handlers that start runs ------------------------------------------------------------

void UpdatePage::OnBnClickedUpdate()
{
    if (RunActive()) {
        return;  // one run at a time: the press starts nothing
    }
    std::optional<std::filesystem::path> given;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // exchange takes the given file and leaves nullopt, so it applies to one run only and the
        // next press downloads.
        given = std::exchange(m_givenDbFile, std::nullopt);
    }
    StartUpdate(given);
}

void UpdatePage::StartUpdate(std::optional<std::filesystem::path> dbFile)
{
    // The caption is read before the fields are cleared; it decides whether a run starts at all.
    const UpdateCaption caption = m_presenter.ShownUpdateCaption();
    for (Ctl id : {Ctl::DeviceId, Ctl::DbVersion, Ctl::OfferedDbVersion, Ctl::FwVersion, Ctl::Region, Ctl::Status,
                   Ctl::ProgressText}) {
        m_view.SetText(id, "");
    }
    m_view.SetProgress(0);
    if (caption != UpdateCaption::Update) {
        // Any other caption ("DB 檢查") makes the press end the run, and there is none.
        m_presenter.ResetPageAfterRun();
        return;
    }

    UpdateRequest request;
    request.port = SelectedPortText();
    request.givenDbFile = std::move(dbFile);
    {
        // Everything the run needs is copied into the request, so the run never reads the page's
        // fields afterwards.
        request.skipCurrent = m_skipCurrent;
        std::lock_guard<std::mutex> lock(m_mutex);
        request.server = ServerSettings();
        request.listPorts = m_listPorts;
        request.replugTiming = m_replugTiming;
        // The run's port is remembered for SaveSettings.
        m_strPort = request.port;
    }
    m_presenter.ShowUpdateStarting();
    m_view.Enable(Ctl::Update, false);
    // The lambda captures the request by copy, so the page may change its fields while the run
    // goes on.
    StartRun(UpdateRunKind::Update, [request](RunContext& run) { return RunUpdate(run, request); });
}

void UpdatePage::OnBnClickedDbUpload()
{
    if (RunActive()) {
        return;
    }
    const std::filesystem::path file = BrowsedDbFile();
    // Without a browsed file no run starts; the user is asked to choose one first.
    if (file.empty()) {
        m_view.Message(Text(TextId::ChooseFileFirst), m_view.ApplicationTitle());
        return;
    }
    // An update run with the chosen file: the unit is linked and identified before its database
    // is replaced, and a failed transfer leads to the replug step as from the Update button.
    StartUpdate(file);
}

void UpdatePage::OnBnClickedClearPoi()
{
    if (RunActive()) {
        return;
    }
    m_presenter.EnableRunControls(false);
    m_view.Enable(Ctl::ClearPoi, false);
    m_view.Enable(Ctl::Query, false);
    // If the user declines, the controls disabled above are enabled again and nothing starts.
    if (!m_presenter.AskPoiClear()) {
        m_view.Enable(Ctl::ClearPoi, true);
        m_presenter.EnableRunControls(true);
        m_view.Enable(Ctl::Query, true);
        return;
    }
    const std::string port = SelectedPortText();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strPort = port;
    }
    // The sheet-wide lock comes last, just before the worker takes the run.
    EnableControls(false);
    StartRun(UpdateRunKind::PoiClear, [port](RunContext& run) { return RunPoiClear(run, port); });
}

void UpdatePage::OnBnClickedQuery()
{
    if (RunActive()) {
        return;
    }
    EnableActionButtons(false);
    m_presenter.EnableRunControls(false);
    // The fields the query fills are cleared, so an unanswered reading stays empty rather than
    // showing an old value.
    for (Ctl id : {Ctl::DbVersion, Ctl::FwVersion, Ctl::Region}) {
        m_view.SetText(id, "");
    }
    const std::string port = SelectedPortText();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strPort = port;
    }
    EnableControls(false);
    StartRun(UpdateRunKind::Query, [port](RunContext& run) { return RunQuery(run, port); });
}
