/*
 * The Qt widget of the update page. It builds the controls, maps each Ctl id to its widget, sends
 * the button clicks to m_page, and carries out the view calls m_page makes. Every view call goes
 * through CallOnGuiThread, so worker threads can make these calls too. A PortWatch event marks the
 * port list stale, and RefreshStalePorts retries every 500 ms until m_page accepts a new list.
 * Shutdown sets m_bClosing, cancels the runs, closes the wait and USB boxes, then waits for the
 * workers while it keeps handling events.
 */
#include "app/upload_db_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

#include "app/center_over.h"
#include "app/choose_folder.h"
#include "app/gui_thread_call.h"
#include "app/port_combo_box.h"
#include "app/port_watch.h"
#include "app/usb_dlg.h"
#include "app/vek_utility_sheet.h"
#include "text/catalogue.h"

namespace {

// Only .bin files are offered by the browse dialog.
constexpr const char* kDbFileFilter = "SCDB Files (*.bin)";
// The page's 261 dialog units at the usual dialog font.
constexpr int kPageWidth = 392;
// A change of the ports reported during a run is looked at this often until the run has ended.
constexpr int kStalePortsLookMs = 500;

// fromStdString reads the bytes as UTF-8.
QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// A catalogue entry's words in the chosen language.
QString Words(TextId id)
{
    // ::Text gives UTF-8 bytes, which fromUtf8 converts.
    return QString::fromUtf8(::Text(id));
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

// Order matters. The widgets and m_controls must exist before the handlers are connected and
// before OnInitDialog, which may call the view methods. The port watch starts last, and it creates
// the timer that RefreshStalePorts needs.
CUploadDBDlg::CUploadDBDlg(CVekUtilitySheet* sheet, CSerialComm& link, SheetState& state, bool advanced,
                           QWidget* parent)
    : QWidget(parent), m_pSheet(sheet), m_waitDlg(this), m_usbDlg(this), m_page(*this, link, state)
{
    BuildVisibleControls();
    setMinimumWidth(kPageWidth);
    // In normal mode the hidden controls are still built; only their area is hidden, so view calls
    // on them still work.
    m_hiddenArea->setVisible(advanced);
    ConnectHandlers();
    m_page.OnInitDialog();
    WatchPorts();
}

CUploadDBDlg::~CUploadDBDlg()
{
    Shutdown();
}

// ---- controls ------------------------------------------------------------------------------

void CUploadDBDlg::BuildVisibleControls()
{
    m_stcPort = new QLabel(Words(TextId::PortLabel), this);
    m_stcPort->setObjectName("ctl1149");
    m_comboPort = new PortComboBox(this);
    m_comboPort->setObjectName("ctl1000");
    m_comboPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The combo box keeps room for at least 12 characters even while the list is empty.
    m_comboPort->setMinimumContentsLength(12);
    m_btnUpdate = new QPushButton(Words(TextId::UpdateButtonLabel), this);
    m_btnUpdate->setObjectName("ctl1001");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("ctl1051");
    m_progress->setTextVisible(false);
    m_editStatus = ReadOnlyEdit(this, "ctl1143");
    m_editProgress = ReadOnlyEdit(this, "ctl1144");

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_stcPort);
    portRow->addWidget(m_comboPort, 1);
    portRow->addWidget(m_btnUpdate);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(portRow);
    layout->addWidget(m_progress);
    layout->addWidget(m_editStatus);
    layout->addWidget(m_editProgress);
    // The hidden controls are built before m_controls is filled, so the map gets their pointers
    // and not null ones.
    m_hiddenArea = BuildHiddenControls();
    layout->addWidget(m_hiddenArea);
    layout->addStretch(1);

    // View calls find their widget here. An id missing from the map gives nullptr, and each view
    // call then does nothing. m_btnVoiceDir has no id.
    m_controls = {
        {Ctl::Port, m_comboPort},
        {Ctl::Update, m_btnUpdate},
        {Ctl::DbUpload, m_btnDbUpload},
        {Ctl::Browse, m_btnBrowse},
        {Ctl::Progress, m_progress},
        {Ctl::DbCheck, m_chkDb},
        {Ctl::DbVersion, m_editDbVersion},
        {Ctl::SpareStatus, m_editSpareStatus},
        {Ctl::ClearPoi, m_btnClearPoi},
        {Ctl::DeviceId, m_editDeviceId},
        {Ctl::Query, m_btnQuery},
        {Ctl::DbFileLabel, m_stcDbFile},
        {Ctl::RegionCombo, m_comboRegion},
        {Ctl::Status, m_editStatus},
        {Ctl::ProgressText, m_editProgress},
        {Ctl::FwVersion, m_editFwVersion},
        {Ctl::DbOnly, m_chkDbOnly},
        {Ctl::Region, m_editRegion},
        {Ctl::OfferedDbVersion, m_editOfferedDbVersion},
        {Ctl::SkipCurrent, m_chkSkipCurrent},
    };
}

// The database, version-query and maintenance controls: present for the handlers that use them,
// shown only in advanced mode.
QWidget* CUploadDBDlg::BuildHiddenControls()
{
    auto* area = new QWidget(this);
    area->setObjectName("hiddenControls");

    auto* update = new QGroupBox(Words(TextId::DbUpdateGroup), area);
    m_comboRegion = new QComboBox(update);
    m_comboRegion->setObjectName("ctl1142");
    // The region list has one entry, selected at index 0.
    m_comboRegion->addItem(Words(TextId::RegionTaiwan));
    m_comboRegion->setCurrentIndex(0);
    m_stcDbFile = new QLabel(update);
    m_stcDbFile->setObjectName("ctl1137");
    m_stcDbFile->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_btnBrowse = new QPushButton(Words(TextId::BrowseCaption), update);
    m_btnBrowse->setObjectName("ctl1047");
    m_btnDbUpload = new QPushButton(Words(TextId::DbUploadLabel), update);
    m_btnDbUpload->setObjectName("ctl1002");
    m_chkDbOnly = new QCheckBox(Words(TextId::DbOnlyLabel), update);
    m_chkDbOnly->setObjectName("ctl1147");
    m_btnVoiceDir = new QPushButton(Words(TextId::BrowseCaption), update);
    m_btnVoiceDir->setObjectName("ctl1119");
    auto* updateGrid = new QGridLayout(update);
    updateGrid->addWidget(new QLabel(Words(TextId::RegionChoiceLabel), update), 0, 0);
    updateGrid->addWidget(m_comboRegion, 0, 1, 1, 2);
    updateGrid->addWidget(new QLabel(Words(TextId::DbFileLabel), update), 1, 0);
    updateGrid->addWidget(m_stcDbFile, 1, 1);
    updateGrid->addWidget(m_btnBrowse, 1, 2);
    updateGrid->addWidget(m_chkDbOnly, 2, 0);
    updateGrid->addWidget(m_btnDbUpload, 2, 1, 1, 2);
    updateGrid->addWidget(new QLabel(Words(TextId::VoiceFolderLabel), update), 3, 0);
    updateGrid->addWidget(m_btnVoiceDir, 3, 2);
    m_chkSkipCurrent = new QCheckBox(::Text(TextId::SkipCurrentCheck), update);
    m_chkSkipCurrent->setObjectName("ctl1151");
    updateGrid->addWidget(m_chkSkipCurrent, 4, 0, 1, 3);

    auto* query = new QGroupBox(Words(TextId::VersionQueryGroup), area);
    m_editDbVersion = ReadOnlyEdit(query, "ctl1064");
    m_editFwVersion = ReadOnlyEdit(query, "ctl1146");
    m_editDeviceId = ReadOnlyEdit(query, "ctl1116");
    m_editRegion = ReadOnlyEdit(query, "ctl1148");
    m_editOfferedDbVersion = ReadOnlyEdit(query, "ctl1150");
    m_editSpareStatus = ReadOnlyEdit(query, "ctl1065");
    m_chkDb = new QCheckBox(Words(TextId::CameraDbCheckLabel), query);
    m_chkDb->setObjectName("ctl1056");
    m_chkDb->setEnabled(false);  // a mark set by the runs, not a choice
    m_btnQuery = new QPushButton(Words(TextId::QueryCaption), query);
    m_btnQuery->setObjectName("ctl1117");
    m_btnClearPoi = new QPushButton(Words(TextId::ClearPoiCaption), query);
    m_btnClearPoi->setObjectName("ctl1067");
    auto* queryGrid = new QGridLayout(query);
    queryGrid->addWidget(new QLabel(Words(TextId::DbVersionLabel), query), 0, 0);
    queryGrid->addWidget(m_editDbVersion, 0, 1);
    // The database an update installs, beside the unit's, once a run has learnt it.
    queryGrid->addWidget(new QLabel(Words(TextId::OfferedDbVersionLabel), query), 0, 2);
    queryGrid->addWidget(m_editOfferedDbVersion, 0, 3);
    queryGrid->addWidget(new QLabel(Words(TextId::FwVersionLabel), query), 1, 0);
    queryGrid->addWidget(m_editFwVersion, 1, 1);
    queryGrid->addWidget(new QLabel(Words(TextId::SerialLabel), query), 2, 0);
    queryGrid->addWidget(m_editDeviceId, 2, 1);
    queryGrid->addWidget(new QLabel(Words(TextId::DbRegionLabel), query), 3, 0);
    queryGrid->addWidget(m_editRegion, 3, 1);
    queryGrid->addWidget(m_chkDb, 4, 0);
    queryGrid->addWidget(m_editSpareStatus, 4, 1);
    queryGrid->addWidget(m_btnQuery, 5, 0);
    queryGrid->addWidget(m_btnClearPoi, 5, 1);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(update);
    layout->addWidget(query);
    return area;
}

void CUploadDBDlg::ConnectHandlers()
{
    // Most clicks go straight to m_page. Browse and the voice folder are handled here because they
    // open file dialogs.
    connect(m_btnUpdate, &QPushButton::clicked, this, [this] { m_page.OnBnClickedUpdate(); });
    connect(m_btnDbUpload, &QPushButton::clicked, this, [this] { m_page.OnBnClickedDbUpload(); });
    connect(m_btnBrowse, &QPushButton::clicked, this, [this] { OnBnClickedBrowse(); });
    connect(m_btnClearPoi, &QPushButton::clicked, this, [this] { m_page.OnBnClickedClearPoi(); });
    connect(m_btnQuery, &QPushButton::clicked, this, [this] { m_page.OnBnClickedQuery(); });
    connect(m_btnVoiceDir, &QPushButton::clicked, this, [this] { OnBnClickedVoiceDir(); });
    connect(m_chkDbOnly, &QCheckBox::clicked, this, [this] { m_page.OnBnClickedDbOnly(); });
    connect(m_chkSkipCurrent, &QCheckBox::clicked, this, [this] { m_page.OnBnClickedSkipCurrent(); });
    // Called as the list opens, before the user picks a port.
    m_comboPort->SetOnDropdown([this] { m_page.OnCbnDropdownPort(); });
    // Only the user's choice counts as a selection change, as with the platform's combo box.
    connect(m_comboPort, &QComboBox::activated, this, [this] { m_page.OnCbnSelchangePort(); });
}

void CUploadDBDlg::WatchPorts()
{
    // The timer is made here but not started; RefreshStalePorts starts it only after a refusal.
    m_stalePortsLook = new QTimer(this);
    m_stalePortsLook->setInterval(kStalePortsLookMs);
    connect(m_stalePortsLook, &QTimer::timeout, this, &CUploadDBDlg::RefreshStalePorts);
    m_portWatch = new PortWatch(this);
    connect(m_portWatch, &PortWatch::PortsMayHaveChanged, this, [this] {
        // The flag is set before the attempt, so a refusal leaves it set for the timer to retry.
        m_bPortsStale = true;
        RefreshStalePorts();
    });
}

void CUploadDBDlg::RefreshStalePorts()
{
    // The timer stops once nothing is stale or the page is closing.
    if (!m_bPortsStale || m_bClosing) {
        m_stalePortsLook->stop();
        return;
    }
    // A run keeps its port: the list follows once it has ended.
    if (m_page.RefreshPorts()) {
        m_bPortsStale = false;
        m_stalePortsLook->stop();
    } else if (!m_stalePortsLook->isActive()) {
        m_stalePortsLook->start();
    }
}

QWidget* CUploadDBDlg::Control(Ctl id) const
{
    // Gives nullptr for an id that is not mapped.
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void CUploadDBDlg::OnBnClickedBrowse()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), kDbFileFilter);
    // An empty name means the user cancelled; the earlier file stays.
    if (file.isEmpty()) {
        return;
    }
    // encodeName gives the name's bytes in the local file-name encoding, so the path matches the
    // file on disk.
    const std::filesystem::path path = QFile::encodeName(file).toStdString();
    m_page.SetBrowsedDbFile(path);
    SetText(Ctl::DbFileLabel, path.string());
    m_btnDbUpload->setEnabled(true);
}

