#include <windows.h>

#include "text/system_locale.h"

std::string SystemLocaleName()
{
    // The language the user chose for Windows' own menus and dialogs, which is what the user reads;
    // the regional format (the user's locale) may well be another.
    const LANGID language = ::GetUserDefaultUILanguage();
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = ::LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    if (length <= 1) {
        return {};
    }
    // Locale names are ASCII ("zh-TW", "zh-Hans-SG").
    std::string ascii;
    for (int i = 0; i + 1 < length; ++i) {
        ascii += static_cast<char>(name[i] < 0x80 ? name[i] : '?');
    }
    return ascii;
}
