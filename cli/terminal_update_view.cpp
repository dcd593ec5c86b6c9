/*
 * Keeps the update page's state for terminal views under m_mutex. Status, wait caption and
 * progress changes are passed on to the subclass's Show hooks while the lock is still held. Each
 * setter records the new value before calling its hook and passes a changed flag, so a hook can
 * skip a repeated text.
 */
#include "cli/terminal_update_view.h"

#include "text/catalogue.h"

bool TerminalUpdateView::IsSuccessMessage(const std::string& text)
{
    return text == ::Text(TextId::UpdateSucceeded) || text == ::Text(TextId::PoiCleared);
}

void TerminalUpdateView::SetText(Ctl id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compared before storing. Only the status control reaches a hook; other controls are only
    // stored.
    const bool changed = m_texts[id] != text;
    m_texts[id] = text;
    if (id == Ctl::Status) {
        ShowStatus(text, changed);
    }
}

std::string TerminalUpdateView::Text(Ctl id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts[id];
}

void TerminalUpdateView::SetProgressRange(int total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored only; ShowProgress receives it with every position. It is 0 until set.
    m_progressTotal = total;
}

void TerminalUpdateView::SetProgress(int position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ShowProgress(position, m_progressTotal);
}

void TerminalUpdateView::SetPorts(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ports = names;
    // A new port list drops the selection, because the old index may now name another port.
    m_selected = -1;
}

std::vector<std::string> TerminalUpdateView::Ports()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ports;
}

void TerminalUpdateView::SelectPort(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An index out of range, -1 included, clears the selection.
    m_selected = index >= 0 && index < static_cast<int>(m_ports.size()) ? index : -1;
}

int TerminalUpdateView::SelectedPort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selected;
}

void TerminalUpdateView::ShowWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second ShowWait while one is showing does nothing. Otherwise the caption is reset to the
    // default text and shown.
    if (m_waitShowing) {
        return;
    }
    m_waitShowing = true;
    m_waitCaption = ::Text(TextId::WaitCaption);
    ShowWaitCaption(m_waitCaption, true);
}

bool TerminalUpdateView::WaitShowing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitShowing;
}

std::string TerminalUpdateView::WaitCaption()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitCaption;
}

void TerminalUpdateView::SetWaitCaption(const std::string& caption)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool changed = caption != m_waitCaption;
    m_waitCaption = caption;
    // The hook runs even when the caption is unchanged, with changed false.
    ShowWaitCaption(caption, changed);
}

void TerminalUpdateView::CloseWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the flag is cleared; the caption stays until the next ShowWait replaces it.
    m_waitShowing = false;
}
