// Every dialog template in every language: each label, button, check box and group box, with the
// catalogue's words for it put in as the program puts them, measured in the dialog's own font
// against the room the control has. Run at the display's DPI; scripts/windows-gui-test.sh runs it
// again at 144 DPI (VEK_EXPECT_DPI says which one the run must have). And the window in each
// language: its tabs and controls carry that language's words, and in English no Chinese character
// shows anywhere except the program's own name.
// Needs a display (wine makes no windows without one): scripts/windows-gui-test.sh runs it.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app_win32/app_version.h"
#include "app_win32/apply_dialog_texts.h"
#include "app_win32/dialog_texts.h"
#include "app_win32/resource.h"
#include "app_win32/upload_db_dlg.h"
#include "app_win32/vek_utility_sheet.h"
#include "app_win32/wait_dlg.h"
#include "app_win32/window_text.h"
#include "device/wide_text_win32.h"
#include "text/catalogue.h"
#include "platform/program_folder.h"
#include "tests/support/language_cases.h"

namespace {

namespace fs = std::filesystem;

INT_PTR CALLBACK TemplateProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A dialog made from its template, with the program's words for it; pages (child templates) get a
// hidden parent of their own.
class MadeDialog {
public:
    explicit MadeDialog(int templateId)
    {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        const HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(templateId), RT_DIALOG);
        const auto* dialog = found != nullptr
            ? static_cast<const DLGTEMPLATEEX_HEAD*>(::LockResource(::LoadResource(instance, found)))
            : nullptr;
        if (dialog != nullptr && (dialog->style & WS_CHILD) != 0) {
            m_parent =
                ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 800, 800, nullptr, nullptr, instance, nullptr);
        }
        m_window = ::CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), m_parent, TemplateProc, 0);
        ApplyDialogTexts(m_window, templateId);
    }
    ~MadeDialog()
    {
        ::DestroyWindow(m_window);
        if (m_parent != nullptr) {
            ::DestroyWindow(m_parent);
        }
    }
    MadeDialog(const MadeDialog&) = delete;
    MadeDialog& operator=(const MadeDialog&) = delete;

    HWND Window() const { return m_window; }

private:
    // The fixed head of an extended dialog template, as far as its style.
    struct DLGTEMPLATEEX_HEAD {
        WORD dlgVer;
        WORD signature;
        DWORD helpID;
        DWORD exStyle;
        DWORD style;
    };
    HWND m_parent = nullptr;
    HWND m_window = nullptr;
};

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// The size the words take in the control's font: on one line, or broken into lines of `width`.
SIZE TextSize(HWND control, const std::wstring& words, int width, bool wrap)
{
    const HDC dc = ::GetDC(control);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ old = ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    RECT rect{0, 0, wrap ? width : 0, 0};
    ::DrawTextW(dc, words.c_str(), -1, &rect,
                DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE));
    // A word wider than the line is not broken: the rectangle is then wider than asked for.
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// "id \"words\" needs WxH in WxH" for each control whose words do not fit it.
std::vector<std::string> CutControls(HWND dialog)
{
    std::vector<std::string> cut;
    for (HWND control = ::GetWindow(dialog, GW_CHILD); control != nullptr;
         control = ::GetWindow(control, GW_HWNDNEXT)) {
        const std::wstring words = WindowTextOf(control);
        if (words.empty()) {
            continue;
        }
        const LONG style = static_cast<LONG>(::GetWindowLongPtrW(control, GWL_STYLE));
        RECT client;
        ::GetClientRect(control, &client);
        const std::wstring kind = ClassOf(control);
        // Room the control itself takes around its words, in pixels.
        int frameX = 0;
        int frameY = 0;
        bool wrap = false;
        if (kind == L"Static") {
            const LONG type = style & SS_TYPEMASK;
            if (type == SS_OWNERDRAW) {
                continue;  // the replug prompt sizes itself to its words
            }
            wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        } else if (kind == L"Button") {
            const LONG type = style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                // The title starts a little in from the frame's corner and ends before its other side.
                frameX = 4 * ::GetSystemMetrics(SM_CXEDGE) + 2 * ::GetSystemMetrics(SM_CXBORDER);
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                       type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE) {
                // The box and the gap before the words.
                frameX = ::GetSystemMetrics(SM_CXMENUCHECK) + 2 * ::GetSystemMetrics(SM_CXEDGE);
            } else {
                // The raised edge and the focus rectangle on both sides.
                frameX = 4 * ::GetSystemMetrics(SM_CXEDGE);
                frameY = 2 * ::GetSystemMetrics(SM_CYEDGE);
            }
        } else {
            continue;  // edits, boxes and bars: their words are values, not the catalogue's
        }
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        const SIZE needed = TextSize(control, words, width - frameX, wrap);
        const bool fits = needed.cx + frameX <= width && needed.cy + frameY <= height;
        if (!fits) {
            cut.push_back(std::to_string(::GetDlgCtrlID(control)) + " \"" + Narrow(words) + "\" needs " +
                          std::to_string(needed.cx + frameX) + "x" + std::to_string(needed.cy + frameY) + " in " +
                          std::to_string(width) + "x" + std::to_string(height));
        }
    }
    return cut;
}

