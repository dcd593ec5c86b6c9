/*
 * Test doubles for the maintenance views: RecordingRunView adds the run-wide calls (messages,
 * yes/no questions, the wait dialog, the sheet's enable state) on top of any view base. The params
 * and voice views add per-control texts, enabled flags, bar histories and scripted answers for the
 * dialog and the folder chooser. All recorded state, the derived views' maps included, sits behind
 * one mutex, so a run on another thread can write while the test reads copies. The log is one
 * ordered list of strings with prefixes such as "message:", "ask:" and "choose:", so a test can
 * check the order in which things reached the user.
 */
#pragma once
// Views for the maintenance runs that keep what the runs did to them: the texts of the controls,
// their enabled state, the bars, and a log of what matters to the user (messages, questions, the
// wait dialog, the sheet's lock) in order.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "maintenance/config_setting_model.h"
#include "maintenance/device_params_view.h"
#include "maintenance/voice_upload_view.h"

template <typename Base>
class RecordingRunView : public Base {
public:
    bool yesAnswer = true;  // what the Yes/No question answers

    // Keeps the text alone in the message list and, in the log, text and caption joined by a bar,
    // e.g. "message:T|C" for text T and caption C.
    void Message(const std::string& text, const std::string& caption) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(text);
        m_log.push_back("message:" + text + "|" + caption);
    }
    // The caption is ignored; the question is logged before the fixed answer is returned.
    bool AskYesNo(const std::string& text, const std::string&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back("ask:" + text);
        return yesAnswer;
    }
    // Logs only a change from hidden to shown, so repeated calls while it is up add no entries;
    // CloseWait mirrors this.
    void ShowWait() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_waitShowing) {
            m_waitShowing = true;
            m_log.push_back("wait-shown");
        }
    }
    bool WaitShowing() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waitShowing;
    }
    // The caption is fixed: SetWaitCaption below drops what it is given, so this never reflects
    // it.
    std::string WaitCaption() override { return "請稍候"; }
    void SetWaitCaption(const std::string&) override {}
    void CloseWait() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_waitShowing) {
            m_waitShowing = false;
            m_log.push_back("wait-closed");
        }
    }
    // False is logged as "lock" and true as "unlock".
    void EnableSheet(bool enable) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(enable ? "unlock" : "lock");
    }
    void EnableCloseBox() override {}
    std::string ApplicationTitle() override { return "VekUtility"; }

    // Returns a copy taken under the lock, so the caller can look at it while a run keeps adding.
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    // Compares whole entries, not prefixes.
    bool Logged(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_log.begin(), m_log.end(), entry) != m_log.end();
    }

protected:
    // Lets the derived views append under the same lock, so their entries fall in call order among
    // the base's.
    void AddLog(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(entry);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_log;
    bool m_waitShowing = false;
};

class RecordingParamsView : public RecordingRunView<DeviceParamsView> {
public:
    // Plays the user in the parameter dialog: changes the model and answers OK (true) or Cancel.
    std::function<bool(ConfigSettingModel&)> dialog = [](ConfigSettingModel& model) { return !model.Ok(); };

    void SetText(ParamsCtl id, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts[id] = text;
    }
    // A control never set reads as an empty text, and Enabled as false, because operator[] inserts
    // the default.
    std::string Text(ParamsCtl id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts[id];
    }
    void Enable(ParamsCtl id, bool enable) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_enabled[id] = enable;
    }
    bool Enabled(ParamsCtl id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_enabled[id];
    }
    // Logs "dialog" before the scripted answer runs; AddLog has released the lock by then, so the
    // script may call back into the view.
    bool RunConfigSettingDialog(ConfigSettingModel& model) override
    {
        AddLog("dialog");
        return dialog(model);
    }
    void ShowUpdatePage() override { AddLog("show-update-page"); }

private:
    std::map<ParamsCtl, std::string> m_texts;
    std::map<ParamsCtl, bool> m_enabled;
};

class RecordingVoiceView : public RecordingRunView<VoiceUploadView> {
public:
    std::filesystem::path chosenFolder;  // what the folder chooser returns

    // Only non-empty texts of the status and count controls also go to the log, which places them
    // between the messages in the order they were shown.
    void SetText(VoiceCtl id, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts[id] = text;
        if (!text.empty() && (id == VoiceCtl::Status || id == VoiceCtl::Count)) {
            m_log.push_back(text);
        }
    }
    std::string Text(VoiceCtl id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts[id];
    }
    void Enable(VoiceCtl id, bool enable) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_enabled[id] = enable;
    }
    bool Enabled(VoiceCtl id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_enabled[id];
    }
    // Each call is appended, repeats included.
    void SetProgress(VoiceCtl bar, int percent) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bars[bar].push_back(percent);
    }
    // Every position the bar was set to, in order.
    std::vector<int> Bar(VoiceCtl bar)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bars[bar];
    }
    std::filesystem::path ChooseFolder(const std::string& title) override
    {
        AddLog("choose:" + title);
        return chosenFolder;
    }

private:
    std::map<VoiceCtl, std::string> m_texts;
    std::map<VoiceCtl, bool> m_enabled;
    std::map<VoiceCtl, std::vector<int>> m_bars;
};
