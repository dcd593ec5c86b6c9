/*
 * Turns a run's outcome into a one-line English description. Each result picks a fixed phrase, or
 * builds one from the outcome's serial error, failed identify step, download failure or piece
 * name. Every result but Done gets a warning appended when the unit's database was changed.
 */
#include "update/run_outcome.h"

namespace {

// Names the identify query that went unanswered. None, and any value without a case, fall through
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

// Example: IdentifyFailed with failedStep Region gives "the unit did not answer the database
// region query". If unitDatabaseChanged is also set, "; the unit's database is incomplete: run the
// update again" follows.
std::string DescribeOutcome(const RunOutcome& outcome)
{
    std::string line;
    switch (outcome.result) {
    // Done returns at once, so it never carries the incomplete-database warning, even when
    // unitDatabaseChanged is set.
    case RunResult::Done:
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
        line = "the database file or a piece of it could not be read or written";
        break;
    case RunResult::DeleteFailed:
        // outcome.piece is pasted in as it stands. An empty piece leaves the sentence ending in
        // "its ".
        line = "the unit did not delete its " + outcome.piece;
        break;
    case RunResult::TransferFailed:
        line = "the unit did not take " + outcome.piece;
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
    case RunResult::VoiceFileFailed:
        line = "the unit did not take " + outcome.piece + "; format the unit and upload the voice files again";
        break;
    case RunResult::FormatFailed:
        line = "the unit did not confirm the flash format";
        break;
    case RunResult::Cancelled:
        line = "cancelled";
        break;
    }
    // This applies to Cancelled too: "cancelled; the unit's database is incomplete: run the update
    // again".
    if (outcome.unitDatabaseChanged) {
        line += "; the unit's database is incomplete: run the update again";
    }
    return line;
}
