/*
 * Reads and writes the program's settings in one INI file inside the given folder, through
 * SimpleIni. Each public function builds a fresh CSimpleIniA and loads the whole file through
 * LoadInto. It then either reads one key with a default, or sets keys and saves the whole document
 * back, so loaded keys are written out together with the changed ones. No state is kept between
 * calls: every call reopens the file, so a value one call saves is what the next call reads. The
 * save functions return false when SaveFile returns a negative code.
 */
#include "platform/settings.h"

// The conversion SimpleIni uses comes from the build (platform/CMakeLists.txt), so that the header
// agrees with the library: ICU with Debian's, the Win32 calls on Windows.
#include <SimpleIni.h>

#include <charconv>
#include <cstring>

namespace {

constexpr const char* kPortSection = "Comm. Port";
constexpr const char* kPortKey = "PortNumber";
constexpr const char* kBaudKey = "Baudrate";
constexpr const char* kBaudValue = "115200";
constexpr const char* kUpdateSection = "Update";
constexpr const char* kHostKey = "Host";
constexpr const char* kCaFileKey = "CaFile";
constexpr const char* kSkipCurrentKey = "SkipCurrent";
constexpr const char* kOptionsSection = "Options";
constexpr const char* kAdvancedKey = "Advanced";
constexpr const char* kUiSection = "UI";
constexpr const char* kLanguageKey = "Language";
constexpr const char* kWindowSection = "Window";
constexpr const char* kLeftKey = "Left";
constexpr const char* kTopKey = "Top";

// Opened through the path's own characters (wide on Windows), so that a folder whose name the
// 8-bit code page cannot spell still works.
std::filesystem::path SettingsPath(const std::filesystem::path& folder)
{
    return folder / kSettingsFileName;
}

// A missing file reads as empty: every key then has its default.
void LoadInto(CSimpleIniA& ini, const std::filesystem::path& folder)
{
    // With this set, SimpleIni treats the file's text as UTF-8.
    ini.SetUnicode(true);
    // The load result is not checked. A missing or unreadable file leaves the document empty, so
    // every getter falls back to its default and a later save writes only the keys it sets.
    ini.LoadFile(SettingsPath(folder).c_str());
}

// A whole number and nothing else (a sign allowed); SimpleIni's GetLongValue reads "12abc" as 12.
std::optional<int> WholeNumber(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    // from_chars works on a character range, so the end is found with strlen.
    const char* end = text + std::strlen(text);
    int value = 0;
    const auto [at, error] = std::from_chars(text, end, value);
    // There are three ways to be rejected: a conversion error (a value outside int range is one),
    // characters left over, or nothing parsed. "12abc" stops at 'a', so at != end and the result
    // is none. "-7" gives -7, but "+7" gives none because from_chars takes no leading plus.
    if (error != std::errc() || at != end || at == text) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string LoadPortNumber(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    // Falls back to kDefaultPortNumber when the section or the key is absent.
    return ini.GetValue(kPortSection, kPortKey, kDefaultPortNumber);
}

bool SavePortSettings(const std::filesystem::path& folder, const std::string& port)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    ini.SetValue(kPortSection, kPortKey, port.c_str());
    // The baud rate is always written as the fixed 115200 beside the port, whatever the file held
    // before.
    ini.SetValue(kPortSection, kBaudKey, kBaudValue);
    // SaveFile returns SimpleIni's error code, and negative codes are failures.
    return ini.SaveFile(SettingsPath(folder).c_str()) >= 0;
}

UpdateServerSettings LoadUpdateServerSettings(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    UpdateServerSettings settings;
    settings.host = ini.GetValue(kUpdateSection, kHostKey, kDefaultUpdateHost);
    settings.caFile = ini.GetValue(kUpdateSection, kCaFileKey, "");
    // This is built even when the host came from the default, so a message can still point at the
    // key and file where the host would be set.
    settings.hostOrigin =
        std::string("the [") + kUpdateSection + "] " + kHostKey + " key of " + SettingsPath(folder).string();
    return settings;
}

bool LoadSkipCurrent(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    // Any non-zero number counts as on. A missing key gives 0, so the setting is off.
    return ini.GetLongValue(kUpdateSection, kSkipCurrentKey, 0) != 0;
}

bool SaveSkipCurrent(const std::filesystem::path& folder, bool skip)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    // Stored as 1 or 0, which LoadSkipCurrent reads back as on or off.
    ini.SetLongValue(kUpdateSection, kSkipCurrentKey, skip ? 1 : 0);
    return ini.SaveFile(SettingsPath(folder).c_str()) >= 0;
}

bool LoadAdvancedMode(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    return ini.GetLongValue(kOptionsSection, kAdvancedKey, 0) != 0;
}

std::string LoadLanguageSetting(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    return ini.GetValue(kUiSection, kLanguageKey, "");
}

std::optional<WindowPosition> LoadWindowPosition(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    // A null default lets a missing key reach WholeNumber as nullptr and give none, unlike a
    // stored "0".
    const std::optional<int> left = WholeNumber(ini.GetValue(kWindowSection, kLeftKey, nullptr));
    const std::optional<int> top = WholeNumber(ini.GetValue(kWindowSection, kTopKey, nullptr));
    // Both coordinates are required. A valid Left with a missing or malformed Top still gives
    // none.
    if (!left || !top) {
        return std::nullopt;
    }
    return WindowPosition{*left, *top};
}

bool SaveWindowPosition(const std::filesystem::path& folder, WindowPosition position)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    // SetLongValue writes plain decimal, which WholeNumber accepts on the next load.
    ini.SetLongValue(kWindowSection, kLeftKey, position.left);
    ini.SetLongValue(kWindowSection, kTopKey, position.top);
    return ini.SaveFile(SettingsPath(folder).c_str()) >= 0;
}
