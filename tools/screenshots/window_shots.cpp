/*
 * Hooks the screenshot helpers onto a running window without the window's code taking part. An
 * application-wide event filter watches Show events to take the idle shot, which then starts the
 * maintenance-page shots, and the success-box shot, each at most once. A handler on the upload
 * page's progress bar takes the transfer shot once the status text names the FF02 piece and the
 * bar is at least half full. Nothing is attached unless the screenshot folder variable is set.
 */
#include "tools/screenshots/window_shots.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <memory>

#include "app/upload_db_dlg.h"
#include "app/vek_utility_sheet.h"
#include "text/catalogue.h"
#include "tools/screenshots/maintenance_shots.h"
#include "tools/screenshots/screenshots.h"

namespace {

// The idle picture is taken once the first page has been laid out and painted.
constexpr int kIdleShotDelayMs = 500;

// Sees the window's first showing and every message box the program opens.
class ShotWatcher : public QObject {
public:
    // Parented to the sheet, so the filter object is deleted along with it.
    explicit ShotWatcher(CVekUtilitySheet& sheet) : QObject(&sheet), m_sheet(&sheet) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) {
            return false;
        }
        // Show events arrive for every widget in the application. Only the sheet's first one
        // matters, and any message box whose text equals the catalogue's success message.
        if (watched == m_sheet && !m_idleTaken) {
            m_idleTaken = true;
            QPointer<CVekUtilitySheet> sheet(m_sheet);
            QTimer::singleShot(kIdleShotDelayMs, m_sheet, [sheet] {
                screenshots::Save(sheet, screenshots::kIdle);
                TakeMaintenancePageShots(sheet);
            });
        } else if (auto* box = qobject_cast<QMessageBox*>(watched); box != nullptr && !m_successTaken &&
                   box->text() == QString::fromUtf8(Text(TextId::UpdateSucceeded))) {
            m_successTaken = true;
            screenshots::SaveWhenShown(m_sheet, box, screenshots::kSuccess);
        }
        // Always false, so every event still reaches its widget.
        return false;
    }

private:
    QPointer<CVekUtilitySheet> m_sheet;
    bool m_idleTaken = false;
    bool m_successTaken = false;
};

}  // namespace

void AttachScreenshots(CVekUtilitySheet& sheet)
{
    if (!screenshots::Enabled()) {
        return;
    }
    // The watcher is created once here and owned by the sheet through its parent.
    qApp->installEventFilter(new ShotWatcher(sheet));

    // Halfway through FF02.bin, the largest piece: the bar moves while the status line names it.
    auto* status = qobject_cast<QLineEdit*>(sheet.UploadPage().Control(Ctl::Status));
    auto* bar = qobject_cast<QProgressBar*>(sheet.UploadPage().Control(Ctl::Progress));
    // Without these controls only the transfer shot is skipped; the filter is already installed.
    if (status == nullptr || bar == nullptr) {
        return;
    }
    // Shared by every copy of the lambda, so the picture is taken once even as the bar keeps
    // moving.
    auto taken = std::make_shared<bool>(false);
    QPointer<CVekUtilitySheet> guarded(&sheet);
    QObject::connect(bar, &QProgressBar::valueChanged, &sheet, [guarded, status, bar, taken](int value) {
        if (*taken || guarded.isNull() || status->text() != QString::fromUtf8(Text(TextId::SendingFF02)) ||
            2 * static_cast<long long>(value) < bar->maximum()) {
            return;
        }
        *taken = true;
        screenshots::Save(guarded, screenshots::kTransfer);
    });
}
