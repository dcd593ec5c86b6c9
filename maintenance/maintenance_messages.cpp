/*
 * Builds the maintenance runs' message texts from catalogue entries, filling file names, counts
 * and reasons into printf-style formats, and computes the two progress percentages.
 * ParamsFieldLines gathers every reading into a map keyed by control id, then walks the fixed
 * field list, so the lines keep the page's order and any item without an answer comes out empty.
 */
#include "maintenance/maintenance_messages.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "device/serial_comm.h"
#include "maintenance/param_texts.h"
#include "text/catalogue.h"

namespace fs = std::filesystem;

namespace {

std::string WithText(const char* format, const std::string& text)
{
    // Sized as format plus text plus terminator; with a single %s, the conversion characters are
    // replaced, so the filled text fits.
    std::vector<char> buffer(std::char_traits<char>::length(format) + text.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), format, text.c_str());
    return buffer.data();
}

std::string WithTexts(const char* format, const std::string& first, const std::string& second)
{
    std::vector<char> buffer(std::char_traits<char>::length(format) + first.size() + second.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), format, first.c_str(), second.c_str());
    return buffer.data();
}

std::string Utf8Path(const fs::path& path)
{
    // u8string yields char8_t; its bytes are copied unchanged into a std::string that holds UTF-8.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Why this computer could not send the file, in the page's words.
std::string LocalFaultText(const TransferFault& fault)
{
    switch (fault.failure) {
    case TransferFailure::NotRegularFile:
        return Text(TextId::VoiceFileNotRegular);
    case TransferFailure::FileTooLarge:
        return Text(TextId::VoiceFileTooLarge);
    case TransferFailure::FileShrank:
        return Text(TextId::VoiceFileShrank);
    case TransferFailure::NoFileId:
        return Text(TextId::VoiceNameNoId);
    default:
        // Any other failure shows the system's own text.
        return fault.systemText;
    }
}

}  // namespace

std::string ParamsWrittenText()
{
    return Text(TextId::ParamsSet);
}

std::string ParamsWriteFailedText(bool unconfirmed)
{
    return unconfirmed ? std::string(Text(TextId::ParamsSetFailed)) + "\n" + Text(TextId::ParamsMayHaveBeenWritten)
                       : Text(TextId::ParamsSetFailed);
}

std::string FormatDoneText()
{
    return Text(TextId::FormatDone);
}

std::string FormatFailedText(bool unconfirmed)
{
    return unconfirmed ? std::string(Text(TextId::FormatFailed)) + "\n" + Text(TextId::FormatMayHaveHappened)
                       : Text(TextId::FormatFailed);
}

std::string VoiceSendingText(const VoiceFileStep& file)
{
    return WithText(Text(TextId::VoiceSending), file.name);
}

std::string VoiceSentText(const VoiceFileStep& file)
{
    return WithText(Text(TextId::VoiceSent), file.name);
}

std::string VoiceCountText(int sent, int total)
{
    char count[32];
    // snprintf bounds the count text to the 32-byte buffer.
    std::snprintf(count, sizeof count, Text(TextId::VoiceCount), sent, total);
    return count;
}

int FileProgressPercent(std::int64_t done, std::int64_t total)
{
    // A zero or negative total gives 0 instead of dividing by zero.
    if (total <= 0) {
        return 0;
    }
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    // Truncated, then held to 0-100: 512 of 1024 bytes gives 50, and done beyond total still gives
    // 100.
    return std::clamp(static_cast<int>(percent), 0, 100);
}

int VoiceFilesPercent(int sent, int total)
{
    // Integer division truncates: 2 of 3 files gives 66.
    return total > 0 ? sent * 100 / total : 0;
}

std::string VoiceFileFailedText(const VoiceFileStep& file, const TransferFault& fault)
{
    // A local fault names the file and why this computer could not read it; otherwise only the
    // file is named.
    if (fault.LocalFile()) {
        return WithTexts(Text(TextId::VoiceFileUnreadable), Utf8Path(file.path), LocalFaultText(fault));
    }
    return WithText(Text(TextId::VoiceFailed), Utf8Path(file.path));
}

std::string ListingNotWrittenText(const fs::path& listing, const std::string& reason)
{
    return WithTexts(Text(TextId::ListingNotWritten), Utf8Path(listing), reason);
}

std::string DeviceIdLabel()
{
    return ParamsFieldLabel(ParamsCtl::DeviceId);
}

std::vector<std::pair<std::string, std::string>> ParamsFieldLines(const DeviceReadings& readings, bool legacyFirmware)
{
    std::map<ParamsCtl, std::string> texts;
    if (readings.secondFirmware) {
        texts[ParamsCtl::SecondFirmware] = *readings.secondFirmware;
    }
    if (readings.mainFirmware) {
        texts[ParamsCtl::MainFirmware] = *readings.mainFirmware;
    }
    if (readings.deviceId) {
        texts[ParamsCtl::DeviceId] = readings.deviceId->text;
    }
    if (readings.params) {
        // The parameter record's texts, including the POI count, go in by control id.
        for (const auto& [id, text] : ParamsFieldTexts(*readings.params, readings.poiCount, legacyFirmware)) {
            texts[id] = text;
        }
    }
    if (readings.dbVersion) {
        texts[ParamsCtl::DbVersion] = UnitDbVersionText(*readings.dbVersion);
    }
    std::vector<std::pair<std::string, std::string>> lines;
    for (const ParamsField& field : kParamsFields) {
        // operator[] inserts an empty text for any field that got no answer.
        lines.emplace_back(Text(field.label), texts[field.id]);
    }
    return lines;
}
