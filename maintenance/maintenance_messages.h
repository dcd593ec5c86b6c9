#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "maintenance/maintenance_observer.h"

struct TransferFault;

// The texts the maintenance runs' facts become, for the pages' presenters and the command line
// alike.

// After a parameter write: "參數設定完成", or "參數設定失敗" (with the note that the unit may have
// taken it when the write went unanswered).
std::string ParamsWrittenText();
std::string ParamsWriteFailedText(bool unconfirmed);
// After a format: "格式化完成", or its failure (with the note that the unit may have been erased).
std::string FormatDoneText();
std::string FormatFailedText(bool unconfirmed);

// The voice page's status line while a file goes and once it went, and its count "%d / %d".
std::string VoiceSendingText(const VoiceFileStep& file);
std::string VoiceSentText(const VoiceFileStep& file);
std::string VoiceCountText(int sent, int total);
// The file bar's position: the integer part of done / total × 100, 0 for an empty file.
int FileProgressPercent(std::int64_t done, std::int64_t total);
// The files bar: files sent in percent of the files listed.
int VoiceFilesPercent(int sent, int total);
// Why the upload ended with this file: this computer could not read it (the page's words for the
// reason, or the system's), or the unit did not take it.
std::string VoiceFileFailedText(const VoiceFileStep& file, const TransferFault& fault);
// The listing "DBInfo.txt" could not be written; the system's reason.
std::string ListingNotWrittenText(const std::filesystem::path& listing, const std::string& reason);

// The label of the identification code's field on the parameter page.
std::string DeviceIdLabel();

// The parameter page's fifteen fields as the query left them, in the page's order: label and text
// (empty for an item that got no answer).
std::vector<std::pair<std::string, std::string>> ParamsFieldLines(const DeviceReadings& readings, bool legacyFirmware);
