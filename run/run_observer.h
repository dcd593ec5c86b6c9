#pragma once
#include <cstdint>
#include <string>

#include "run/download_result.h"
#include "run/run_outcome.h"

struct UnitBack;

// The steps of the runs, in the system's terms.
enum class RunStep {
    CheckingGivenDatabase,  // a database the user gave: is it a file that can be read
    MakingWorkFolder,  // the run's own folder for its work files
    OpeningPort,
    Linking,  // reported at every pass of the connection loop (command 113)
    ReadingFirmware,  // command 108 item 1
    ListingFiles,  // command 995 from index 1
    ReadingDbVersion,  // command 108 item 4
    ReadingRegion,  // command 108 item 7, when the firmware asks for it
    ReadingDeviceId,  // command 108 item 2
    ReadingOfferedDbVersion,  // the version of the database an update would install (server or file)
    Downloading,  // the database from the update server
    UsingGivenDatabase,  // the database the user gave takes the download's place
    CuttingDatabase,  // FF00/FF01/FF02.bin and Index.bin made in the run's folder
    DeletingFile,  // command 996 for `piece`
    SendingFile,  // `piece` sent to the unit
    WaitingForUnplug,  // the replug step: the unit's port is to go
    WaitingForPlugIn,  // the replug step: the unit is to come back
    ClearingPoi,  // command 109
    ReadingSecondFirmware,  // command 108 item 0
    ReadingParams,  // command 108 item 3: the parameter record and the POI count
    WritingParams,  // command 104
    SendingVoiceFile,  // a voice file, `piece` its place in the folder's list from 0
    FormattingFlash,  // command 997
};

// Why a step did not do its job, with what the front end needs to tell the user.
struct StepFailure {
    RunStep step = RunStep::OpeningPort;
    bool cancelled = false;  // the user ended the run during the step
    // The request reached the unit without its answer: the change may have happened.
    bool unconfirmed = false;
    std::uint32_t piece = 0;  // the unit file id of a delete or a send
    // A file on this computer and the system's reason (given database, work file, unreadable piece).
    std::string file;
    std::string reason;
    // What was wrong with the database: not a database at all, or not a regular file (given).
    bool notADatabase = false;
    bool notAFile = false;
    bool workFile = false;  // a work file of the run's could not be written
    DownloadResult download;  // Downloading; ReadingOfferedDbVersion when the server was asked
};

// What a run learnt about the unit; the identity holds it.
enum class UnitFact {
    Firmware,  // firmwareVersion (and whether its parameters have the older layout)
    Files,  // ff00, ff01, ff02
    DbVersion,  // dbVersion, dbVersionText and regionName
    DeviceId,
    // offeredDbVersion: the version of the database an update installs (the server's or the given
    // file's)
    OfferedDbVersion,
    SecondFirmware,  // the second firmware's version (the parameter page's query)
    Params,  // the parameter record and the POI count
};

// Where a transfer stands: the file being sent, its bytes done of total.
struct TransferState {
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// The questions a run, or the front end before one, asks the user.
enum class Question {
    ClearPoi,  // "程式將刪除裝置內POI資料,請問是否刪除?"
    FormatFlash,  // before a format wipes the unit
};

// What a run tells the front end about itself. A run reports facts only: it holds no control,
// caption or message text, and the observer decides what the user sees. Every call comes from the
// run's thread, in the order things happen; a call returns once the front end has shown it.
class RunObserver {
public:
    virtual ~RunObserver() = default;

    virtual void StepStarted(RunStep step, std::uint32_t piece) = 0;
    virtual void StepEnded(RunStep step, std::uint32_t piece) = 0;
    virtual void StepFailed(const StepFailure& failure) = 0;
    virtual void Learnt(UnitFact fact, const UnitIdentity& unit, bool legacyFirmware) = 0;
    // The unit came back after a replug; the next pass opens back.port.
    virtual void UnitCameBack(const UnitBack& back) = 0;
    // A file the link sends could not be read here; the system's words.
    virtual void LocalFileUnreadable(const std::string& systemText) = 0;
    virtual void TransferProgress(const TransferState& state) = 0;
    virtual bool Ask(Question question) = 0;
    // The user ended a wait the run is in (the replug dialog's Esc, the end of the terminal's input).
    virtual bool UserEndedWait() = 0;
    // The last call of a run.
    virtual void RunEnded(const RunOutcome& outcome) = 0;
};
