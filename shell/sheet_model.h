#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "device/thread_owner.h"
#include "shell/sheet_view.h"
#include "shell/port_command.h"
#include "run/sheet_state.h"

// The main window's rules, without a toolkit; both desktop programs carry them out through their
// SheetView and keep none of their own.
//
// - The pages: the update page and About; in advanced mode the parameter and voice pages between.
// - Busy: a device run holds the control lock, or a run has started (before it locked anything).
//   While busy the window does not close and takes no port-number command.
// - The control lock: whichever page's run takes it, it locks the update page, the maintenance
//   pages' action buttons and the close box together, and frees them together.
// - Transfer progress goes to the page whose run is alive (SheetState::runPage), nowhere else.
// - The port-number command from another program starts the update at once, on the window's
//   thread, and the answer says whether it did: the sender learns that the update is under way,
//   not only that it will be tried.
// - Showing the update page after a parameter set waits for the run's end.
//
// Everything but the state's atomics is used on the window's thread, which the model checks.
class SheetModel {
public:
    SheetModel(SheetView& view, bool advanced);
    SheetModel(const SheetModel&) = delete;
    SheetModel& operator=(const SheetModel&) = delete;

    // What runs see of the window: they set and read these on their worker thread.
    SheetState& State() { return m_state; }
    const SheetState& State() const { return m_state; }

    bool Advanced() const { return m_advanced; }
    // The pages in the order of their tabs.
    std::vector<SheetPage> Pages() const;

    bool Busy() const;
    // The window is closing (or has closed): it takes nothing more.
    void SetClosing();
    bool Closing() const;
    // The user or the system asks to close the window: allowed unless it is closing or busy.
    bool MayClose() const;

    // The lock a maintenance page's run takes or frees: the update page's lock, which then comes
    // back here as OnSheetLock.
    void OnMaintenanceLock(bool enable);
    // The lock of the update page reaches the rest of the window.
    void OnSheetLock(bool enable);
    // The close box alone, as a run that ends without having locked gives it back.
    void EnableCloseBox(bool enable);

    // Called on the window's thread for each acknowledged frame.
    void OnTransferProgress(std::int64_t done, std::int64_t total);

    // The port-number command (shell/port_command.h), the message with its zero byte.
    PortCommandAnswer OnPortCommand(std::string_view message);

    // Brings the update page to the front once no run is going any more. Does not wait.
    void ShowUpdatePageWhenIdle();
    // The view's timer after LookAgainLater.
    void OnIdleLook();

private:
    ThreadOwner m_thread;
    SheetView& m_view;
    const bool m_advanced;
    SheetState m_state;
    bool m_closing = false;
};
