#pragma once
#include <QString>

class QWidget;

// Pictures of the window at chosen moments, for documentation, taken by the screenshot tool
// (tools/screenshots/window_shots.h), never by the program: when $VEK_SCREENSHOT_DIR names a
// folder, idle.png once the window is shown, transfer.png halfway through sending the largest
// piece, and success.png while the success box is up; in advanced mode then the maintenance pages,
// voice.png and params.png (the latter once the page has read the unit). Without the variable
// nothing is saved.
namespace screenshots {

constexpr const char* kIdle = "idle.png";
constexpr const char* kTransfer = "transfer.png";
constexpr const char* kSuccess = "success.png";
constexpr const char* kVoicePage = "voice.png";
constexpr const char* kParamsPage = "params.png";

bool Enabled();
// Renders the window into DIR/name.
void Save(QWidget* window, const char* name);
// Once `box` has been on screen for a moment: the window with the box drawn over its middle.
void SaveWhenShown(QWidget* window, QWidget* box, const char* name);

}  // namespace screenshots
