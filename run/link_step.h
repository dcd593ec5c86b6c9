#pragma once
#include <atomic>
#include <optional>
#include <string>

#include "run/run_observer.h"
#include "run/firmware_options.h"
#include "run/run_outcome.h"

class CSerialComm;

// What a run works with: the link it alone opens and closes, the observer it reports to, and the
// flag that cancels it.
struct RunContext {
    CSerialComm& link;
    RunObserver& observer;
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
};

// Opens the port and links with the unit: the connection loop every run that talks to the unit
// starts with, whichever page it belongs to. From here on a read error of a file the link sends is
// reported to the observer. Done when the unit reported a link. Otherwise the link is closed again,
// the failed step reported (OpeningPort or Linking) and the outcome says why.
RunOutcome OpenLink(RunContext& ctx, const std::string& port);

// The main firmware's version (command 108 item 1) and the options it implies; the legacy format
// is set on the link accordingly. Nothing when the unit did not answer: the link then assumes newer
// firmware and the options keep their defaults.
std::optional<std::string> ReadMainFirmware(CSerialComm& link, FirmwareOptions* options);
