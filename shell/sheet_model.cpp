#include "shell/sheet_model.h"

#include <optional>

SheetModel::SheetModel(SheetView& view, bool advanced) : m_view(view), m_advanced(advanced) {}

std::vector<SheetPage> SheetModel::Pages() const
{
    if (m_advanced) {
        return {SheetPage::Update, SheetPage::Params, SheetPage::Voice, SheetPage::About};
    }
    return {SheetPage::Update, SheetPage::About};
}

bool SheetModel::Busy() const
{
    m_thread.Check("SheetModel::Busy");
    // A run counts from its start, before it has locked anything.
    return m_state.busy || m_view.RunActive();
}

void SheetModel::SetClosing()
{
    m_thread.Check("SheetModel::SetClosing");
    m_closing = true;
}

bool SheetModel::Closing() const
{
    m_thread.Check("SheetModel::Closing");
    return m_closing;
}

bool SheetModel::MayClose() const
{
    return !Closing() && !Busy();
}

void SheetModel::OnMaintenanceLock(bool enable)
{
    m_thread.Check("SheetModel::OnMaintenanceLock");
    m_view.LockUpdatePage(enable);
}

void SheetModel::OnSheetLock(bool enable)
{
    m_thread.Check("SheetModel::OnSheetLock");
    m_view.EnableMaintenancePages(enable);
    m_view.EnableCloseBox(enable);
}

void SheetModel::EnableCloseBox(bool enable)
{
    m_thread.Check("SheetModel::EnableCloseBox");
    m_view.EnableCloseBox(enable);
}

void SheetModel::OnTransferProgress(std::int64_t done, std::int64_t total)
{
    m_thread.Check("SheetModel::OnTransferProgress");
    const SheetPage page = m_state.runPage;
    if (page == SheetPage::Update || (m_advanced && page == SheetPage::Voice)) {
        m_view.ShowTransferProgress(page, done, total);
    }
}

PortCommandAnswer SheetModel::OnPortCommand(std::string_view message)
{
    if (Closing()) {
        return {false, Text(port_command_refusal::kClosing)};
    }
    if (Busy()) {
        return {false, Text(port_command_refusal::kBusy)};
    }
    const std::optional<PortCommand> command = ParsePortCommand(message);
    if (!command) {
        return {false, Text(port_command_refusal::kMalformed)};
    }
    // Bytes that are no text in this system's encoding do not name the file the sender meant.
    const std::optional<std::filesystem::path> dbFile = m_view.CommandFile(command->dbFile);
    if (!dbFile) {
        return {false, Text(port_command_refusal::kMalformed)};
    }
    // The unit may have been plugged in a moment ago; a port number no listed port has is
    // refused rather than another unit updated.
    m_view.RefreshPorts();
    if (!m_view.SelectPortNumber(command->portNumber)) {
        return {false, PortNotListedText(command->portNumber, m_view.ListedPorts())};
    }
    m_view.StartUpdateWith(*dbFile);
    if (!m_view.RunActive()) {
        return {false, Text(port_command_refusal::kNotStarted)};
    }
    return {true, {}};
}

void SheetModel::ShowUpdatePageWhenIdle()
{
    if (Closing()) {
        return;
    }
    // Asked for by the run that is still going: the update page, being shown, starts its run only
    // once the window's one worker is free.
    if (Busy()) {
        m_view.LookAgainLater();
        return;
    }
    m_view.ShowUpdatePage();
}

void SheetModel::OnIdleLook()
{
    ShowUpdatePageWhenIdle();
}