void CUploadDBDlg::OnBnClickedVoiceDir()
{
    // Kept for the page's lifetime; nothing on this page sends from it.
    const std::filesystem::path folder = ChooseFolder(this, ::Text(TextId::ChooseVoiceFolder));
    // A cancelled chooser gives an empty path and keeps the earlier folder.
    if (!folder.empty()) {
        m_voiceDir = folder;
    }
}

// Puts a file chosen by the caller into the page and its label; unlike Browse, it leaves the
// upload button as it is.
void CUploadDBDlg::SetGivenDbFile(const std::filesystem::path& file)
{
    m_page.SetGivenDbFile(file);
    SetText(Ctl::DbFileLabel, file.string());
}

// ---- window events -------------------------------------------------------------------------

void CUploadDBDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window being restored from an icon is not the page being shown.
    if (!event->spontaneous()) {
        m_page.OnShowWindow(true);
    }
}

void CUploadDBDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hide during shutdown is not reported to the page.
    if (!event->spontaneous() && !m_bClosing) {
        m_page.OnShowWindow(false);
    }
}

void CUploadDBDlg::closeEvent(QCloseEvent* event)
{
    // Only a close aimed at the page itself saves the settings; closing the window does not.
    m_page.OnClose();
    QWidget::closeEvent(event);
}

