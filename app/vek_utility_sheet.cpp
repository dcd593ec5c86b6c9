#include "app/vek_utility_sheet.h"

#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdint>
#include <cstdio>

#include "app/about_dlg.h"
#include "app/device_config_dlg.h"
#include "app/gui_thread_call.h"
#include "app/maintenance_shots.h"
#include "app/port_command_channel.h"
#include "app/screenshots.h"
#include "app/system_power_hold.h"
#include "app/upload_db_dlg.h"
#include "app/wav_upload_dlg.h"
#include "device/serial_comm.h"
#include "text/catalogue.h"

namespace {
// The idle picture is taken once the first page has been laid out and painted.
constexpr int kIdleShotDelayMs = 500;
constexpr int kSheetMargin = 6;
// How often a deferred step (the switch to the update page, the close at the session's end) looks
// whether the window's run has ended.
constexpr int kIdleLookMs = 50;
}  // namespace

CVekUtilitySheet::CVekUtilitySheet(const Options& options, QWidget* parent)
    : QDialog(parent), m_pSerial(std::make_unique<CSerialComm>())
{
    if (options.powerHold == nullptr) {
        m_ownPowerHold = MakeSystemPowerHold();
    }
    m_powerRule =
        std::make_unique<DeviceWorkPowerRule>(options.powerHold != nullptr ? *options.powerHold : *m_ownPowerHold);
    setWindowTitle(options.title);
    // A title, a system menu and a close box; no help button, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    m_tabs = new QTabWidget(this);
    m_pageUpload = new CUploadDBDlg(this, *m_pSerial, m_state, options.advanced);
    m_pageAbout = new CAboutDlg;
    m_tabs->addTab(m_pageUpload, CUploadDBDlg::kCaption);
    if (options.advanced) {
        // Their runs use the port selected on the update page.
        const auto port = [this] { return m_pageUpload->Text(Ctl::Port); };
        RunWorker& worker = m_pageUpload->Page().Worker();
        m_pageDeviceConfig = new CDeviceConfigDlg(this, *m_pSerial, m_state, worker, port);
        m_pageWavUpload = new CWavUploadDlg(this, *m_pSerial, m_state, worker, port);
        m_tabs->addTab(m_pageDeviceConfig, CDeviceConfigDlg::kCaption);
        m_tabs->addTab(m_pageWavUpload, CWavUploadDlg::kCaption);
    }
    m_tabs->addTab(m_pageAbout, CAboutDlg::kCaption);

    // Progress goes to the window in one call per frame.
    m_pSerial->SetProgressCallback([this](std::int64_t done, std::int64_t total) { OnTransferProgress(done, total); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSheetMargin, kSheetMargin, kSheetMargin, kSheetMargin);
    layout->addWidget(m_tabs);
    FitToFirstPage();

    if (!options.commandServerName.isEmpty()) {
        m_commandServer =
            new PortCommandServer([this](const QByteArray& message) { return OnCopyData(message); }, this);
        if (!m_commandServer->Listen(options.commandServerName)) {
            std::fprintf(stderr, "VekUtility: another window already takes update commands (%s)\n",
                         options.commandServerName.toLocal8Bit().constData());
            delete m_commandServer;
            m_commandServer = nullptr;
        }
    }
}

CVekUtilitySheet::~CVekUtilitySheet()
{
    if (!m_bClosing) {
        m_bClosing = true;
        ShutdownPages();
    }
    delete m_commandServer;
    // The pages' runs use the serial link: the pages go first, the update page, whose worker the
    // others share, last of them.
    delete m_pageDeviceConfig;
    delete m_pageWavUpload;
    m_pageDeviceConfig = nullptr;
    m_pageWavUpload = nullptr;
    delete m_pageUpload;
    m_pageUpload = nullptr;
    m_pSerial->SetProgressCallback({});
    m_pSerial->Close();
    m_pSerial.reset();
}

void CVekUtilitySheet::FitToFirstPage()
{
    // The window is as large as its first page needs, and stays so: the strip where a property
    // sheet has its standard buttons is not there.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QString CVekUtilitySheet::CommandServerName() const
{
    return m_commandServer != nullptr ? m_commandServer->ServerName() : QString();
}

bool CVekUtilitySheet::Busy() const
{
    // A run counts from its start, before it has locked anything.
    return m_state.busy || m_pageUpload->Page().RunActive();
}

void CVekUtilitySheet::done(int result)
{
    // Closing the window (close box, Esc) ends up here; while a device operation runs it is
    // refused, and QDialog then ignores the close request.
    if (m_bClosing || Busy()) {
        return;
    }
    m_bClosing = true;
    delete m_commandServer;
    m_commandServer = nullptr;
    ShutdownPages();
    QDialog::done(result);
}

void CVekUtilitySheet::CloseForSessionEnd()
{
    if (m_bClosing || m_bEndingSession) {
        return;
    }
    m_bEndingSession = true;
    delete m_commandServer;
    m_commandServer = nullptr;
    // The pages stop serving their runs first, so that no run waits on this thread for a box
    // from here on; then the boxes and dialogs already open (for a run, or the user's own) are
    // answered No or Cancel, which releases a run that waits on one.
    if (m_pageDeviceConfig != nullptr) {
        m_pageDeviceConfig->Shutdown();
    }
    if (m_pageWavUpload != nullptr) {
        m_pageWavUpload->Shutdown();
    }
    m_pageUpload->StopServingRuns();
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }
    // Waiting here could be waiting inside one of those boxes for a run that waits for the box to
    // return: the window closes from its event loop instead, once the runs are gone.
    CloseWhenRunsHaveEnded();
}

void CVekUtilitySheet::CloseWhenRunsHaveEnded()
{
    if (m_bClosing) {
        return;  // closed in the meantime by the user, once the runs had gone
    }
    // The run's own unlocking of the sheet is no longer served, so the busy flag may stay set:
    // whether a run is alive is what counts here.
    if (m_pageUpload->Page().RunActive()) {
        QTimer::singleShot(kIdleLookMs, this, &CVekUtilitySheet::CloseWhenRunsHaveEnded);
        return;
    }
    m_bClosing = true;
    ShutdownPages();
    QDialog::done(QDialog::Rejected);
}

void CVekUtilitySheet::ShutdownPages()
{
    // The maintenance pages stop serving their runs first; the update page then ends the window's
    // runs, whichever page started them, and waits for them with the window's events served.
    if (m_pageDeviceConfig != nullptr) {
        m_pageDeviceConfig->Shutdown();
    }
    if (m_pageWavUpload != nullptr) {
        m_pageWavUpload->Shutdown();
    }
    m_pageUpload->Shutdown();
}

void CVekUtilitySheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_bIdleShotTaken && screenshots::Enabled()) {
        m_bIdleShotTaken = true;
        QTimer::singleShot(kIdleShotDelayMs, this, [this] {
            screenshots::Save(this, screenshots::kIdle);
            TakeMaintenancePageShots(this);
        });
    }
}

