/*
 * Turns what the update page's runs report into the page's controls, message boxes, wait and
 * replug dialogs, and the shared sheet flags. Begin records the run kind and clears per-run state.
 * The run then reports through StepStarted, StepEnded, StepFailed, Learnt, TransferProgress and
 * UnitCameBack, and RunEnded comes last. Lock and Unlock both go through EnableControls, which
 * also sets the sheet's busy flag, and most paths finish in ResetPageAfterRun. m_kind decides how
 * the same report is treated, and m_linked and m_transferFailed carry what earlier reports said
 * into RunEnded.
 */
#include "update/update_presenter.h"

#include "update/formatted_text.h"

#include <algorithm>

#include "device/device_file_entry.h"
#include "device/serial_comm.h"
#include "update/db_version_text.h"
#include "update/run_messages.h"
#include "update/transfer_progress_text.h"
#include "text/catalogue.h"

UpdatePresenter::UpdatePresenter(UpdateView& view, SheetState& sheet) : LinkStepPresenter(view, sheet), m_page(view) {}

void UpdatePresenter::Begin(UpdateRunKind kind)
{
    // m_window is the thread the page's handlers run on; it is checked before any per-run state is
    // reset.
    m_window.Check("the update page");
    m_kind = kind;
    // These must be cleared for each run. Later wait captions are built on m_baseCaption, m_linked
    // decides whether RunEnded resets a query, and m_transferFailed decides whether a failed
    // update unlocks the page.
    m_baseCaption.clear();
    m_linked = false;
    m_transferFailed = false;
}

void UpdatePresenter::SetUpdateCaption(UpdateCaption caption)
{
    // The caption is stored first, so ShownUpdateCaption reports it without reading the window.
    m_updateCaption = caption;
    switch (caption) {
    case UpdateCaption::Update:
        m_page.SetText(Ctl::Update, Text(TextId::UpdateCaption));
        break;
    case UpdateCaption::Updating:
        m_page.SetText(Ctl::Update, Text(TextId::UpdatingCaption));
        break;
    case UpdateCaption::DbCheck:
        m_page.SetText(Ctl::Update, Text(TextId::DbCheckCaption));
        break;
    }
}

void UpdatePresenter::EnableRunControls(bool enable)
{
    // Query appears in both this list and the action buttons, so either call switches it.
    for (Ctl id : {Ctl::Port, Ctl::Update, Ctl::DbOnly, Ctl::Query, Ctl::RegionCombo}) {
        m_page.Enable(id, enable);
    }
}

void UpdatePresenter::EnableActionButtons(bool enable)
{
    for (Ctl id : {Ctl::DbUpload, Ctl::ClearPoi, Ctl::Query}) {
        m_page.Enable(id, enable);
    }
    // Only enabling restores the Update caption; disabling leaves Updating or DbCheck on the
    // button.
    if (enable) {
        SetUpdateCaption(UpdateCaption::Update);
    }
}

void UpdatePresenter::EnableControls(bool enable)
{
    m_page.EnableSheet(enable);
    EnableActionButtons(enable);
    EnableRunControls(enable);
    // busy is the inverse of enable, so Lock marks the sheet busy and Unlock clears it.
    m_sheet.busy = !enable;
}

void UpdatePresenter::ResetPageAfterRun()
{
    EnableControls(true);
    m_page.EnableCloseBox();
    EnableRunControls(true);
    m_page.SetProgress(0);
    m_page.SetText(Ctl::ProgressText, "");
    m_page.SetText(Ctl::Status, "");
    m_page.SetText(Ctl::SpareStatus, "");
    // Every path through this reset leaves the sheet not connected.
    m_sheet.connected = false;
}

void UpdatePresenter::GiveBackAfterInstall()
{
    SetUpdateCaption(UpdateCaption::Update);
    Unlock();
    for (Ctl id : {Ctl::Update, Ctl::Query, Ctl::Browse}) {
        m_page.Enable(id, true);
    }
    m_page.Enable(Ctl::RegionCombo, true);
    ResetPageAfterRun();
}

