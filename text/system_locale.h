#pragma once
#include <string>

// The name of the locale the user's texts should follow, as the system spells it; empty when the
// system names none. On POSIX systems the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty ("en_US.UTF-8", "C"); on Windows the user's display language ("zh-TW", "en-US").
// text/system_locale_posix.cpp and text/system_locale_win32.cpp.
std::string SystemLocaleName();
