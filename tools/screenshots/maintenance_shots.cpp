/*
 * Drives a short chain of timer callbacks that switch the sheet's tabs and save pictures, each
 * step queued on the event loop. WhenIdle polls the sheet's Busy state, so the parameter picture
 * is taken only after that page has finished its work with the unit.
 */
#include "tools/screenshots/maintenance_shots.h"

#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <functional>

#include "app/device_config_dlg.h"
#include "tools/screenshots/screenshots.h"
#include "app/upload_db_dlg.h"
#include "app/vek_utility_sheet.h"
#include "app/wav_upload_dlg.h"

namespace {

// Long enough for a page to be laid out and painted.
constexpr int kSettleMs = 300;
constexpr int kIdleLookMs = 100;

// Polls every 100 ms through fresh timers rather than a loop, so the event loop keeps running the
// page's work. Once the sheet is idle, it waits 300 ms more and runs then with the sheet as
// context, which drops the call if the sheet is destroyed.
void WhenIdle(QPointer<CVekUtilitySheet> sheet, std::function<void()> then)
{
    QTimer::singleShot(kIdleLookMs, [sheet, then] {
        if (sheet.isNull()) {
            return;
        }
        if (sheet->Busy()) {
            WhenIdle(sheet, then);
            return;
        }
        QTimer::singleShot(kSettleMs, sheet, then);
    });
}

}  // namespace

void TakeMaintenancePageShots(CVekUtilitySheet* sheet)
{
    // Without both pages there is nothing to show, and no shots are taken.
    if (sheet->ParamsPage() == nullptr || sheet->VoicePage() == nullptr) {
        return;
    }
    QPointer<CVekUtilitySheet> guarded(sheet);
    sheet->Tabs().setCurrentWidget(sheet->VoicePage());
    // With the sheet as timer context, the lambda runs only while the sheet exists, so guarded can
    // be dereferenced.
    QTimer::singleShot(kSettleMs, sheet, [guarded] {
        screenshots::Save(guarded, screenshots::kVoicePage);
        // Shown, the page reads the unit.
        guarded->Tabs().setCurrentWidget(guarded->ParamsPage());
        WhenIdle(guarded, [guarded] {
            screenshots::Save(guarded, screenshots::kParamsPage);
            // Returns to the update page.
            guarded->Tabs().setCurrentWidget(&guarded->UploadPage());
        });
    });
}
