#pragma once
#include <atomic>

// Flags the main window's pages share. A run sets them on its worker thread while the window's
// thread reads them, so each is atomic.
struct SheetState {
    // A device operation holds the control lock.
    std::atomic<bool> busy{false};
    // A unit reported a nonzero link state in the current run.
    std::atomic<bool> connected{false};
    // The unit's main firmware is "1.0.0.3", whose parameters have the older layout.
    std::atomic<bool> legacyFirmware{false};
    // Transfer progress belongs to the update page (else to the voice page).
    std::atomic<bool> dbUploadActive{false};
    // The update page starts an update run when it is shown next.
    std::atomic<bool> startOnShow{false};
};
