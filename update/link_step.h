#pragma once
#include <atomic>
#include <optional>
#include <string>

#include "update/firmware_options.h"
#include "update/run_outcome.h"
#include "update/run_view.h"
#include "update/sheet_state.h"

class CSerialComm;

// What a run works with, whichever page it belongs to: the link it alone opens and closes, its
// page's view, the flags the window's pages share, and the flag that cancels it.
template <typename View>
struct RunContextOf {
    CSerialComm& link;
    View& view;
    SheetState& sheet;
    const std::atomic<bool>* cancel = nullptr;
    // The text of the last message box the run showed.
    std::string lastMessage;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
    // The same run as the link step sees it.
    RunContextOf<RunView> Link() { return {link, view, sheet, cancel, {}}; }
};

// The run as the link step sees it: any page's view.
using LinkContext = RunContextOf<RunView>;

// Opens the port and links with the unit: the connection loop every run that talks to the unit
// starts with, whichever page it belongs to. The wait dialog shows while it runs. From here on a
// read error of a file the link sends shows in the run's view, in a box captioned "Error". Done when the
// unit reported a link. Otherwise the link is closed again, the wait dialog closed, the message
// shown ("無法連結裝置，請重試" or "無法連結裝置,請確認是否選擇到正確通訊埠或請檢查機器") and the outcome
// says why; ending the page's run is the caller's.
RunOutcome OpenLink(LinkContext& ctx, const std::string& port);

// The main firmware's version (command 108 item 1) and the options it implies; the legacy format
// is set on the link and the sheet accordingly. Nothing when the unit did not answer: the link and
// the sheet then assume newer firmware and the options keep their defaults.
std::optional<std::string> ReadMainFirmware(LinkContext& ctx, FirmwareOptions* options);

// OpenLink for a run of any page; the link step's message becomes the run's last message.
template <typename View>
RunOutcome OpenLinkFor(RunContextOf<View>& ctx, const std::string& port)
{
    LinkContext link = ctx.Link();
    RunOutcome outcome = OpenLink(link, port);
    if (!link.lastMessage.empty()) {
        ctx.lastMessage = link.lastMessage;
    }
    return outcome;
}
