#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "text/catalogue.h"

// How a program chooses the language of its texts, once at start-up: the --lang option when given,
// else the "[UI] Language" setting when it names a language, else the system's locale. The option
// and the setting take the same names: "zh_TW", "zh_CN" and "en".

// The language a --lang or setting value names; none for anything else.
std::optional<Language> LanguageNamed(std::string_view name);
// The name LanguageNamed takes for the language.
const char* LanguageName(Language language);

// The language for a locale name as the system gives it: a POSIX locale ("en_US.UTF-8",
// "zh_CN.GB2312", "C") or a Windows one ("en-GB", "zh-Hans-CN"). English locales give English;
// Chinese ones of the mainland or Singapore, or written in Simplified characters ("Hans"), give
// Simplified Chinese; everything else, the C and POSIX locales and none included, gives
// Traditional Chinese, the unit's own language.
Language LanguageOfLocale(std::string_view locale);

// The chosen language, or none when the option was given but names no language (the program
// then says so and ends: the user asked for something that cannot be had). A setting that names
// no language is passed over, as if it were not there.
std::optional<Language> ChooseLanguage(const std::optional<std::string>& option, std::string_view setting,
                                       std::string_view locale);
