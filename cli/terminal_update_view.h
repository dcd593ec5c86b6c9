#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "update/update_view.h"

// The update page's state as a terminal keeps it, for the views that print it: the texts, the port
// list, the wait dialog and the progress range, each behind one mutex (the transfer callback and
// the run may call from different threads). A terminal has no buttons, focus, sheet or replug
// window; those calls change nothing. What is printed, and where, is the concrete view's.
class TerminalUpdateView : public UpdateView {
public:
    void SetText(Ctl id, const std::string& text) override;
    std::string Text(Ctl id) override;
    void Enable(Ctl, bool) override {}
    void SetChecked(Ctl, bool) override {}
    bool Checked(Ctl) override { return false; }
    void SetProgress(int position) override;
    void SetProgressRange(int total) override;
    void Focus(Ctl) override {}
    void SetPorts(const std::vector<std::string>& names) override;
    std::vector<std::string> Ports() override;
    void SelectPort(int index) override;
    int SelectedPort() override;
    void ShowWait() override;
    bool WaitShowing() override;
    std::string WaitCaption() override;
    void SetWaitCaption(const std::string& caption) override;
    void CloseWait() override;
    void ShowReplug() override {}
    void CloseReplug() override {}
    void EnableSheet(bool) override {}
    void EnableCloseBox() override {}
    std::string ApplicationTitle() override { return "vekutil"; }

protected:
    // The texts a run ends with when it did its job: printed as results, not errors.
    static bool IsSuccessMessage(const std::string& text);

    // Each is called with m_mutex held. The step text (Ctl::Status), and whether it changed.
    virtual void ShowStatus(const std::string& text, bool changed) = 0;
    // The wait dialog's caption as it appears or changes; changed is false when it was set again
    // to what it was.
    virtual void ShowWaitCaption(const std::string& caption, bool changed) = 0;
    virtual void ShowProgress(int position, int total) = 0;

    std::mutex m_mutex;

private:
    std::map<Ctl, std::string> m_texts;
    std::vector<std::string> m_ports;
    int m_selected = -1;
    bool m_waitShowing = false;
    std::string m_waitCaption;
    int m_progressTotal = 0;
};