void UpdatePresenter::ShowUpdateStarting()
{
    // The fields filled by Learnt are emptied, so a new pass shows only what its own unit reports.
    for (Ctl id : {Ctl::DeviceId, Ctl::DbVersion, Ctl::FwVersion, Ctl::Region}) {
        m_page.SetText(id, "");
    }
    m_page.SetText(Ctl::Status, "");
    m_page.SetText(Ctl::ProgressText, "");
    m_page.SetProgress(0);
    SetUpdateCaption(UpdateCaption::Updating);
    m_page.Enable(Ctl::Query, false);
    // Browse is in none of the lists that EnableControls touches, so it stays enabled after the
    // Lock below.
    m_page.Enable(Ctl::Browse, true);
    EnableRunControls(false);
    Lock();
}

void UpdatePresenter::ShowTransferProgress(std::int64_t done, std::int64_t total)
{
    // The bar counts in int: a transfer never carries more than CSerialComm::kMaxFileSize bytes.
    const auto bar = [](std::int64_t value) {
        // A negative value becomes 0, and anything above the file limit is held at the limit. The
        // cast to int therefore cannot overflow.
        return static_cast<int>(std::clamp<std::int64_t>(value, 0, CSerialComm::kMaxFileSize));
    };
    // The range is set before the position, so the position always falls within the current range.
    m_page.SetProgressRange(bar(total));
    m_page.SetText(Ctl::ProgressText, FormatTransferProgress(done, total));
    m_page.SetProgress(bar(done));
}

bool UpdatePresenter::AskPoiClear()
{
    return Ask(Question::ClearPoi);
}

bool UpdatePresenter::Ask(Question question)
{
    switch (question) {
    case Question::ClearPoi:
        return m_page.AskYesNo(Text(TextId::AskClearPoi), Text(TextId::VekCaption));
    case Question::FormatFlash:
        // FormatFlash is not asked on this page; it falls through to false, which counts as no.
        break;  // the voice page's
    }
    return false;
}

bool UpdatePresenter::UserEndedWait()
{
    return m_page.ReplugCancelled();
}

void UpdatePresenter::TransferProgress(const TransferState& state)
{
    ShowTransferProgress(state.done, state.total);
}

void UpdatePresenter::ShowMessages(const StepFailure& failure)
{
    // Each message gets its own box, in the order FailureMessages returns them. The box's title
    // comes from the message's caption kind.
    for (const RunMessage& message : FailureMessages(failure)) {
        switch (message.caption) {
        case MessageCaption::Application:
            ShowMessage(message.text, m_page.ApplicationTitle());
            break;
        case MessageCaption::Vek:
            ShowMessage(message.text, Text(TextId::VekCaption));
            break;
        case MessageCaption::Error:
            ShowMessage(message.text, Text(TextId::ErrorCaption));
            break;
        case MessageCaption::SystemError:
            ShowMessage(message.text, Text(TextId::SystemErrorCaption));
            break;
        }
    }
}