// ---- shutdown ------------------------------------------------------------------------------

void CUploadDBDlg::StopServingRuns()
{
    // m_bClosing is set first. RefreshStalePorts, hideEvent and ReplugCancelled read it, and each
    // view call passes it to CallOnGuiThread.
    m_bClosing = true;
    m_page.CancelRuns();
    // The boxes are closed after the runs are cancelled, so a run that is still ending does not
    // keep one open.
    m_waitDlg.CloseByOwner();
    m_usbDlg.CloseByOwner();
}

void CUploadDBDlg::Shutdown()
{
    // Runs are told to stop before the wait, or WaitUntilIdle would wait on runs still working.
    StopServingRuns();
    WaitForRunsToEnd();
}

void CUploadDBDlg::WaitForRunsToEnd()
{
    // A worker may be inside a view call that waits for this thread, so this thread keeps
    // handling events while another one waits for the workers.
    QEventLoop loop;
    // The waiting thread blocks in WaitUntilIdle, then posts quit to the loop, which runs on this
    // thread. ExcludeUserInputEvents keeps clicks out during shutdown. join returns once the
    // waiter has posted quit.
    std::thread waiter([this, &loop] {
        m_page.WaitUntilIdle();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waiter.join();
}

// ---- view ----------------------------------------------------------------------------------

template <typename Result, typename Call>
Result CUploadDBDlg::OnGui(Result fallback, Call&& call)
{
    // Passes m_bClosing and the fallback result to CallOnGuiThread along with the call.
    return CallOnGuiThread(this, m_bClosing, std::move(fallback), std::forward<Call>(call));
}

template <typename Call>
void CUploadDBDlg::OnGui(Call&& call)
{
    CallOnGuiThread(this, m_bClosing, std::forward<Call>(call));
}

void CUploadDBDlg::SetText(Ctl id, const std::string& text)
{
    // The types are tried in order: buttons (check boxes too), line edits, labels, then combo
    // boxes. For a combo box setCurrentText selects the item with that text.
    OnGui([&] {
        const QString value = FromUtf8(text);
        QWidget* control = Control(id);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setText(value);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(value);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(value);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->setCurrentText(value);
        }
    });
}

std::string CUploadDBDlg::Text(Ctl id)
{
    // Gives an empty string for an unknown or unmapped control.
    return OnGui(std::string(), [&] {
        QWidget* control = Control(id);
        QString value;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            value = button->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            value = edit->text();
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            value = label->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            value = combo->currentText();
        }
        return value.toStdString();
    });
}

