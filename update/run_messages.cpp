/*
 * Turns a failed step of a run into the list of message boxes to show, each with its caption kind;
 * nothing is shown here. FailureMessages chooses by the step and by the failure's flags. A
 * cancelled step mostly yields no message. Download failures go through DownloadMessages, which
 * gives the same messages in the same order as the online step shows directly. The success and
 * POI-cleared messages are single fixed entries.
 */
#include "update/run_messages.h"

#include <cstdio>

#include "device/device_file_entry.h"
#include "update/formatted_text.h"
#include "text/catalogue.h"
#include "update/online_download.h"

namespace {

// Fills the catalogue's HTTP error format with the code, cut at 127 bytes.
std::string HttpErrorText(int code)
{
    char text[128];
    std::snprintf(text, sizeof text, Text(TextId::HttpError), code);
    return text;
}

// Adds the "may have happened" text on its own line only for an unanswered command. An unanswered
// POI clear, for example, gives the failure text, a newline, then the may-have text.
std::string WithMaybe(TextId failed, TextId mayHaveHappened, bool unconfirmed)
{
    std::string text = Text(failed);
    if (unconfirmed) {
        text += std::string("\n") + Text(mayHaveHappened);
    }
    return text;
}

// A cancelled download adds nothing. A bad host adds two messages. Any other failure adds its
// error text when it has one, then always the HTTP code line.
void DownloadMessages(const DownloadResult& result, std::vector<RunMessage>& messages)
{
    switch (result.failure) {
    case DownloadFailure::Cancelled:
        break;
    case DownloadFailure::Rejected:
        messages.push_back({Text(TextId::BadDatabase), MessageCaption::Application});
        break;
    case DownloadFailure::BadHost:
        messages.push_back({DescribeDownloadFailure(result), MessageCaption::Application});
        messages.push_back({HttpErrorText(result.code), MessageCaption::Vek});
        break;
    default:
        if (!result.errorText.empty()) {
            messages.push_back({result.errorText, MessageCaption::Application});
        }
        messages.push_back({HttpErrorText(result.code), MessageCaption::Vek});
        break;
    }
}

}  // namespace

std::vector<RunMessage> FailureMessages(const StepFailure& failure)
{
    std::vector<RunMessage> messages;
    switch (failure.step) {
    case RunStep::CheckingGivenDatabase:
        // notAFile picks between the not-a-file text and the cannot-open text; both are filled
        // with the file and the reason.
        messages.push_back(
            {FormattedText(failure.notAFile ? Text(TextId::DatabaseNotAFile) : Text(TextId::DatabaseCannotOpen),
                           failure.file, failure.reason),
             MessageCaption::Application});
        break;
    case RunStep::MakingWorkFolder:
        messages.push_back(
            {FormattedText(Text(TextId::WorkFileFailed), failure.file, failure.reason), MessageCaption::Application});
        break;
    case RunStep::OpeningPort:
    case RunStep::Linking:
        // Opening and linking share one case: the step picks the text, and both use the Error
        // caption.
        if (!failure.cancelled) {
            messages.push_back(
                {failure.step == RunStep::OpeningPort ? Text(TextId::CannotOpenPort) : Text(TextId::CannotLink),
                 MessageCaption::Error});
        }
        break;
    case RunStep::ReadingDbVersion:
    case RunStep::ReadingRegion:
        // A failed region read reports the same text as a failed version read.
        if (!failure.cancelled) {
            messages.push_back({Text(TextId::DbVersionFailed), MessageCaption::Application});
        }
        break;
    case RunStep::ReadingDeviceId:
        if (!failure.cancelled) {
            messages.push_back({Text(TextId::DeviceIdFailed), MessageCaption::Application});
        }
        break;
    case RunStep::Downloading:
        DownloadMessages(failure.download, messages);
        break;
    case RunStep::ReadingOfferedDbVersion:
        // With notADatabase set, an empty file name means the server sent no database, and a named
        // file gives the bad-database text. Without the flag, a named file could not be opened.
        // Otherwise the failure came from the download.
        if (failure.notADatabase) {
            messages.push_back({failure.file.empty() ? FormattedText(Text(TextId::ServerSentNoDatabase), {}, {})
                                                     : std::string(Text(TextId::BadDatabase)),
                                MessageCaption::Application});
        } else if (!failure.file.empty()) {
            messages.push_back({FormattedText(Text(TextId::DatabaseCannotOpen), failure.file, failure.reason),
                                MessageCaption::Application});
        } else {
            DownloadMessages(failure.download, messages);
        }
        break;
    case RunStep::CuttingDatabase:
        // notADatabase is checked before workFile, so a failure flagged as both reports the bad
        // database.
        if (failure.notADatabase) {
            messages.push_back({Text(TextId::BadDatabase), MessageCaption::Application});
        } else if (failure.workFile) {
            messages.push_back({FormattedText(Text(TextId::WorkFileFailed), failure.file, failure.reason),
                                MessageCaption::Application});
        } else {
            messages.push_back({FormattedText(Text(TextId::DatabaseCannotOpen), failure.file, failure.reason),
                                MessageCaption::Application});
        }
        break;
    case RunStep::DeletingFile:
        if (!failure.cancelled) {
            messages.push_back({WithMaybe(TextId::DeleteFailed, TextId::DeleteMayHaveHappened, failure.unconfirmed),
                                MessageCaption::Application});
        }
        break;
    case RunStep::SendingFile:
        // The record piece fails without a message: the replug step says what to do.
        if (!failure.cancelled && failure.piece != kRecordFileId) {
            messages.push_back({Text(TextId::UploadFailed), MessageCaption::Application});
        }
        break;
    case RunStep::ClearingPoi:
        if (!failure.cancelled) {
            messages.push_back({WithMaybe(TextId::PoiClearFailed, TextId::PoiClearMayHaveHappened, failure.unconfirmed),
                                MessageCaption::Vek});
        }
        break;
    // A step not listed gives an empty list.
    default:
        break;
    }
    return messages;
}

RunMessage UpdateSucceededMessage()
{
    return {Text(TextId::UpdateSucceeded), MessageCaption::Application};
}

RunMessage PoiClearedMessage()
{
    return {Text(TextId::PoiCleared), MessageCaption::Vek};
}