void UpdatePresenter::StepStarted(RunStep step, std::uint32_t piece)
{
    switch (step) {
    case RunStep::OpeningPort:
    case RunStep::Linking:
        LinkStepPresenter::StepStarted(step, piece);
        break;
    case RunStep::ReadingFirmware:
        // Cleared at the start of firmware reading, so a previous unit's value cannot remain until
        // Learnt(Firmware) sets it.
        m_sheet.legacyFirmware = false;
        // Only Update and Identify runs show the wait dialog; Query and PoiClear runs do not.
        if (UpdateKind()) {
            m_page.ShowWait();
        }
        break;
    case RunStep::ListingFiles:
        if (m_page.WaitShowing()) {
            // The caption at listing time becomes the base that later steps prefix. For example,
            // the database step shows ReadingDbInfo plus base, not ReadingDbInfo plus ReadingFiles
            // plus base.
            m_baseCaption = m_page.WaitCaption();
            m_page.SetWaitCaption(Text(TextId::ReadingFiles) + m_baseCaption);
        }
        break;
    case RunStep::ReadingDbVersion:
        if (UpdateKind() && m_page.WaitShowing()) {
            m_page.SetWaitCaption(Text(TextId::ReadingDbInfo) + m_baseCaption);
        }
        break;
    case RunStep::Downloading:
        // The caption is set even when no wait dialog is showing; only the closing is guarded.
        m_page.SetWaitCaption(Text(TextId::CheckingOnline) + m_baseCaption);
        if (m_page.WaitShowing()) {
            m_page.CloseWait();
        }
        break;
    case RunStep::UsingGivenDatabase:
        m_page.SetWaitCaption(Text(TextId::CheckingOnline) + m_baseCaption);
        // Unlike Downloading, this closes the wait dialog without first checking WaitShowing.
        m_page.CloseWait();
        break;
    case RunStep::ReadingOfferedDbVersion:
        // The wait dialog stays: the unit may be left as it is without anything sent.
        if (m_page.WaitShowing()) {
            m_page.SetWaitCaption(Text(TextId::CheckingOnline) + m_baseCaption);
        }
        break;
    case RunStep::CuttingDatabase:
        // From the cutting step on, the page stays locked until an end or failure report unlocks
        // it.
        Lock();
        m_page.SetText(Ctl::Status, Text(TextId::Preparing));
        break;
    case RunStep::SendingFile:
        // The header id and the index id get their own texts. Every other id, the record file
        // included, gets the third text.
        m_page.SetText(Ctl::Status,
                       piece == kHeaderFileId      ? Text(TextId::SendingFF00)
                           : piece == kIndexFileId ? Text(TextId::SendingFF01)
                                                   : Text(TextId::SendingFF02));
        break;
    case RunStep::WaitingForUnplug:
        // Unplug opens the replug dialog. Plug-in only changes the prompt on the dialog that is
        // already open.
        m_page.ShowReplug();
        m_page.SetReplugPrompt(ReplugPrompt::Unplug);
        break;
    case RunStep::WaitingForPlugIn:
        m_page.SetReplugPrompt(ReplugPrompt::PlugIn);
        break;
    default:
        break;
    }
}

void UpdatePresenter::StepEnded(RunStep step, std::uint32_t piece)
{
    switch (step) {
    case RunStep::Linking:
        // Set before the base class handles the end; RunEnded uses it to tell a linked query from
        // one that never linked.
        m_linked = true;
        LinkStepPresenter::StepEnded(step, piece);
        break;
    case RunStep::Downloading:
    case RunStep::UsingGivenDatabase:
        m_page.SetProgress(0);
        m_page.SetText(Ctl::ProgressText, "");
        m_page.SetText(Ctl::Status, "");
        break;
    case RunStep::SendingFile:
        // Only the record file's end completes the install; the header and index pieces ending
        // change nothing here.
        if (piece != kRecordFileId) {
            break;
        }
        // The last piece is in: the database is installed.
        m_page.SetText(Ctl::Status, Text(TextId::UploadDone));
        GiveBackAfterInstall();
        break;
    case RunStep::WaitingForPlugIn:
        m_page.CloseReplug();
        break;
    case RunStep::ClearingPoi:
        m_page.CloseWait();
        ShowMessage(Text(TextId::PoiCleared), Text(TextId::VekCaption));
        m_page.Enable(Ctl::ClearPoi, true);
        ResetPageAfterRun();
        break;
    default:
        break;
    }
}

