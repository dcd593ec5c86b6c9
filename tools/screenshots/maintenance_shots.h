#pragma once

class CVekUtilitySheet;

// For the documentation pictures (tools/screenshots/screenshots.h): shows the voice file page and saves it, then
// the device parameter page, which reads the unit, and saves it once the window is idle again;
// then the update page is brought back. Does not wait: each step runs from the event loop.
void TakeMaintenancePageShots(CVekUtilitySheet* sheet);
