#pragma once
#include <filesystem>
#include <optional>
#include <string>

// VekConfig.ini in the program folder. Other sections, keys and comments in the file are kept.
constexpr const char* kSettingsFileName = "VekConfig.ini";
constexpr const char* kDefaultPortNumber = "COM1";
// The update server. A private server is named with Host=name:port and its CA with CaFile.
constexpr const char* kDefaultUpdateHost = "update.vekutility.com.tw";

struct UpdateServerSettings {
    std::string host = kDefaultUpdateHost;
    std::string caFile;
    // Where the host is set, for a message that says what to fix: "the [Update] Host key of" and
    // the settings file's path, or the option that overrode it.
    std::string hostOrigin;
};

std::string LoadPortNumber(const std::filesystem::path& folder);
bool SavePortSettings(const std::filesystem::path& folder, const std::string& port);
UpdateServerSettings LoadUpdateServerSettings(const std::filesystem::path& folder);
// "[Update] SkipCurrent=1": an update leaves a unit that already holds the server's database (or a
// newer one) as it is. Off unless set.
bool LoadSkipCurrent(const std::filesystem::path& folder);
bool SaveSkipCurrent(const std::filesystem::path& folder, bool skip);
// "[Options] Advanced=1" shows the maintenance pages and hidden buttons in the desktop program.
bool LoadAdvancedMode(const std::filesystem::path& folder);
// "[UI] Language=en": the language of the texts, named as the programs' --lang option names it
// ("zh_TW", "zh_CN", "en"); empty when not set. Whether it names a language is for the caller.
std::string LoadLanguageSetting(const std::filesystem::path& folder);

// Where the desktop program's window was last: its top-left corner in screen pixels, "[Window]
// Left" and "Top". None while not saved yet or when a value is not a whole number; whether the
// place is still on a monitor is for the window to judge.
struct WindowPosition {
    int left = 0;
    int top = 0;
};
std::optional<WindowPosition> LoadWindowPosition(const std::filesystem::path& folder);
bool SaveWindowPosition(const std::filesystem::path& folder, WindowPosition position);
