#pragma once
#include <map>
#include <mutex>
#include <string>

#include "cli/terminal_run_view.h"
#include "maintenance/voice_upload_view.h"

// The voice file page on a terminal: two live lines, the file being sent with its percentage and
// the files done ("%d / %d") with theirs, redrawn in place on a terminal with messages printed above
// them; otherwise each new status and count is a line of its own, so logs stay short.
class VoiceTerminalView : public TerminalRunView<VoiceUploadView> {
public:
    // assumeYes answers the format's question without asking.
    explicit VoiceTerminalView(bool assumeYes);

    void SetText(VoiceCtl id, const std::string& text) override;
    std::string Text(VoiceCtl id) override;
    void Enable(VoiceCtl, bool) override {}
    void SetProgress(VoiceCtl bar, int percent) override;
    // The folder comes from the command line.
    std::filesystem::path ChooseFolder(const std::string&) override { return {}; }

    // Leaves the live lines as they are; later output starts below them.
    void Finish();

protected:
    void PrintLine(const std::string& line, bool error) override;

private:
    std::string FileLine() const;
    std::string CountLine() const;
    void DrawLocked();
    void EraseLocked();

    const bool m_live;
    std::mutex m_mutex;
    std::map<VoiceCtl, std::string> m_texts;
    std::map<VoiceCtl, int> m_percent;
    bool m_drawn = false;
};
