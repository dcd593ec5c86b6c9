#pragma once

class CVekUtilitySheet;

// Watches the window from outside, as a user would see it, and saves the documentation pictures
// (tools/screenshots/screenshots.h): idle.png once the window has been shown and painted (and, in
// advanced mode, the maintenance pages), transfer.png once the status line says FF02.bin is being
// sent and its bar is halfway, success.png while the success box is up. The program itself takes
// no pictures and knows nothing of this.
void AttachScreenshots(CVekUtilitySheet& sheet);
