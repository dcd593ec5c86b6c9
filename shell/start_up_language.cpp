/*
 * Sets the program's language before the full command line is parsed. EarlyOptionValue finds the
 * language value in argv. SetStartUpLanguage weighs that value against the saved setting and the
 * system locale through ChooseLanguage. When the value names no language, it sets the fallback
 * choice and returns a message naming the rejected value.
 */
#include "shell/start_up_language.h"

#include "text/catalogue.h"
#include "text/language_choice.h"
#include "text/system_locale.h"
#include "update/settings.h"

std::optional<std::string> EarlyOptionValue(int argc, const char* const* argv, std::string_view option)
{
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // Words after "--" are operands, so none of them is read as the option.
        if (word == "--") {
            break;
        }
        if (word == option) {
            // A bare option as the last word gives an empty value. Otherwise the next word is
            // taken as the value and skipped, so a value that looks like the option is not read
            // again.
            value = i + 1 < argc ? argv[++i] : "";
        } else if (word.size() > option.size() && word.substr(0, option.size()) == option &&
                   word[option.size()] == '=') {
            value = std::string(word.substr(option.size() + 1));
        }
    }
    return value;
}

std::optional<std::string> SetStartUpLanguage(const std::optional<std::string>& option,
                                              const std::filesystem::path& programFolder)
{
    const std::string setting = LoadLanguageSetting(programFolder);
    const std::string locale = SystemLocaleName();
    if (const std::optional<Language> chosen = ChooseLanguage(option, setting, locale)) {
        SetLanguage(*chosen);
        return std::nullopt;
    }
    SetLanguage(*ChooseLanguage(std::nullopt, setting, locale));
    std::string message = Text(TextId::CliUnknownLanguage);
    // The catalogue message carries the rejected value in place of its %s. A message without %s is
    // returned unchanged.
    const std::size_t at = message.find("%s");
    if (at != std::string::npos) {
        message.replace(at, 2, *option);
    }
    return message;
}
