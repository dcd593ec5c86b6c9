/*
 * Stands in for the update window in tests: each override stores what was set on a control (text,
 * enabled, checked, progress, port list and selection, wait and sheet state) in maps and fields,
 * and the accessors read it back. Status texts, messages, questions, wait captions and replug
 * steps are also appended to one ordered log, so a test can check both the final state and the
 * order in which the user would have seen things. A single mutex guards everything, so a run on
 * another thread and the test can use the view at the same time.
 */
#pragma once
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "update/update_view.h"

// An update view that keeps what the runs did to it: the texts and states of the controls, and a
// log of the calls that matter to the user (messages, dialogs, locks) in order.
class RecordingView : public UpdateView {
public:
    // Atomic because ReplugCancelled reads it without the mutex while the test may change it from
    // its own thread.
    std::atomic<bool> replugCancelled{true};  // the user ends the replug dialog at once
    // A plain field, so the test should set it before the run asks.
    bool yesAnswer = true;  // what the Yes/No question answers

    void SetText(Ctl id, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts[id] = text;
        // Clearing the status with an empty text is not logged, only texts the user would read.
        if (id == Ctl::Status && !text.empty()) {
            m_log.push_back("status:" + text);
        }
    }
    std::string Text(Ctl id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A control never set reads as an empty string, because operator[] inserts a default
        // entry.
        return m_texts[id];
    }
    void Enable(Ctl id, bool enable) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_enabled[id] = enable;
    }
    bool Enabled(Ctl id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // False for a control never enabled or disabled.
        return m_enabled[id];
    }
    void SetChecked(Ctl id, bool checked) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_checked[id] = checked;
    }
    bool Checked(Ctl id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_checked[id];
    }
    void SetProgress(int position) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress = position;
    }
    void SetProgressRange(int total) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_range = total;
    }
    void Focus(Ctl) override {}
    void SetPorts(const std::vector<std::string>& names) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ports = names;
        // A new port list drops the old selection, since its index may no longer point at the same
        // name.
        m_selected = -1;
    }
    std::vector<std::string> Ports() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ports;
    }
    void SelectPort(int index) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Any index outside the list, such as 3 with two ports or -1, leaves nothing selected.
        m_selected = index >= 0 && index < static_cast<int>(m_ports.size()) ? index : -1;
    }
    int SelectedPort() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_selected;
    }
    void Message(const std::string& text, const std::string& caption) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(text);
        // Text and caption are joined with "|" so a test can match both in one entry.
        m_log.push_back("message:" + text + "|" + caption);
    }
    bool AskYesNo(const std::string& text, const std::string&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back("ask:" + text);
        // Every question is logged and always gets the same prepared answer.
        return yesAnswer;
    }
    void ShowWait() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first ShowWait sets the default caption; a caption changed by SetWaitCaption
        // survives later ShowWait calls. Showing the wait dialog is not logged.
        if (!m_waitShowing) {
            m_waitShowing = true;
            m_waitCaption = "請稍候";
        }
    }
    bool WaitShowing() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waitShowing;
    }
    std::string WaitCaption() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waitCaption;
    }
    void SetWaitCaption(const std::string& caption) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waitCaption = caption;
        m_log.push_back("wait:" + caption);
    }
    void CloseWait() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waitShowing = false;
    }
    void ShowReplug() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back("replug");
    }
    void SetReplugPrompt(ReplugPrompt prompt) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(prompt == ReplugPrompt::Unplug ? "prompt:unplug" : "prompt:plug-in");
    }
    // Without the lock, because the field is atomic.
    bool ReplugCancelled() override { return replugCancelled; }
    void CloseReplug() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back("replug-closed");
    }
    void EnableSheet(bool enable) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sheetEnabled = enable;
    }
    void EnableCloseBox() override {}
    std::string ApplicationTitle() override { return "VekUtility"; }

    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    // Empties only the message list; the log keeps its message entries.
    void ClearMessages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    bool Logged(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_log.begin(), m_log.end(), entry) != m_log.end();
    }
    bool SheetEnabled()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sheetEnabled;
    }
    int Progress()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }

private:
    std::mutex m_mutex;
    std::map<Ctl, std::string> m_texts;
    std::map<Ctl, bool> m_enabled;
    std::map<Ctl, bool> m_checked;
    std::vector<std::string> m_ports;
    int m_selected = -1;
    int m_progress = 0;
    int m_range = 0;
    bool m_waitShowing = false;
    std::string m_waitCaption;
    // Starts enabled, so a test sees false only when a run disabled the sheet.
    bool m_sheetEnabled = true;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_log;
};