void UpdatePresenter::StepFailed(const StepFailure& failure)
{
    switch (failure.step) {
    case RunStep::CheckingGivenDatabase:
        // This check fails before the port is opened, so no wait dialog is closed here.
        // ResetPageAfterRun does the unlocking.
        ShowMessages(failure);
        ResetPageAfterRun();
        m_page.Enable(Ctl::RegionCombo, true);
        break;
    case RunStep::MakingWorkFolder:
        m_page.CloseWait();
        ShowMessages(failure);
        Unlock();
        ResetPageAfterRun();
        m_page.Enable(Ctl::RegionCombo, true);
        break;
    case RunStep::OpeningPort:
    case RunStep::Linking:
        LinkStepPresenter::StepFailed(failure);
        SetUpdateCaption(UpdateCaption::Update);
        ResetPageAfterRun();
        // A cancelled link, or a port that failed to open, leaves Query disabled after the reset.
        if (failure.step == RunStep::Linking && !failure.cancelled) {
            m_page.Enable(Ctl::Query, true);
        }
        break;
    case RunStep::ReadingDbVersion:
    case RunStep::ReadingRegion:
        m_page.CloseWait();
        Unlock();
        ShowMessages(failure);
        ResetPageAfterRun();
        // Only Update and Identify runs get their buttons back here; a query's buttons are left as
        // the reset sets them.
        if (UpdateKind()) {
            m_page.Enable(Ctl::Update, true);
            m_page.Enable(Ctl::Query, true);
            m_page.Enable(Ctl::ClearPoi, true);
        }
        break;
    case RunStep::ReadingDeviceId:
        m_page.CloseWait();
        Unlock();
        ShowMessages(failure);
        m_page.Enable(Ctl::Update, true);
        ResetPageAfterRun();
        m_page.Enable(Ctl::Query, true);
        m_page.Enable(Ctl::ClearPoi, true);
        SetUpdateCaption(UpdateCaption::Update);
        break;
    case RunStep::ReadingOfferedDbVersion:
    case RunStep::Downloading:
        ShowMessages(failure);
        SetUpdateCaption(UpdateCaption::Update);
        m_page.Enable(Ctl::Update, true);
        m_page.CloseWait();
        ResetPageAfterRun();
        m_page.Enable(Ctl::Query, true);
        m_page.Enable(Ctl::ClearPoi, true);
        m_page.Enable(Ctl::RegionCombo, true);
        m_page.Focus(Ctl::Update);
        break;
    case RunStep::CuttingDatabase:
        // Nothing in the unit was touched: the page is ready for another run.
        if (failure.workFile) {
            m_page.CloseWait();
        }
        ShowMessages(failure);
        Unlock();
        ResetPageAfterRun();
        m_page.Enable(Ctl::RegionCombo, true);
        break;
    case RunStep::DeletingFile:
        Unlock();
        m_page.Enable(Ctl::Update, true);
        ResetPageAfterRun();
        ShowMessages(failure);
        break;
    case RunStep::SendingFile:
        // A cancelled send simply resets the page. Otherwise the page stays locked, with upload
        // and browse off, and m_transferFailed tells RunEnded or UnitCameBack what follows.
        if (failure.cancelled) {
            ResetPageAfterRun();
            break;
        }
        ShowMessages(failure);
        m_page.Enable(Ctl::DbUpload, false);
        m_page.Enable(Ctl::Browse, false);
        m_transferFailed = true;
        break;
    case RunStep::WaitingForUnplug:
    case RunStep::WaitingForPlugIn:
        // A failed unplug or plug-in wait only closes the dialog; RunEnded then decides on the
        // page.
        m_page.CloseReplug();
        break;
    case RunStep::ClearingPoi:
        m_page.CloseWait();
        ShowMessages(failure);
        m_page.Enable(Ctl::ClearPoi, true);
        ResetPageAfterRun();
        break;
    default:
        break;
    }
}