// Han characters, CJK punctuation and full-width forms.
bool HasChinese(const std::wstring& text)
{
    for (const wchar_t c : text) {
        if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xD800 && c <= 0xDFFF)) {
            return true;
        }
    }
    return false;
}

// The program's name stays as it is in every language.
std::wstring WithoutProgramName(std::wstring text)
{
    for (const TextId name : {TextId::ProductName, TextId::AboutWithoutVersion, TextId::TitleWithoutVersion}) {
        const std::wstring words = Widen(Text(name));
        for (std::size_t at; !words.empty() && (at = text.find(words)) != std::wstring::npos;) {
            text.erase(at, words.size());
        }
    }
    return text;
}

// The texts of a window and all its descendants that show: captions, controls' words, list items,
// tabs. The pages count whichever tab is in front; the sheet's own OK, Cancel, Apply and Help, in the
// system's language and never shown, do not.
void CollectTexts(HWND window, std::vector<std::wstring>* texts)
{
    const bool shows = (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
    if (!shows && ClassOf(window) != L"#32770") {
        return;
    }
    texts->push_back(WindowTextOf(window));
    const std::wstring kind = ClassOf(window);
    if (kind == L"ComboBox") {
        const int count = static_cast<int>(::SendMessageW(window, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t item[256] = {};
            if (::SendMessageW(window, CB_GETLBTEXTLEN, i, 0) < 256) {
                ::SendMessageW(window, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            }
            texts->push_back(item);
        }
    } else if (kind == WC_TABCONTROLW) {
        for (int i = 0; i < TabCtrl_GetItemCount(window); ++i) {
            wchar_t caption[128] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = caption;
            item.cchTextMax = 128;
            TabCtrl_GetItem(window, i, &item);
            texts->push_back(caption);
        }
    }
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CollectTexts(child, texts);
    }
}

class DialogFitTest : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override { SetLanguage(GetParam().language); }
    void TearDown() override { SetLanguage(Language::TraditionalChinese); }
};

TEST(DialogFitDisplay, TheDisplayHasTheDpiTheRunAskedFor)
{
    const char* expected = std::getenv("VEK_EXPECT_DPI");
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    std::printf("display: %d DPI\n", dpi);
    if (expected != nullptr) {
        EXPECT_EQ(dpi, std::atoi(expected));
    }
}

TEST_P(DialogFitTest, EveryTemplatesTextsFitTheirControls)
{
    for (const DialogTexts& texts : kDialogTexts) {
        SCOPED_TRACE(texts.dialogName);
        const MadeDialog dialog(texts.dialog);
        ASSERT_NE(dialog.Window(), nullptr);
        for (const ControlText& control : texts.controls) {
            EXPECT_EQ(WindowTextOf(::GetDlgItem(dialog.Window(), control.control)), Widen(Text(control.text)))
                << control.controlName;
        }
        EXPECT_EQ(CutControls(dialog.Window()), std::vector<std::string>());
    }
}

// The whole window in advanced mode, every page made: its tabs are the language's, and in English
// nothing in it is Chinese but the program's name.
TEST_P(DialogFitTest, TheWindowSpeaksTheLanguage)
{
    const fs::path folder = fs::temp_directory_path() / ("vek-gui-fit-" + std::string(GetParam().name));
    fs::create_directories(folder);
    SetProgramFolder(folder);
    CVekUtilitySheet::Options options;
    options.title = ProgramWindowTitle(AppFileVersion());
    options.advanced = true;
    auto sheet = std::make_unique<CVekUtilitySheet>(options);
    ASSERT_TRUE(sheet->Create(false));
    const HWND tabs = PropSheet_GetTabControl(sheet->Window());
    const TextId titles[] = {TextId::UpdatePageTitle, TextId::DeviceConfigCaption, TextId::WavUploadCaption,
                             TextId::AboutPageTitle};
    ASSERT_EQ(TabCtrl_GetItemCount(tabs), 4);
    for (int i = 0; i < 4; ++i) {
        PropSheet_SetCurSel(sheet->Window(), nullptr, i);
        CVekUtilitySheet::PumpMessages();
        wchar_t caption[128] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption;
        item.cchTextMax = 128;
        TabCtrl_GetItem(tabs, i, &item);
        EXPECT_EQ(std::wstring(caption), Widen(Text(titles[i])));
        const HWND page = PropSheet_IndexToHwnd(sheet->Window(), i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(CutControls(page), std::vector<std::string>()) << i;
    }
    if (GetParam().language == Language::English) {
        std::vector<std::wstring> texts;
        CollectTexts(sheet->Window(), &texts);
        for (const std::wstring& text : texts) {
            EXPECT_FALSE(HasChinese(WithoutProgramName(text))) << Narrow(text);
        }
    }
    sheet.reset();
    SetProgramFolder({});
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The wait dialog's caption says what the run does before "please wait": the whole caption shows in
// the title bar beside the icon and the close box, in every language.
TEST_P(DialogFitTest, TheWaitDialogsCaptionShowsWhole)
{
    const fs::path folder = fs::temp_directory_path() / ("vek-gui-wait-" + std::string(GetParam().name));
    fs::create_directories(folder);
    SetProgramFolder(folder);
    CVekUtilitySheet::Options options;
    options.title = ProgramWindowTitle(AppFileVersion());
    auto sheet = std::make_unique<CVekUtilitySheet>(options);
    ASSERT_TRUE(sheet->Create(false));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    const HFONT captionFont = ::CreateFontIndirectW(&metrics.lfCaptionFont);
    for (const TextId doing : {TextId::ReadingFiles, TextId::ReadingDbInfo, TextId::CheckingOnline}) {
        SCOPED_TRACE(TextName(doing));
        CWaitDlg wait;
        wait.Show(sheet->Window(), sheet->Hold());
        ASSERT_NE(wait.Window(), nullptr);
        const std::string caption = std::string(Text(doing)) + Text(TextId::WaitCaption);
        wait.SetCaption(caption);
        CVekUtilitySheet::PumpMessages();
        const HDC dc = ::GetDC(wait.Window());
        const HGDIOBJ old = ::SelectObject(dc, captionFont);
        const std::wstring words = Widen(caption);
        SIZE text{};
        ::GetTextExtentPoint32W(dc, words.c_str(), static_cast<int>(words.size()), &text);
        ::SelectObject(dc, old);
        ::ReleaseDC(wait.Window(), dc);
        RECT window;
        ::GetWindowRect(wait.Window(), &window);
        // The icon, the close box and the frames take their room from the title bar.
        const int room = (window.right - window.left) - ::GetSystemMetrics(SM_CXSMICON) - metrics.iCaptionWidth -
            2 * ::GetSystemMetrics(SM_CXFIXEDFRAME);
        EXPECT_LE(text.cx, room) << caption;
        wait.Close();
        CVekUtilitySheet::PumpMessages();
    }
    ::DeleteObject(captionFont);
    sheet.reset();
    SetProgramFolder({});
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogFitTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

}  // namespace
