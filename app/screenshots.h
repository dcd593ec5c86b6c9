#pragma once
#include <QString>

class QWidget;

// Pictures of the window at chosen moments, for documentation: when $VEK_SCREENSHOT_DIR names a
// folder, the window saves idle.png once it is shown, transfer.png halfway through sending the
// largest piece, and success.png while the success box is up; in advanced mode it then shows its
// maintenance pages and saves voice.png and params.png (the latter once the page has read the
// unit). Without the variable nothing is saved.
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
