#pragma once
#include <windows.h>
#include <prsht.h>

#include <string>

#include "app_win32/page_runs.h"
#include "maintenance/voice_upload_view.h"
#include "maintenance/wav_upload_page.h"

class CSerialComm;
class CVekUtilitySheet;

// "語音檔上傳" (dialog 139), a page of the window in advanced mode: the voice folder, the upload of
// its voice files and the flash format, with the file and file-count bars. The page only shows what
// its WavUploadPage does; its runs reach the controls through this page as their view. Before the
// sheet first shows the page, it has no window and the runs' writes to it change nothing.
class CWavUploadDlg : public VoiceUploadView {
public:
    CWavUploadDlg(CVekUtilitySheet& sheet, CSerialComm& link, SheetState& state, RunWorker& worker,
                  WavUploadPage::PortFn port);
    ~CWavUploadDlg() override;
    CWavUploadDlg(const CWavUploadDlg&) = delete;
    CWavUploadDlg& operator=(const CWavUploadDlg&) = delete;

    PROPSHEETPAGEW PageRecord();
    HWND Window() const { return m_hWnd; }
    WavUploadPage& Page() { return m_page; }
    CWaitDlg& WaitDialog() { return m_runs.WaitDialog(); }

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
    void EnableSheet(bool enable) override;
    void EnableCloseBox() override { m_runs.EnableCloseBox(); }
    std::string ApplicationTitle() override { return m_runs.ApplicationTitle(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Control(VoiceCtl id) const;

    CVekUtilitySheet& m_sheet;
    HWND m_hWnd = nullptr;
    PageRuns m_runs;
    // Last: the page's runs use everything above until they are gone.
    WavUploadPage m_page;
};
