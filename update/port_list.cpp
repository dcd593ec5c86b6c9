/*
 * Rebuilds the port combo after each discovery scan: the chosen port is kept by name, or else the
 * first newly listed port is selected, or else nothing is.
 */
#include "update/port_list.h"

#include <algorithm>

namespace {

bool Listed(const std::vector<std::string>& ports, const std::string& name)
{
    return std::find(ports.begin(), ports.end(), name) != ports.end();
}

int IndexOf(const std::vector<std::string>& ports, const std::string& name)
{
    return static_cast<int>(std::find(ports.begin(), ports.end(), name) - ports.begin());
}

}  // namespace

PortListState FollowDiscovery(const PortListState& before, const std::vector<std::string>& listed)
{
    PortListState after{listed, -1};
    // An index outside the old list counts as no selection, so -1 or a stale index goes straight
    // to the search for a new port.
    const bool hadSelection = before.selected >= 0 && before.selected < static_cast<int>(before.ports.size());
    if (hadSelection) {
        const std::string& chosen = before.ports[static_cast<std::size_t>(before.selected)];
        if (Listed(listed, chosen)) {
            after.selected = IndexOf(listed, chosen);
            return after;
        }
    }
    for (const std::string& port : listed) {
        if (!Listed(before.ports, port)) {
            after.selected = IndexOf(listed, port);
            break;
        }
    }
    return after;
}
