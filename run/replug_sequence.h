#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/port_discovery.h"
#include "run/link_step.h"

// The periods of the replug step.
struct ReplugTiming {
    std::chrono::milliseconds poll{500};  // the unit's ports are looked at this often
    std::chrono::milliseconds pauseAfterGone{1000};
    // The unit is back: two pauses before the end, which give its port time to settle (on Linux
    // the device node and its access rights arrive after the unit is listed).
    std::chrono::milliseconds pauseBeforeStop{500};
    std::chrono::milliseconds pauseAfterStop{500};
};

// How the replug step lists the unit ports: port discovery (ScanPorts), or a script in tests.
using PortListFn = std::function<PortScan()>;

// Follows the unit whose transfer failed through the ports discovery lists, one look at a time,
// whatever else is plugged in: it has gone when its port is no longer listed, and it is back when
// a unit port is listed that was not listed at any look while it was gone, under its old name or
// another one (another socket gives another COM number; a name may be taken by another unit).
// A port that appeared in the very look that found the unit gone may be the unit itself, pulled
// and plugged into another socket between two looks. When several ports qualify, its old name
// wins, else the first listed.
class ReplugWatch {
public:
    enum class Seen { There, Gone, Back };

    // The port as the run opened it: a listed name (ttyACM7, COM7) or a device path, of which the
    // last part is the name discovery lists (/dev/ttyACM7).
    explicit ReplugWatch(const std::string& port);

    Seen Look(const std::vector<std::string>& listed);
    // The name watched; once Back, the port the unit came back on.
    const std::string& Port() const { return m_port; }

private:
    std::string m_port;
    Seen m_seen = Seen::There;
    std::optional<std::vector<std::string>> m_previous;  // the last look while the unit was there
    std::set<std::string> m_listedWhileGone;
};

// Where the unit came back: its port, and every unit port that look listed.
struct UnitBack {
    std::string port;
    std::vector<std::string> listed;
};

// Guides the user through replugging the unit on `port` after a failed transfer: the step
// WaitingForUnplug until the unit's port has gone, then WaitingForPlugIn (reported on the look after
// the pause) until the unit is back, and the end one second later; the observer is asked whether
// the user ended the wait. A look whose scan
// failed says nothing about the unit and is skipped. Where the unit came back when it went and
// came back; nothing when the user ended the dialog or the run was cancelled first. A unit that
// is never seen gone keeps the dialog in its first phase.
std::optional<UnitBack> RunReplugSequence(RunContext& ctx, const std::string& port, const PortListFn& listPorts,
                                          const ReplugTiming& timing = {});
