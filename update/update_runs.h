#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "update/replug_sequence.h"
#include "update/run_context.h"
#include "update/run_outcome.h"
#include "update/settings.h"

// The runs of the update page, each on the calling thread from opening the port to closing it,
// each ending with its outcome. They show themselves through ctx.view exactly as the page's runs
// do; a front end that wants no window (the command line) gives them a view of its own.

struct UpdateRequest {
    std::string port;
    // A database the user gave for this run: uploaded as it is, nothing is downloaded.
    std::optional<std::filesystem::path> givenDbFile;
    UpdateServerSettings server;
    // After a failed transfer, guide the user through replugging and run again.
    bool replug = true;
    PortListFn listPorts;  // how the replug step watches the unit; empty: port discovery
    ReplugTiming replugTiming;
    // Told where the unit came back after a replug, before the new run opens that port (a unit
    // may come back under another name); the desktop programs show it selected.
    std::function<void(const UnitBack&)> onUnitBack;
};

// What the Update button shows when a run starts (and again when a replug starts a new one): the
// identification fields and status lines cleared, the caption "更新中", the page locked.
void ShowUpdateStarting(RunContext& ctx);

// Links, identifies, downloads (or takes the given file), uploads; after a failed transfer the
// replug step and a new run, until the unit is updated or the user gives up. A given database
// that is no regular file, or cannot be opened, is refused before the port is opened. Each pass
// keeps its work files (the download, the pieces, Index.bin) in a folder of its own inside the
// program folder (update/run_folder.h), gone before the pass ends.
RunOutcome RunUpdate(RunContext& ctx, const UpdateRequest& request);

// The identification of an update run, ending before the download.
RunOutcome RunIdentify(RunContext& ctx, const std::string& port);

// Firmware and database version only.
RunOutcome RunQuery(RunContext& ctx, const std::string& port);

// Deletes the user's own POI points in the unit (the question is asked before, by the front end).
RunOutcome RunPoiClear(RunContext& ctx, const std::string& port);

// The question before a POI clear: "程式將刪除裝置內POI資料,請問是否刪除?".
bool AskPoiClear(UpdateView& view);