void CVekUtilitySheet::EnableControls(bool bEnable)
{
    m_pageUpload->Page().EnableControls(bEnable);
}

void CVekUtilitySheet::EnableMaintenancePages(bool enable)
{
    if (m_pageDeviceConfig != nullptr) {
        m_pageDeviceConfig->Page().EnableControls(enable);
    }
    if (m_pageWavUpload != nullptr) {
        m_pageWavUpload->Page().EnableControls(enable);
    }
}

void CVekUtilitySheet::ShowUpdatePageWhenIdle()
{
    if (m_bClosing) {
        return;
    }
    // Called from the run that asks for it: the update page, being shown, starts its run only once
    // the window's one worker is free.
    if (Busy()) {
        QTimer::singleShot(kIdleLookMs, this, &CVekUtilitySheet::ShowUpdatePageWhenIdle);
        return;
    }
    m_tabs->setCurrentWidget(m_pageUpload);
}

void CVekUtilitySheet::SetCloseBoxEnabled(bool enable)
{
    m_powerRule->OnControlLock(!enable);
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowCloseButtonHint, enable);
    if (flags == windowFlags()) {
        return;
    }
    // Changed in place: setWindowFlags would hide the window, which ends a modal run.
    overrideWindowFlags(flags);
    if (QWindow* handle = windowHandle()) {
        handle->setFlags(flags);
    }
}

void CVekUtilitySheet::OnTransferProgress(std::int64_t done, std::int64_t total)
{
    CallOnGuiThread(m_pageUpload, m_pageUpload->ClosingFlag(), [&] {
        m_pageUpload->Page().OnTransferProgress(done, total);
        if (m_pageWavUpload != nullptr) {
            m_pageWavUpload->Page().OnTransferProgress(done, total);
        }
        if (!m_bTransferShotTaken && screenshots::Enabled() &&
            m_pageUpload->Text(Ctl::Status) == ::Text(TextId::SendingFF02) && 2 * done >= total) {
            m_bTransferShotTaken = true;
            screenshots::Save(this, screenshots::kTransfer);
        }
    });
}

PortCommandAnswer CVekUtilitySheet::OnCopyData(const QByteArray& message)
{
    if (m_bClosing) {
        return {false, port_command_refusal::kClosing};
    }
    if (m_bCommandPending || Busy()) {
        return {false, port_command_refusal::kBusy};
    }
    const std::optional<PortCommand> command =
        ParsePortCommand(std::string_view(message.constData(), static_cast<std::size_t>(message.size())));
    if (!command) {
        return {false, port_command_refusal::kMalformed};
    }
    // The unit may have been plugged in a moment ago.
    UpdatePage& page = m_pageUpload->Page();
    page.RefreshPorts();
    if (!page.SelectPortNumber(command->portNumber)) {
        return {false, PortNotListedText(command->portNumber, m_pageUpload->Ports())};
    }
    m_pageUpload->SetGivenDbFile(command->dbFile);
    // Started from the event loop, so the sender has its answer before any message box appears.
    m_bCommandPending = true;
    QTimer::singleShot(0, this, &CVekUtilitySheet::StartPendingCommand);
    return {true, {}};
}

void CVekUtilitySheet::StartPendingCommand()
{
    m_bCommandPending = false;
    if (!m_bClosing && !Busy()) {
        m_pageUpload->Page().OnBnClickedUpdate();
    }
}