void UpdatePresenter::Learnt(UnitFact fact, const UnitIdentity& unit, bool legacyFirmware)
{
    switch (fact) {
    case UnitFact::Firmware:
        m_sheet.legacyFirmware = legacyFirmware;
        m_page.SetText(Ctl::FwVersion, unit.firmwareVersion);
        break;
    case UnitFact::Files:
        break;
    case UnitFact::DbVersion:
        m_page.SetText(Ctl::Region, unit.regionName);
        // A query ends once the database version is known. The check box is ticked whatever the
        // version, and the page is reset at once.
        if (m_kind == UpdateRunKind::Query) {
            m_page.SetChecked(Ctl::DbCheck, true);
            m_page.SetText(Ctl::DbVersion, unit.dbVersionText);
            ResetPageAfterRun();
            break;
        }
        // For other kinds, the check box is ticked only when ff00, ff01 and ff02 are all nonzero.
        // If ff02 is zero, the box keeps its state.
        if (unit.ff00.value != 0 && unit.ff01.value != 0 && unit.ff02.value != 0) {
            m_page.SetChecked(Ctl::DbCheck, true);
        }
        m_page.SetText(Ctl::DbVersion, unit.dbVersionText);
        break;
    case UnitFact::DeviceId:
        m_page.SetText(Ctl::DeviceId, unit.deviceId);
        break;
    case UnitFact::OfferedDbVersion:
        m_page.SetText(Ctl::OfferedDbVersion, FormatDbVersion(unit.offeredDbVersion));
        break;
    case UnitFact::SecondFirmware:
    case UnitFact::Params:
        break;  // the parameter page's
    }
}

void UpdatePresenter::UnitCameBack(const UnitBack& back)
{
    // This arrives between two passes of the update. The failure flag is cleared before the
    // handler hears the new port, and ShowUpdateStarting then locks the page as at a run's start.
    m_transferFailed = false;
    SetUpdateCaption(UpdateCaption::Update);
    if (m_onUnitBack) {
        m_onUnitBack(back);
    }
    ShowUpdateStarting();
    // The new pass relinks and relists, so its linking and base caption start afresh.
    m_linked = false;
    m_baseCaption.clear();
}

void UpdatePresenter::RunEnded(const RunOutcome& outcome)
{
    switch (m_kind) {
    case UpdateRunKind::Update:
        // leftCurrent is tested first; such an outcome is not treated as the plain success below.
        if (outcome.leftCurrent) {
            // Nothing was deleted or sent: the page is given back with its own message instead of
            // the success box.
            m_page.CloseWait();
            GiveBackAfterInstall();
            ShowMessage(FormattedText(Text(TextId::UnitAlreadyCurrent), FormatDbVersion(outcome.unit.dbVersion), {}),
                        m_page.ApplicationTitle());
        } else if (outcome.Succeeded()) {
            ShowMessage(Text(TextId::UpdateSucceeded), m_page.ApplicationTitle());
        } else if (m_transferFailed) {
            // No new pass after the failed transfer: the page is usable again.
            Unlock();
            m_page.Enable(Ctl::RegionCombo, true);
            m_sheet.connected = false;
        }
        break;
    case UpdateRunKind::Identify:
        if (outcome.Succeeded()) {
            m_page.CloseWait();
            ResetPageAfterRun();
        }
        break;
    case UpdateRunKind::Query:
        // m_linked is true only if a Linking step ended in this run.
        if (m_linked) {
            // The query ends with the page usable again; the sheet is left unlocked so that its busy
            // flag does not claim a device operation that has ended.
            ResetPageAfterRun();
            m_page.CloseWait();
        } else if (outcome.result == RunResult::PortOpenFailed && m_page.Checked(Ctl::DbOnly)) {
            SetUpdateCaption(UpdateCaption::DbCheck);
        }
        break;
    case UpdateRunKind::PoiClear:
        // A POI clear updates the page in its ClearingPoi end or failure report, so nothing is
        // left for here.
        break;
    }
}
