/*
 * Reads and writes the program's INI settings file in a given folder through SimpleIni. Every
 * function loads the whole file afresh into its own CSimpleIniA, so nothing is cached between
 * calls. A value changed on disk is seen by the next call.
 */
#include "update/settings.h"

// Debian's SimpleIni library is built with ICU conversion; the header must agree with it.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

namespace {

constexpr const char* kPortSection = "Comm. Port";
constexpr const char* kPortKey = "PortNumber";
constexpr const char* kBaudKey = "Baudrate";
constexpr const char* kBaudValue = "115200";
constexpr const char* kUpdateSection = "Update";
constexpr const char* kHostKey = "Host";
constexpr const char* kCaFileKey = "CaFile";
constexpr const char* kOptionsSection = "Options";
constexpr const char* kAdvancedKey = "Advanced";

std::string SettingsPath(const std::filesystem::path& folder)
{
    return (folder / kSettingsFileName).string();
}

// A missing file reads as empty: every key then has its default.
void LoadInto(CSimpleIniA& ini, const std::filesystem::path& folder)
{
    // Keys and values are treated as UTF-8 text.
    ini.SetUnicode(true);
    ini.LoadFile(SettingsPath(folder).c_str());
}

}  // namespace

std::string LoadPortNumber(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    return ini.GetValue(kPortSection, kPortKey, kDefaultPortNumber);
}

// Loading first keeps the file's other sections and keys, which SaveFile then writes back with the
// new port.
bool SavePortSettings(const std::filesystem::path& folder, const std::string& port)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    ini.SetValue(kPortSection, kPortKey, port.c_str());
    // The baud rate is always written as the fixed 115200, whatever was stored before.
    ini.SetValue(kPortSection, kBaudKey, kBaudValue);
    // SaveFile reports failure with a negative SI_Error, so zero or more counts as saved.
    return ini.SaveFile(SettingsPath(folder).c_str()) >= 0;
}

UpdateServerSettings LoadUpdateServerSettings(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    UpdateServerSettings settings;
    settings.host = ini.GetValue(kUpdateSection, kHostKey, kDefaultUpdateHost);
    // An absent CaFile key gives an empty path.
    settings.caFile = ini.GetValue(kUpdateSection, kCaFileKey, "");
    return settings;
}

bool LoadAdvancedMode(const std::filesystem::path& folder)
{
    CSimpleIniA ini;
    LoadInto(ini, folder);
    // Any nonzero number turns advanced mode on, e.g. "1" or "2". A missing key or "0" reads as
    // off.
    return ini.GetLongValue(kOptionsSection, kAdvancedKey, 0) != 0;
}
