#pragma once
#include <string>
#include <vector>

// The port combo's entries and selection as port discovery changes them while the window is open.
struct PortListState {
    std::vector<std::string> ports;
    int selected = -1;  // index into ports, -1 for none

    bool operator==(const PortListState&) const = default;
};

// The list after a scan that found `listed`: the user's selection stays when its port is still
// listed (wherever it now stands); otherwise the first port that was not listed before is
// selected, so a unit plugged in while nothing (or a port now gone) was selected is ready for the
// Update button; otherwise nothing is selected, rather than another unit than the one chosen.
PortListState FollowDiscovery(const PortListState& before, const std::vector<std::string>& listed);
