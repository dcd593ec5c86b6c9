#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "run/link_step.h"
#include "run/replug_sequence.h"
#include "run/run_outcome.h"
#include "platform/settings.h"

// The runs of the update page, each on the calling thread from opening the port to closing it. Each
// reports its steps, what it learnt and its outcome to ctx.observer (the update page's presenter,
// or vekutil's terminal), the outcome last.

// The update page's runs.
enum class UpdateRunKind { Update, Identify, Query, PoiClear };

struct UpdateRequest {
    std::string port;
    // A database the user gave for this run: uploaded as it is, nothing is downloaded.
    std::optional<std::filesystem::path> givenDbFile;
    UpdateServerSettings server;
    // After a failed transfer, guide the user through replugging and run again.
    bool replug = true;
    // After identification, leave a unit that already holds the offered database (or a newer
    // one) as it is: nothing deleted, nothing sent. The offered version is asked of the update
    // server without the whole download (or read from the given file).
    bool skipCurrent = false;
    PortListFn listPorts;  // how the replug step watches the unit; empty: port discovery
    ReplugTiming replugTiming;
};

// Links, identifies, downloads (or takes the given file), uploads; after a failed transfer the
// replug step and a new run on the port the unit came back on (reported as UnitCameBack), until the
// unit is updated or the user gives up. A given database that is no regular file, or cannot be
// opened, is refused before the port is opened. Each pass keeps its work files (the download, the
// pieces, Index.bin) in a folder of its own inside the program folder (run/run_folder.h), gone
// before the pass ends.
RunOutcome RunUpdate(RunContext& ctx, const UpdateRequest& request);

// The identification of an update run, ending before the download.
RunOutcome RunIdentify(RunContext& ctx, const std::string& port);

// Firmware and database version only.
RunOutcome RunQuery(RunContext& ctx, const std::string& port);

// Deletes the user's own POI points in the unit (the question is asked before, by the front end).
RunOutcome RunPoiClear(RunContext& ctx, const std::string& port);
