/*
 * Turns a run's outcome into one English line. A base phrase is chosen by the result kind, then ":
 * the unit was unplugged" is added when that flag is set, then a clause for any change that was
 * sent but never confirmed. DescribeOutcome adds advice to that line when the unit's database was
 * touched and the run did not finish. StepName supplies the wording for the identify step.
 */
#include "update/outcome_line.h"

#include "update/online_download.h"

namespace {

// Gives the noun phrase for the IdentifyFailed line. None, or any value not listed, falls through
// to the generic "identification".
const char* StepName(IdentifyStep step)
{
    switch (step) {
    case IdentifyStep::DbVersion:
        return "the database version query";
    case IdentifyStep::Region:
        return "the database region query";
    case IdentifyStep::DeviceId:
        return "the device id query";
    case IdentifyStep::None:
        break;
    }
    return "identification";
}

}  // namespace

std::string DescribeWhatHappened(const RunOutcome& outcome)
{
    std::string line;
    switch (outcome.result) {
    case RunResult::Done:
        // Done returns at once, so a finished run never gets the unplugged or unconfirmed clauses
        // added below.
        return "done";
    case RunResult::PortOpenFailed:
        line = std::string("the port could not be opened: ") + DescribeSerialError(outcome.openError);
        break;
    case RunResult::LinkRefused:
        line = "the unit did not link; check the port and the unit";
        break;
    case RunResult::IdentifyFailed:
        line = std::string("the unit did not answer ") + StepName(outcome.failedStep);
        break;
    case RunResult::DownloadFailed:
        line = DescribeDownloadFailure(outcome.download);
        break;
    case RunResult::BadDatabase:
        line = "the database file is not a speed-camera database";
        break;
    case RunResult::DatabaseUnreadable:
        line = "the database file " + outcome.localFile + " cannot be used: " + outcome.localError +
            "; nothing in the unit was changed";
        break;
    case RunResult::WorkFileFailed:
        line = "cannot write the work file " + outcome.localFile + " on this computer: " + outcome.localError +
            "; check the free space and the permissions of the program folder (--work-dir)";
        break;
    case RunResult::DeleteFailed:
        line = "the unit did not delete its " + outcome.piece;
        break;
    case RunResult::TransferFailed:
        // An empty localFile means the unit refused the piece. A named file means reading the work
        // file on this computer failed, with localError as the reason.
        line = outcome.localFile.empty()
            ? "the unit did not take " + outcome.piece
            : "the work file " + outcome.localFile + " could not be read on this computer: " + outcome.localError;
        break;
    case RunResult::PoiClearFailed:
        line = "the unit did not confirm the POI clear";
        break;
    case RunResult::ParamsQueryIncomplete:
        line = "the unit did not answer every reading; the unanswered ones are left empty";
        break;
    case RunResult::ParamsReadFailed:
        line = "the unit did not report its parameters; nothing was written";
        break;
    case RunResult::ParamsNotKept:
        line = "the unit's firmware has no road alert, alarm or critical alert; nothing was written";
        break;
    case RunResult::ParamsWriteFailed:
        line = "the unit did not confirm the parameter write";
        break;
    case RunResult::NoVoiceFolder:
        line = "no voice folder was given";
        break;
    case RunResult::NoVoiceFiles:
        line = "the voice folder holds no .bin file";
        break;
    case RunResult::VoiceFilesRefused:
        line =
            "the unit cannot take every voice file under its name (" + outcome.piece + " the first); nothing was sent";
        break;
    case RunResult::VoiceFileFailed:
        line = "the unit did not take " + outcome.piece + "; format the unit and upload the voice files again";
        break;
    case RunResult::VoiceFileUnreadable:
        line = "the voice file " + outcome.piece + " could not be read on this computer; the files before it were sent";
        break;
    case RunResult::FormatFailed:
        line = "the unit did not confirm the flash format";
        break;
    case RunResult::Cancelled:
        line = "cancelled";
        break;
    }
    // Added after the base phrase. For example, LinkRefused with the flag set reads "the unit did
    // not link; check the port and the unit: the unit was unplugged".
    if (outcome.unitUnplugged) {
        line += ": the unit was unplugged";
    }
    // The unconfirmed clause always comes after the unplugged one. Delete names outcome.piece, the
    // same field the DeleteFailed phrase uses.
    switch (outcome.unconfirmed) {
    case UnconfirmedChange::None:
        break;
    case UnconfirmedChange::Delete:
        line += "; the delete of its " + outcome.piece + " went out unanswered: the unit may have deleted it";
        break;
    case UnconfirmedChange::PoiClear:
        line += "; the POI clear went out unanswered: the unit may have deleted its POI points";
        break;
    case UnconfirmedChange::FlashFormat:
        line +=
            "; the format went out unanswered: the unit may have been formatted, its database and voice "
            "files erased: run the update and upload the voice files again";
        break;
    case UnconfirmedChange::ParameterWrite:
        line +=
            "; the parameter write went out unanswered: the unit may have taken the settings: read them "
            "back (vekutil params) before writing again";
        break;
    }
    return line;
}

std::string DescribeOutcome(const RunOutcome& outcome)
{
    std::string line = DescribeWhatHappened(outcome);
    // Advice is given only when the database changed and the run did not end Done. The wording
    // says "may be" when the unconfirmed change is a delete, since that delete may not have taken
    // place, and "is" otherwise.
    if (outcome.unitDatabaseChanged && outcome.result != RunResult::Done) {
        line += outcome.unconfirmed == UnconfirmedChange::Delete
            ? "; the unit's database may be incomplete: run the update again"
            : "; the unit's database is incomplete: run the update again";
    }
    return line;
}
