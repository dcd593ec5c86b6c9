#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "run/replug_sequence.h"
#include "run/run_outcome.h"
#include "run/run_worker.h"
#include "platform/settings.h"
#include "run/sheet_state.h"
#include "update/update_presenter.h"
#include "update/update_view.h"

class CSerialComm;

// The update page's behaviour without its window: its handlers with the rules of its captions,
// the port combo, the settings file, and the runs it starts on its worker thread. The handlers
// (On...) are called on the window's thread; they never wait for a run. While a run is alive every
// handler that would start one does nothing.
class UpdatePage {
public:
    UpdatePage(UpdateView& view, CSerialComm& link, SheetState& sheet);
    ~UpdatePage();
    UpdatePage(const UpdatePage&) = delete;
    UpdatePage& operator=(const UpdatePage&) = delete;

    // Page handlers.
    void OnInitDialog();
    void OnShowWindow(bool show);
    void OnBnClickedUpdate();
    void OnBnClickedDbUpload();
    void OnBnClickedClearPoi();
    void OnBnClickedQuery();
    void OnBnClickedDbOnly();
    // The skip box changed: the choice is kept in VekConfig.ini for the next start.
    void OnBnClickedSkipCurrent();
    void OnCbnDropdownPort();
    void OnCbnSelchangePort();
    void OnClose();
    void LoadSettings();
    void SaveSettings();
    // Selects the port whose name ends in the number n (COM7, ttyACM7). False when no listed port
    // has that number: the selection is then left as it was.
    bool SelectPortNumber(int n);
    // The ports are scanned afresh and the combo follows (update/port_list.h): called when a
    // device came or went, by the idle poll, and before a port-number command is handled. Does
    // nothing while a run is alive, whose port stays as it is, and returns false then; the caller
    // tries again later.
    bool RefreshPorts();
    void EnableActionButtons(bool enable);

    // The sheet's control lock for this page, and its transfer progress display (called on the
    // transferring thread; shown here only while the update page owns the transfer).
    void EnableControls(bool enable);
    void OnTransferProgress(std::int64_t done, std::int64_t total);

    // The database of the next update run started by the Update button (the port-number command):
    // uploaded instead of a downloaded one, for that run only.
    void SetGivenDbFile(const std::filesystem::path& file);
    // The database chosen with the browse button, which button 1002 uploads.
    void SetBrowsedDbFile(const std::filesystem::path& file);
    std::filesystem::path BrowsedDbFile() const;
    // Overrides the update server of the settings file.
    void SetUpdateServer(const UpdateServerSettings& server);
    // How the page lists the unit ports, for the combo and the replug step (tests); empty: port
    // discovery.
    void SetPortLister(PortListFn listPorts);
    void SetReplugTiming(const ReplugTiming& timing);

    bool RunActive() const { return m_worker.Active(); }
    RunOutcome LastOutcome() const;
    // Ends the waits of a run early (shutdown): its primitives and pauses give up at once.
    void CancelRuns() { m_worker.Cancel(); }
    // The window's one worker, which the other pages that drive the same link share: a run of
    // theirs counts as a run here too.
    RunWorker& Worker() { return m_worker; }
    // Blocks until no run is alive (command line, tests, shutdown).
    void WaitUntilIdle() { m_worker.WaitUntilIdle(); }

private:
    template <typename Run>
    bool StartRun(UpdateRunKind kind, Run run);
    std::string SelectedPortText();
    PortScan ListPorts() const;
    // The combo as a scan found the ports, the selection kept or chosen by the list's rules.
    void ShowListedPorts(const std::vector<std::string>& listed);
    // After a replug: the combo as the look that saw the unit come back, its port selected.
    void ShowUnitBack(const UnitBack& back);
    UpdateServerSettings ServerSettings() const;
    void StartUpdate(std::optional<std::filesystem::path> dbFile);

    UpdateView& m_view;
    CSerialComm& m_link;
    SheetState& m_sheet;
    UpdatePresenter m_presenter;

    mutable std::mutex m_mutex;  // guards what follows, shared with the run's thread
    std::string m_strPort;
    // Whether an update leaves a current unit alone: [Update] SkipCurrent as read at the last show,
    // or the advanced mode's box as last clicked (a front end without the box keeps the setting).
    bool m_skipCurrent = false;
    std::optional<std::filesystem::path> m_givenDbFile;
    std::filesystem::path m_browsedDbFile;
    std::optional<UpdateServerSettings> m_serverOverride;
    PortListFn m_listPorts;
    ReplugTiming m_replugTiming;
    RunOutcome m_lastOutcome;

    // Last: a run uses everything above until it is gone.
    RunWorker m_worker;
};
