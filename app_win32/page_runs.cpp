/*
 * Implements PageRuns's view helpers by wrapping each sheet or wait-dialog call in a lambda and
 * passing it to the sheet's WindowThreadCalls through Run. Calls that return a value give Run a
 * fallback, false or an empty string. ApplicationTitle alone calls the sheet directly, on the
 * caller's thread.
 */
#include "app_win32/page_runs.h"

#include "app_win32/vek_utility_sheet.h"

PageRuns::PageRuns(CVekUtilitySheet& sheet) : m_sheet(sheet), m_calls(sheet.Calls()) {}

void PageRuns::Message(const std::string& text, const std::string& caption)
{
    Run([&] { m_sheet.ShowMessageBox(text, caption, false); });
}

bool PageRuns::AskYesNo(const std::string& text, const std::string& caption)
{
    return Run(false, [&] { return m_sheet.ShowMessageBox(text, caption, true); });
}

void PageRuns::ShowWait()
{
    Run([&] { m_waitDlg.Show(m_sheet.Window(), m_sheet.Hold()); });
}

bool PageRuns::WaitShowing()
{
    return Run(false, [&] { return m_waitDlg.Showing(); });
}

std::string PageRuns::WaitCaption()
{
    return Run(std::string(), [&] { return m_waitDlg.Caption(); });
}

void PageRuns::SetWaitCaption(const std::string& caption)
{
    Run([&] { m_waitDlg.SetCaption(caption); });
}

void PageRuns::CloseWait()
{
    Run([&] { m_waitDlg.Close(); });
}

void PageRuns::EnableCloseBox()
{
    Run([&] { m_sheet.SetCloseBoxEnabled(true); });
}

std::string PageRuns::ApplicationTitle()
{
    return m_sheet.ApplicationTitle();
}
