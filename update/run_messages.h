#pragma once
#include <string>
#include <vector>

#include "run/run_observer.h"

// The caption a run's message box carries.
enum class MessageCaption {
    Application,  // the application's title
    Vek,  // "Vek Utility"
    Error,  // "錯誤"
    SystemError,  // "Error"
};

struct RunMessage {
    std::string text;
    MessageCaption caption = MessageCaption::Application;
};

// The message boxes that tell the user of a failed step of the update page's runs, in the order
// they are shown; none for a step the user cancelled. The desktop programs show them as boxes,
// vekutil prints them.
std::vector<RunMessage> FailureMessages(const StepFailure& failure);

// The texts of a run that did its job: "更新成功，請拔除主機！" and "刪除完成!".
RunMessage UpdateSucceededMessage();
RunMessage PoiClearedMessage();