void CUploadDBDlg::Enable(Ctl id, bool enable)
{
    OnGui([&] {
        if (QWidget* control = Control(id)) {
            control->setEnabled(enable);
        }
    });
}

void CUploadDBDlg::SetChecked(Ctl id, bool checked)
{
    OnGui([&] {
        if (auto* box = qobject_cast<QCheckBox*>(Control(id))) {
            box->setChecked(checked);
        }
    });
}

bool CUploadDBDlg::Checked(Ctl id)
{
    return OnGui(false, [&] {
        auto* box = qobject_cast<QCheckBox*>(Control(id));
        // A control that is not a check box reads as unchecked.
        return box != nullptr && box->isChecked();
    });
}

void CUploadDBDlg::SetProgress(int position)
{
    // Keeps the value in range: with 0..100, 150 becomes 100 and -5 becomes 0.
    OnGui([&] { m_progress->setValue(std::clamp(position, m_progress->minimum(), m_progress->maximum())); });
}

void CUploadDBDlg::SetProgressRange(int total)
{
    // A negative total becomes 0, and a 0..0 range makes the bar show busy.
    OnGui([&] { m_progress->setRange(0, std::max(total, 0)); });
}

void CUploadDBDlg::Focus(Ctl id)
{
    OnGui([&] {
        if (QWidget* control = Control(id)) {
            control->setFocus();
        }
    });
}

