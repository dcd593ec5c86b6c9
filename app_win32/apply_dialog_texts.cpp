#include "app_win32/apply_dialog_texts.h"

#include "app_win32/dialog_texts.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "device/wide_text_win32.h"

void ApplyDialogTexts(HWND dialog, int templateId)
{
    const DialogTexts* texts = DialogTextsOf(templateId);
    if (texts == nullptr || dialog == nullptr) {
        return;
    }
    if (texts->hasCaption) {
        ::SetWindowTextW(dialog, Widen(Text(texts->caption)).c_str());
    }
    for (const ControlText& control : texts->controls) {
        if (const HWND item = ::GetDlgItem(dialog, control.control)) {
            ::SetWindowTextW(item, Widen(Text(control.text)).c_str());
        }
    }
}

const wchar_t* PageTitle(int templateId)
{
    const DialogTexts* texts = DialogTextsOf(templateId);
    if (texts == nullptr || !texts->hasCaption) {
        return L"";
    }
    // The sheet may keep the pointer as long as it shows the tab: the titles live as long as the
    // program, one per language and page.
    static std::mutex lock;
    static std::map<std::pair<Language, int>, std::wstring> titles;
    const std::lock_guard<std::mutex> held(lock);
    const auto key = std::make_pair(CurrentLanguage(), templateId);
    auto found = titles.find(key);
    if (found == titles.end()) {
        found = titles.emplace(key, Widen(Text(texts->caption))).first;
    }
    return found->second.c_str();
}
