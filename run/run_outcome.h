#pragma once
#include <string>

#include "device/device_file_entry.h"
#include "device/serial_port.h"
#include "run/db_version.h"
#include "run/download_result.h"

// How a run ended. A front end acts on this (exit code, last line, what to offer next) and never on
// the captions or message texts the run showed.
enum class RunResult {
    Done,  // the run did its job: updated, identified, queried, POI cleared, set, uploaded, formatted
    PortOpenFailed,  // openError says why
    LinkRefused,  // the unit did not link
    IdentifyFailed,  // failedStep names the query that got no answer
    DownloadFailed,  // download holds the result code and failure
    BadDatabase,  // the database file is no speed-camera database
    DatabaseUnreadable,  // the database could not be opened or read (localFile, localError say which, why)
    WorkFileFailed,  // a work file of the run could not be made or written (localFile, localError)
    DeleteFailed,  // the unit refused to delete `piece`
    TransferFailed,  // the unit did not take `piece`
    PoiClearFailed,  // the unit did not confirm the POI clear
    ParamsQueryIncomplete,  // some of the unit's readings got no answer; the others were shown
    ParamsReadFailed,  // the unit did not report the parameters a change starts from; nothing written
    ParamsNotKept,  // a change names settings the unit's firmware does not have; nothing written
    ParamsWriteFailed,  // the unit did not confirm the parameter write
    NoVoiceFolder,  // no voice folder was chosen; nothing sent
    NoVoiceFiles,  // the voice folder holds no "*.bin" file; nothing sent
    VoiceFilesRefused,  // voice file names or sizes the unit cannot take (`piece` the first); nothing sent
    VoiceFileFailed,  // the unit did not take the voice file `piece`; the files before it stay sent
    VoiceFileUnreadable,  // the voice file `piece` could not be read here; the files before it stay sent
    FormatFailed,  // the unit did not confirm the flash format
    Cancelled,  // the user ended the run
};

// A request that changes the unit which went out without its answer (the run was cancelled while
// waiting, or the answer came after the wait): the change may have happened.
enum class UnconfirmedChange { None, Delete, PoiClear, FlashFormat, ParameterWrite };

// The identification step that failed.
enum class IdentifyStep { None, DbVersion, Region, DeviceId };

// What identification learnt about the unit, as far as it got; its texts as the pages show them.
struct UnitIdentity {
    std::string firmwareVersion;
    std::string deviceId;
    DeviceFileEntry ff00;
    DeviceFileEntry ff01;
    DeviceFileEntry ff02;
    DbVersion dbVersion;
    // The unit holds a database (all three files listed and a version that is one); known after
    // an update run's identification.
    bool holdsDatabase = false;
    std::string dbVersionText;  // as the page shows it
    std::string regionName;
    // The version of the database an update installs (the update server's or the given file's),
    // once it is known.
    bool offeredKnown = false;
    DbVersion offeredDbVersion;
};

struct RunOutcome {
    RunResult result = RunResult::Done;
    SerialError openError = SerialError::None;
    IdentifyStep failedStep = IdentifyStep::None;
    DownloadResult download;
    std::string piece;  // "FF00.bin", "FF01.bin" (or Index.bin's id), "FF02.bin"; or a voice file's name
    // Something in the unit was deleted, or a delete went out unanswered: unless the run is Done,
    // its database is (or may be) incomplete and the update must be run again.
    bool unitDatabaseChanged = false;
    // The request of this kind reached the unit and was not confirmed; for a delete, `piece`
    // names the file.
    UnconfirmedChange unconfirmed = UnconfirmedChange::None;
    // A file on this computer that failed (the database given, a work file), and the system's
    // reason; empty otherwise.
    std::string localFile;
    std::string localError;
    // The port found the unit gone (unplugged) during the run.
    bool unitUnplugged = false;
    // Done without writing anything: the update was asked to leave a current unit alone, and the
    // unit already held the offered database or a newer one.
    bool leftCurrent = false;
    UnitIdentity unit;
    // The text of the last message box the run showed, empty when it showed none.
    std::string message;

    bool Succeeded() const { return result == RunResult::Done; }
};
