#pragma once
#include <QWidget>

#include <map>

#include "app/page_run_support.h"
#include "maintenance/voice_upload_view.h"
#include "maintenance/wav_upload_page.h"

class CVekUtilitySheet;
class CSerialComm;
class QLabel;
class QProgressBar;
class QPushButton;

// "語音檔上傳", a tab of the window in advanced mode: the voice folder ("..."), the upload of its
// voice files with a bar for the file being sent and one for the files done, and the flash format.
// The page only shows what its WavUploadPage does; its runs reach the controls through this page.
class CWavUploadDlg : public QWidget, public VoiceUploadView {
    Q_OBJECT
public:
    CWavUploadDlg(CVekUtilitySheet* sheet, CSerialComm& link, SheetState& state, RunWorker& worker,
                  WavUploadPage::PortFn port, QWidget* parent = nullptr);
    ~CWavUploadDlg() override;

    WavUploadPage& Page() { return m_page; }
    QWidget* Control(VoiceCtl id) const;
    PageRunSupport& Runs() { return m_runs; }
    // Stops serving the runs' view calls; the window's runs are then ended by the sheet.
    void Shutdown();

    // VoiceUploadView.
    void SetText(VoiceCtl id, const std::string& text) override;
    std::string Text(VoiceCtl id) override;
    void Enable(VoiceCtl id, bool enable) override;
    void SetProgress(VoiceCtl bar, int percent) override;
    std::filesystem::path ChooseFolder(const std::string& title) override;
    void Message(const std::string& text, const std::string& caption) override { m_runs.Message(text, caption); }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        return m_runs.AskYesNo(text, caption);
    }
    void ShowWait() override { m_runs.ShowWait(); }
    bool WaitShowing() override { return m_runs.WaitShowing(); }
    std::string WaitCaption() override { return m_runs.WaitCaption(); }
    void SetWaitCaption(const std::string& caption) override { m_runs.SetWaitCaption(caption); }
    void CloseWait() override { m_runs.CloseWait(); }
    void EnableSheet(bool enable) override { m_runs.EnableSheet(enable); }
    void EnableCloseBox() override { m_runs.EnableCloseBox(); }
    std::string ApplicationTitle() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();

    std::map<VoiceCtl, QWidget*> m_controls;
    QPushButton* m_btnBrowse = nullptr;
    QPushButton* m_btnUpload = nullptr;
    QPushButton* m_btnFormat = nullptr;
    QLabel* m_stcStatus = nullptr;
    QProgressBar* m_fileProgress = nullptr;
    QProgressBar* m_filesProgress = nullptr;
    QLabel* m_stcCount = nullptr;
    QLabel* m_stcSpare = nullptr;
    PageRunSupport m_runs;
    // Last: the page's runs use everything above until they are gone.
    WavUploadPage m_page;
};
