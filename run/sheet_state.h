#pragma once
#include <atomic>

// The pages of the main window, in the order of their tabs; the parameter and voice pages only in
// advanced mode.
enum class SheetPage { None, Update, Params, Voice, About };

// The part of the window's state that runs see (shell/sheet_model.h owns it and holds the rules).
// A run sets these on its worker thread while the window's thread reads them, so each is atomic.
struct SheetState {
    // A device operation holds the control lock.
    std::atomic<bool> busy{false};
    // A unit reported a nonzero link state in the current run.
    std::atomic<bool> connected{false};
    // The unit's main firmware is "1.0.0.3", whose parameters have the older layout.
    std::atomic<bool> legacyFirmware{false};
    // The update page starts an update run when it is shown next.
    std::atomic<bool> startOnShow{false};
    // The page whose run is alive, set by the run as it begins on its worker thread: the window
    // shows that run's transfer progress on it. None before the first run.
    std::atomic<SheetPage> runPage{SheetPage::None};
};
