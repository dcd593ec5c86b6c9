#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/sheet_state.h"

// What the window's model asks of a desktop program's window. Called on the window's thread.
class SheetView {
public:
    virtual ~SheetView() = default;

    // A run of the window is alive (the pages share one worker).
    virtual bool RunActive() const = 0;

    // The control lock reaches the pages: the update page's own lock (its controls and the busy
    // flag; it locks the rest of the window through OnSheetLock), the maintenance pages' action
    // buttons, the close box with the power rule.
    virtual void LockUpdatePage(bool enable) = 0;
    virtual void EnableMaintenancePages(bool enable) = 0;
    virtual void EnableCloseBox(bool enable) = 0;

    // Brings the update page to the front, and stops looking for the run's end.
    virtual void ShowUpdatePage() = 0;
    // Calls SheetModel::OnIdleLook a moment later (a timer), to look whether the run has ended.
    virtual void LookAgainLater() = 0;

    // Shows a transfer's progress on the page.
    virtual void ShowTransferProgress(SheetPage page, std::int64_t done, std::int64_t total) = 0;

    // The port-number command on the update page. The path of the command's 8-bit text as a file
    // name, nothing when the bytes name no file in this system's encoding.
    virtual std::optional<std::filesystem::path> CommandFile(const std::string& bytes) = 0;
    // Scans the ports afresh and lists them in the combo.
    virtual void RefreshPorts() = 0;
    // Selects the listed port whose name ends in n; false when none has.
    virtual bool SelectPortNumber(int n) = 0;
    virtual std::vector<std::string> ListedPorts() = 0;
    // Makes the file the database of the next update and presses the Update button.
    virtual void StartUpdateWith(const std::filesystem::path& dbFile) = 0;
};
