/*
 * Carries out a page's view calls on the window's thread through CallOnGuiThread, with m_closing
 * deciding when calls stop being served. Message boxes go through a replaceable function, the wait
 * dialog belongs to this object, and the sheet lock is passed on to the sheet when one is set.
 */
#include "app/page_run_support.h"

#include <QMessageBox>
#include <QWidget>

#include "app/center_over.h"
#include "app/vek_utility_sheet.h"

PageRunSupport::PageRunSupport(QWidget* page, CVekUtilitySheet* sheet) : m_page(page), m_pSheet(sheet), m_waitDlg(page)
{}

void PageRunSupport::Shutdown()
{
    // The flag is set first, so worker calls that arrive while the dialog closes already get their
    // fallbacks.
    m_closing = true;
    m_waitDlg.CloseByOwner();
}

bool PageRunSupport::ShowMessageBox(const QString& text, const QString& caption, bool yesNo)
{
    if (m_showMessageBox) {
        return m_showMessageBox(text, caption, yesNo);
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    m_page->window());
    // True only for the button asked for: Yes in a Yes/No box, OK in an OK box.
    return box.exec() == (yesNo ? QMessageBox::Yes : QMessageBox::Ok);
}

void PageRunSupport::Message(const std::string& text, const std::string& caption)
{
    OnGui([&] { ShowMessageBox(QString::fromStdString(text), QString::fromStdString(caption), false); });
}

bool PageRunSupport::AskYesNo(const std::string& text, const std::string& caption)
{
    // During shutdown the answer is false, read as No.
    return OnGui(false,
                 [&] { return ShowMessageBox(QString::fromStdString(text), QString::fromStdString(caption), true); });
}

void PageRunSupport::ShowWait()
{
    OnGui([&] {
        // An open wait dialog keeps its current caption; a newly shown one starts from the
        // catalogue's wait caption.
        if (!m_waitDlg.isVisible()) {
            m_waitDlg.setWindowTitle(Text(TextId::WaitCaption));
            CenterOver(&m_waitDlg, m_page);
            m_waitDlg.show();
        }
    });
}

bool PageRunSupport::WaitShowing()
{
    return OnGui(false, [&] { return m_waitDlg.isVisible(); });
}

std::string PageRunSupport::WaitCaption()
{
    return OnGui(std::string(), [&] { return m_waitDlg.windowTitle().toStdString(); });
}

void PageRunSupport::SetWaitCaption(const std::string& caption)
{
    OnGui([&] { m_waitDlg.setWindowTitle(QString::fromStdString(caption)); });
}

void PageRunSupport::CloseWait()
{
    OnGui([&] { m_waitDlg.CloseByOwner(); });
}

void PageRunSupport::EnableSheet(bool enable)
{
    OnGui([&] {
        if (m_pSheet != nullptr) {
            m_pSheet->EnableControls(enable);
        }
    });
}

void PageRunSupport::EnableCloseBox()
{
    OnGui([&] {
        if (m_pSheet != nullptr) {
            m_pSheet->SetCloseBoxEnabled(true);
        }
    });
}