void CUploadDBDlg::SetPorts(const std::vector<std::string>& names)
{
    OnGui([&] {
        m_comboPort->clear();
        for (const std::string& name : names) {
            m_comboPort->addItem(FromUtf8(name));
        }
        // After the list is replaced no port is selected, and SelectedPort gives -1.
        m_comboPort->setCurrentIndex(-1);
    });
}

std::vector<std::string> CUploadDBDlg::Ports()
{
    return OnGui(std::vector<std::string>(), [&] {
        std::vector<std::string> names;
        for (int i = 0; i < m_comboPort->count(); ++i) {
            names.push_back(m_comboPort->itemText(i).toStdString());
        }
        return names;
    });
}

void CUploadDBDlg::SelectPort(int index)
{
    // An index out of range clears the selection: index 3 with two ports gives -1.
    OnGui([&] { m_comboPort->setCurrentIndex(index >= 0 && index < m_comboPort->count() ? index : -1); });
}

int CUploadDBDlg::SelectedPort()
{
    return OnGui(-1, [&] { return m_comboPort->currentIndex(); });
}

bool CUploadDBDlg::ShowMessageBox(const QString& text, const QString& caption, bool yesNo)
{
    // When m_showMessageBox is set it answers in place of a real box.
    if (m_showMessageBox) {
        return m_showMessageBox(text, caption, yesNo);
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    window());
    // Yes answers a yes/no box; Ok answers a plain message.
    return box.exec() == (yesNo ? QMessageBox::Yes : QMessageBox::Ok);
}

void CUploadDBDlg::Message(const std::string& text, const std::string& caption)
{
    OnGui([&] { ShowMessageBox(FromUtf8(text), FromUtf8(caption), false); });
}

bool CUploadDBDlg::AskYesNo(const std::string& text, const std::string& caption)
{
    return OnGui(false, [&] { return ShowMessageBox(FromUtf8(text), FromUtf8(caption), true); });
}

void CUploadDBDlg::ShowWait()
{
    OnGui([&] {
        // A box already on screen keeps its title, so a caption set by SetWaitCaption stays.
        if (!m_waitDlg.isVisible()) {
            m_waitDlg.setWindowTitle(::Text(TextId::WaitCaption));
            CenterOver(&m_waitDlg, this);
            m_waitDlg.show();
        }
    });
}

bool CUploadDBDlg::WaitShowing()
{
    return OnGui(false, [&] { return m_waitDlg.isVisible(); });
}

std::string CUploadDBDlg::WaitCaption()
{
    return OnGui(std::string(), [&] { return m_waitDlg.windowTitle().toStdString(); });
}

void CUploadDBDlg::SetWaitCaption(const std::string& caption)
{
    OnGui([&] { m_waitDlg.setWindowTitle(FromUtf8(caption)); });
}

void CUploadDBDlg::CloseWait()
{
    OnGui([&] { m_waitDlg.CloseByOwner(); });
}

void CUploadDBDlg::ShowReplug()
{
    OnGui([&] {
        // The box is centred again each time, in case the page has moved.
        CenterOver(&m_usbDlg, this);
        m_usbDlg.Start();
    });
}

void CUploadDBDlg::SetReplugPrompt(ReplugPrompt prompt)
{
    OnGui([&] { m_usbDlg.SetPrompt(prompt); });
}

bool CUploadDBDlg::ReplugCancelled()
{
    // A window that is going away ends the wait as Esc would.
    return m_usbDlg.Cancelled() || m_bClosing;
}

void CUploadDBDlg::CloseReplug()
{
    OnGui([&] { m_usbDlg.CloseByOwner(); });
}

void CUploadDBDlg::EnableSheet(bool enable)
{
    OnGui([&] {
        // Without a sheet the call does nothing; the same holds for EnableCloseBox.
        if (m_pSheet != nullptr) {
            m_pSheet->LockSheet(enable);
        }
    });
}

void CUploadDBDlg::EnableCloseBox()
{
    OnGui([&] {
        if (m_pSheet != nullptr) {
            // This only enables the close box; nothing here disables it.
            m_pSheet->SetCloseBoxEnabled(true);
        }
    });
}
