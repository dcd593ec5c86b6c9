#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Every program's language, chosen once at start-up before any other thread runs.

// The name of the option every program takes for its language.
inline constexpr std::string_view kLanguageOption = "--lang";

// An option's value found before the command line is parsed, because the parser's own texts (the
// help) depend on it: "--lang en" or "--lang=en", the last one counting, none after "--". An
// option without its value gives an empty value.
std::optional<std::string> EarlyOptionValue(int argc, const char* const* argv, std::string_view option);

// Chooses the language (text/language_choice.h) from the --lang value, the "[UI] Language" setting
// in the program folder and the system's locale, and sets it. When the value names no language the
// setting or the system's decides, and the answer is the message to show the user before ending.
std::optional<std::string> SetStartUpLanguage(const std::optional<std::string>& option,
                                              const std::filesystem::path& programFolder);
