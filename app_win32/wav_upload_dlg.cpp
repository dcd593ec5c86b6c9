/*
 * Hosts a property-sheet page that serves as the view of its WavUploadPage. The page passes its
 * button clicks and show changes on to WavUploadPage, whose calls back write to the controls
 * through m_runs. Each write looks up its control inside the lambda it hands to m_runs, so the
 * lookup yields null both before WM_INITDIALOG sets m_hWnd and after WM_NCDESTROY clears it.
 */
#include "app_win32/wav_upload_dlg.h"

#include <commctrl.h>

#include <algorithm>

#include "app_win32/apply_dialog_texts.h"
#include "app_win32/choose_folder.h"
#include "app_win32/property_page.h"
#include "app_win32/resource.h"
#include "app_win32/vek_utility_sheet.h"
#include "device/wide_text_win32.h"
#include "text/catalogue.h"

namespace {
constexpr int kPercentMax = 100;
}  // namespace

CWavUploadDlg::CWavUploadDlg(CVekUtilitySheet& sheet, CSerialComm& link, SheetState& state, RunWorker& worker,
                             WavUploadPage::PortFn port)
    : m_sheet(sheet), m_runs(sheet), m_page(*this, link, state, worker, std::move(port))
{}

CWavUploadDlg::~CWavUploadDlg() = default;

PROPSHEETPAGEW CWavUploadDlg::PageRecord()
{
    return PropertyPageRecord(IDD_WAV_UPLOAD, DialogProc, this);
}

HWND CWavUploadDlg::Control(VoiceCtl id) const
{
    return m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, static_cast<int>(id)) : nullptr;
}

INT_PTR CALLBACK CWavUploadDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = AttachPage<CWavUploadDlg>(window, lParam);
        self->m_hWnd = window;
        ApplyDialogTexts(window, IDD_WAV_UPLOAD);
        // Both bars count in percent, 0..100, the same range SetProgress clamps to.
        for (int bar : {IDC_FILE_PROGRESS, IDC_FILES_PROGRESS}) {
            ::SendDlgItemMessageW(window, bar, PBM_SETRANGE32, 0, kPercentMax);
        }
        // TRUE lets the dialog manager give the focus to the first control.
        return TRUE;
    }
    auto* self = AttachedPage<CWavUploadDlg>(window);
    return self != nullptr ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CWavUploadDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Clicks are dropped once the sheet's calls are closing, so no new run starts while the
        // sheet goes away. WM_COMMAND is reported as handled either way.
        if (HIWORD(wParam) == BN_CLICKED && !m_sheet.Calls().Closing()) {
            switch (LOWORD(wParam)) {
            case IDC_VOICE_BROWSE:
                m_page.OnBnClickedBrowse();
                break;
            case IDC_VOICE_UPLOAD:
                m_page.OnBnClickedUpload();
                break;
            case IDC_FORMAT:
                m_page.OnBnClickedFormat();
                break;
            default:
                break;
            }
        }
        return TRUE;
    case WM_SHOWWINDOW:
        // lParam 0 means this page itself was shown or hidden, rather than its parent being
        // minimised or restored.
        if (lParam == 0 && !m_sheet.Calls().Closing()) {
            m_page.OnShowWindow(wParam != FALSE);
        }
        return FALSE;
    case WM_NCDESTROY:
        m_hWnd = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void CWavUploadDlg::SetText(VoiceCtl id, const std::string& text)
{
    m_runs.SetControlText([&] { return Control(id); }, text);
}

std::string CWavUploadDlg::Text(VoiceCtl id)
{
    return Narrow(m_runs.ControlText([&] { return Control(id); }));
}

void CWavUploadDlg::Enable(VoiceCtl id, bool enable)
{
    m_runs.EnableControl([&] { return Control(id); }, enable);
}

void CWavUploadDlg::SetProgress(VoiceCtl bar, int percent)
{
    m_runs.Run([&] {
        if (const HWND control = Control(bar)) {
            ::SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, kPercentMax)), 0);
        }
    });
}

std::filesystem::path CWavUploadDlg::ChooseFolder(const std::string& title)
{
    // The result is an empty path when the call does not run. Reasons why no folder could be
    // chosen are shown by the sheet under the error caption.
    return m_runs.Run(std::filesystem::path(), [&] {
        return ::ChooseFolder(m_hWnd, title, [this](const std::string& why) {
            m_sheet.ShowMessageBox(why, ::Text(TextId::ErrorCaption), false);
        });
    });
}

void CWavUploadDlg::EnableSheet(bool enable)
{
    m_runs.Run([&] { m_sheet.EnableControls(enable); });
}
