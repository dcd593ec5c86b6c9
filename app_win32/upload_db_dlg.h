#pragma once
#include <windows.h>
#include <prsht.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_win32/page_runs.h"
#include "app_win32/usb_dlg.h"
#include "run/sheet_state.h"
#include "update/update_page.h"
#include "update/update_view.h"

class CSerialComm;
class CVekUtilitySheet;

// "測速點資料庫更新", the first page (dialog 132): the port list, the Update button, the progress bar
// and two status lines; the page's further controls are in the template but stay hidden unless the
// program runs in advanced mode. The page only shows what its UpdatePage does: every handler is
// UpdatePage's, and its runs reach the controls through this page as their view.
//
// View calls may come from the runs' worker threads; each is carried out on the window's thread and
// returns when done. Before the page has its window they change nothing.
class CUploadDBDlg : public UpdateView {
public:
    CUploadDBDlg(CVekUtilitySheet& sheet, CSerialComm& link, SheetState& state, bool advanced);
    ~CUploadDBDlg() override;
    CUploadDBDlg(const CUploadDBDlg&) = delete;
    CUploadDBDlg& operator=(const CUploadDBDlg&) = delete;

    // The page as the property sheet takes it.
    PROPSHEETPAGEW PageRecord();
    HWND Window() const { return m_hWnd; }
    UpdatePage& Page() { return m_page; }
    // The database of the next update (the port-number command): uploaded instead of a downloaded
    // one, and label 1137 shows it.
    void SetGivenDbFile(const std::filesystem::path& file);
    CWaitDlg& WaitDialog() { return m_runs.WaitDialog(); }
    CUSBDlg& ReplugDialog() { return m_usbDlg; }
    // The folder chosen with button 1119 (ANSI code page); empty until one was chosen.
    const std::filesystem::path& VoiceDir() const { return m_voiceDir; }
    // Ends the wait and replug dialogs (the window is closing).
    void CloseDialogs();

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
    void ShowReplug() override;
    void SetReplugPrompt(ReplugPrompt prompt) override;
    bool ReplugCancelled() override;
    void CloseReplug() override;
    void EnableSheet(bool enable) override;
    void EnableCloseBox() override { m_runs.EnableCloseBox(); }
    std::string ApplicationTitle() override { return m_runs.ApplicationTitle(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnCommand(int id, int code);
    void OnBnClickedBrowse();
    void OnBnClickedVoiceDir();
    HWND Control(Ctl id) const;

    CVekUtilitySheet& m_sheet;
    const bool m_bAdvanced;
    HWND m_hWnd = nullptr;
    std::filesystem::path m_voiceDir;
    PageRuns m_runs;
    CUSBDlg m_usbDlg;
    // Last: the page's runs use everything above until they are gone.
    UpdatePage m_page;
};
