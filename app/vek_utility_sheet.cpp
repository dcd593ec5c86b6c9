#include "app/vek_utility_sheet.h"

#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdint>
#include <cstdio>

#include "app/about_dlg.h"
#include "app/device_config_dlg.h"
#include "app/gui_thread_call.h"
#include "app/port_command_channel.h"
#include "app/system_power_hold.h"
#include "app/upload_db_dlg.h"
#include "app/wav_upload_dlg.h"
#include "device/serial_comm.h"
#include "text/catalogue.h"

namespace {
constexpr int kSheetMargin = 6;
// How often a deferred step (the switch to the update page, the close at the session's end) looks
// whether the window's run has ended.
constexpr int kIdleLookMs = 50;
}  // namespace

CVekUtilitySheet::CVekUtilitySheet(const Options& options, QWidget* parent)
    : QDialog(parent), m_pSerial(std::make_unique<CSerialComm>()), m_model(*this, options.advanced)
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
    SheetState& state = m_model.State();
    m_pageUpload = new CUploadDBDlg(this, *m_pSerial, state, options.advanced);
    m_pageAbout = new CAboutDlg;
    for (const SheetPage page : m_model.Pages()) {
        switch (page) {
        case SheetPage::Update:
            m_tabs->addTab(m_pageUpload, Text(TextId::UpdatePageTitle));
            break;
        case SheetPage::Params: {
            // The maintenance pages' runs use the port selected on the update page.
            const auto port = [this] { return m_pageUpload->Text(Ctl::Port); };
            m_pageDeviceConfig = new CDeviceConfigDlg(this, *m_pSerial, state, m_pageUpload->Page().Worker(), port);
            m_tabs->addTab(m_pageDeviceConfig, Text(TextId::DeviceConfigCaption));
            break;
        }
        case SheetPage::Voice: {
            const auto port = [this] { return m_pageUpload->Text(Ctl::Port); };
            m_pageWavUpload = new CWavUploadDlg(this, *m_pSerial, state, m_pageUpload->Page().Worker(), port);
            m_tabs->addTab(m_pageWavUpload, Text(TextId::VoiceUploadCaption));
            break;
        }
        case SheetPage::About:
            m_tabs->addTab(m_pageAbout, Text(TextId::AboutPageTitle));
            break;
        case SheetPage::None:
            break;
        }
    }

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
    if (!m_model.Closing()) {
        m_model.SetClosing();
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
    return m_model.Busy();
}

void CVekUtilitySheet::done(int result)
{
    // Closing the window (close box, Esc) ends up here; while a device operation runs it is
    // refused, and QDialog then ignores the close request.
    if (!m_model.MayClose()) {
        return;
    }
    m_model.SetClosing();
    delete m_commandServer;
    m_commandServer = nullptr;
    ShutdownPages();
    QDialog::done(result);
}

void CVekUtilitySheet::CloseForSessionEnd()
{
    if (m_model.Closing() || m_bEndingSession) {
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
    if (m_model.Closing()) {
        return;  // closed in the meantime by the user, once the runs had gone
    }
    // The run's own unlocking of the sheet is no longer served, so the busy flag may stay set:
    // whether a run is alive is what counts here.
    if (m_pageUpload->Page().RunActive()) {
        QTimer::singleShot(kIdleLookMs, this, &CVekUtilitySheet::CloseWhenRunsHaveEnded);
        return;
    }
    m_model.SetClosing();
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

void CVekUtilitySheet::EnableControls(bool bEnable)
{
    m_model.OnMaintenanceLock(bEnable);
}

void CVekUtilitySheet::LockSheet(bool enable)
{
    m_model.OnSheetLock(enable);
}

void CVekUtilitySheet::SetCloseBoxEnabled(bool enable)
{
    m_model.EnableCloseBox(enable);
}

void CVekUtilitySheet::ShowUpdatePageWhenIdle()
{
    m_model.ShowUpdatePageWhenIdle();
}

void CVekUtilitySheet::OnTransferProgress(std::int64_t done, std::int64_t total)
{
    CallOnGuiThread(m_pageUpload, m_pageUpload->ClosingFlag(), [&] { m_model.OnTransferProgress(done, total); });
}

PortCommandAnswer CVekUtilitySheet::OnCopyData(const QByteArray& message)
{
    return m_model.OnPortCommand(std::string_view(message.constData(), static_cast<std::size_t>(message.size())));
}

// ---- the window as the model's view ------------------------------------------------------------

bool CVekUtilitySheet::RunActive() const
{
    return m_pageUpload != nullptr && m_pageUpload->Page().RunActive();
}

void CVekUtilitySheet::LockUpdatePage(bool enable)
{
    m_pageUpload->Page().EnableControls(enable);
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

void CVekUtilitySheet::EnableCloseBox(bool enable)
{
    // Every lock and unlock comes here, so the power rule hears of the control lock here too.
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

void CVekUtilitySheet::ShowUpdatePage()
{
    m_tabs->setCurrentWidget(m_pageUpload);
}

void CVekUtilitySheet::LookAgainLater()
{
    QTimer::singleShot(kIdleLookMs, this, [this] { m_model.OnIdleLook(); });
}

void CVekUtilitySheet::ShowTransferProgress(SheetPage page, std::int64_t done, std::int64_t total)
{
    if (page == SheetPage::Update) {
        m_pageUpload->Page().OnTransferProgress(done, total);
    } else if (page == SheetPage::Voice && m_pageWavUpload != nullptr) {
        m_pageWavUpload->Page().OnTransferProgress(done, total);
    }
}

std::optional<std::filesystem::path> CVekUtilitySheet::CommandFile(const std::string& bytes)
{
    // The path is the file system's own bytes.
    return std::filesystem::path(bytes);
}

void CVekUtilitySheet::RefreshPorts()
{
    m_pageUpload->Page().RefreshPorts();
}

bool CVekUtilitySheet::SelectPortNumber(int n)
{
    return m_pageUpload->Page().SelectPortNumber(n);
}

std::vector<std::string> CVekUtilitySheet::ListedPorts()
{
    return m_pageUpload->Ports();
}

void CVekUtilitySheet::StartUpdateWith(const std::filesystem::path& dbFile)
{
    m_pageUpload->SetGivenDbFile(dbFile);
    m_pageUpload->Page().OnBnClickedUpdate();
}
