#pragma once
#include <filesystem>
#include <string>

#include "run/run_view.h"

// The controls of the voice file page that its runs and handlers touch, by their dialog ids.
enum class VoiceCtl : int {
    Status = 1034,  // "%s　上傳中" / "%s　上傳完成"
    Format = 1036,  // "格式化 flash　"
    FilesProgress = 1046,  // files sent, in percent of the files listed
    FileProgress = 1051,  // the file being sent, in percent
    Spare = 1057,  // a static that stays empty
    Browse = 1060,  // "..."
    Upload = 1061,  // "語音檔上傳"
    Count = 1062,  // "%d / %d"
};

// How the voice file page's runs show themselves, besides what every run shows.
class VoiceUploadView : public RunView {
public:
    virtual void SetText(VoiceCtl id, const std::string& text) = 0;
    virtual std::string Text(VoiceCtl id) = 0;
    virtual void Enable(VoiceCtl id, bool enable) = 0;
    // Bars 1046 and 1051, in percent (0 to 100).
    virtual void SetProgress(VoiceCtl bar, int percent) = 0;
    // The folder chooser with its title, owned by the page; the chosen folder, empty when the user
    // cancelled (or the front end did not take the folder and said why).
    virtual std::filesystem::path ChooseFolder(const std::string& title) = 0;
};

// The page's part of the sheet's control lock: buttons 1036, 1060 and 1061.
inline void EnablePageButtons(VoiceUploadView& view, bool enable)
{
    view.Enable(VoiceCtl::Format, enable);
    view.Enable(VoiceCtl::Browse, enable);
    view.Enable(VoiceCtl::Upload, enable);
}
