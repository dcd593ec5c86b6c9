#pragma once
#include <QString>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>

#include "app/usb_dlg.h"
#include "app/wait_dlg.h"
#include "run/sheet_state.h"
#include "update/update_page.h"
#include "update/update_view.h"

class CVekUtilitySheet;
class CSerialComm;
class PortComboBox;
class PortWatch;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// "測速點資料庫更新", the first tab: the port list, the Update button, the progress bar and two
// status lines; the page's further controls are built but stay hidden unless the program runs in
// advanced mode. The page only shows what its UpdatePage does: every handler is UpdatePage's, and
// its runs reach the controls through this page as their view.
//
// View calls may come from the runs' worker threads; each is carried out on the window's thread
// and returns when done. Once Shutdown has begun they return at once with neutral answers.
class CUploadDBDlg : public QWidget, public UpdateView {
    Q_OBJECT
public:
    // Caption of application message boxes: the executable's name.
    static constexpr const char* kApplicationTitle = "VekUtility";

    // Shows a message box and returns the answer (true for Yes; true for an OK box). Called on the
    // window's thread. Tests replace it so that no box ever waits for a click.
    using MessageBoxFn = std::function<bool(const QString& text, const QString& caption, bool yesNo)>;

    CUploadDBDlg(CVekUtilitySheet* sheet, CSerialComm& link, SheetState& state, bool advanced,
                 QWidget* parent = nullptr);
    ~CUploadDBDlg() override;

    UpdatePage& Page() { return m_page; }
    // The database file of the next update (the port-number command, the browse button): it is
    // uploaded instead of a downloaded one, and label 1137 shows it.
    void SetGivenDbFile(const std::filesystem::path& file);
    void SetMessageBoxFn(MessageBoxFn show) { m_showMessageBox = std::move(show); }
    QWidget* Control(Ctl id) const;
    CWaitDlg& WaitDialog() { return m_waitDlg; }
    CUSBDlg& ReplugDialog() { return m_usbDlg; }
    // The folder chosen with button 1119 (the locale's 8-bit text); empty until one was chosen.
    const std::filesystem::path& VoiceDir() const { return m_voiceDir; }
    // Set once Shutdown has begun: view calls from workers return at once from then on.
    const std::atomic<bool>& ClosingFlag() const { return m_bClosing; }
    // How the port list learns that units came or went.
    const PortWatch& PortChanges() const { return *m_portWatch; }

    // Stops serving the runs' view calls, cancels the runs and closes the page's dialogs, without
    // waiting for anything. The page is not usable for runs afterwards.
    void StopServingRuns();
    // StopServingRuns, then waits, with the window's events still handled, until no run is left.
    void Shutdown();
    // Waits, with the window's events still handled, until no run is going on.
    void WaitForRunsToEnd();

    // UpdateView.
    void SetText(Ctl id, const std::string& text) override;
    std::string Text(Ctl id) override;
    void Enable(Ctl id, bool enable) override;
    void SetChecked(Ctl id, bool checked) override;
    bool Checked(Ctl id) override;
    void SetProgress(int position) override;
    void SetProgressRange(int total) override;
    void Focus(Ctl id) override;
    void SetPorts(const std::vector<std::string>& names) override;
    std::vector<std::string> Ports() override;
    void SelectPort(int index) override;
    int SelectedPort() override;
    void Message(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ShowWait() override;
    bool WaitShowing() override;
    std::string WaitCaption() override;
    void SetWaitCaption(const std::string& caption) override;
    void CloseWait() override;
    void ShowReplug() override;
    void SetReplugPrompt(ReplugPrompt prompt) override;
    bool ReplugCancelled() override;
    void CloseReplug() override;
    void EnableSheet(bool enable) override;
    void EnableCloseBox() override;
    std::string ApplicationTitle() override { return kApplicationTitle; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildVisibleControls();
    QWidget* BuildHiddenControls();
    void ConnectHandlers();
    void WatchPorts();
    // Rescans the ports once a change was reported and no run is going on any more.
    void RefreshStalePorts();
    void OnBnClickedBrowse();
    void OnBnClickedVoiceDir();
    bool ShowMessageBox(const QString& text, const QString& caption, bool yesNo);
    template <typename Result, typename Call>
    Result OnGui(Result fallback, Call&& call);
    template <typename Call>
    void OnGui(Call&& call);

    CVekUtilitySheet* m_pSheet;
    std::atomic<bool> m_bClosing{false};
    MessageBoxFn m_showMessageBox;

    // Shown.
    QLabel* m_stcPort = nullptr;
    PortComboBox* m_comboPort = nullptr;
    QPushButton* m_btnUpdate = nullptr;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_editStatus = nullptr;
    QLineEdit* m_editProgress = nullptr;
    // Built and hidden (shown in advanced mode).
    QWidget* m_hiddenArea = nullptr;
    QPushButton* m_btnDbUpload = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QPushButton* m_btnClearPoi = nullptr;
    QPushButton* m_btnQuery = nullptr;
    QCheckBox* m_chkDb = nullptr;
    QCheckBox* m_chkDbOnly = nullptr;
    QCheckBox* m_chkSkipCurrent = nullptr;
    QLineEdit* m_editOfferedDbVersion = nullptr;
    QLineEdit* m_editSpareStatus = nullptr;
    QLineEdit* m_editDeviceId = nullptr;
    QLineEdit* m_editDbVersion = nullptr;
    QLineEdit* m_editFwVersion = nullptr;
    QLineEdit* m_editRegion = nullptr;
    QLabel* m_stcDbFile = nullptr;
    QComboBox* m_comboRegion = nullptr;
    QPushButton* m_btnVoiceDir = nullptr;
    std::filesystem::path m_voiceDir;
    std::map<Ctl, QWidget*> m_controls;
    PortWatch* m_portWatch = nullptr;
    QTimer* m_stalePortsLook = nullptr;
    bool m_bPortsStale = false;

    CWaitDlg m_waitDlg;
    CUSBDlg m_usbDlg;
    // Last: the page's runs use everything above until it is gone.
    UpdatePage m_page;
};
