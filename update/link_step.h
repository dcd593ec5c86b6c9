#pragma once
#include <string>

#include "update/run_context.h"
#include "update/run_outcome.h"

// Opens the port and links with the unit: the connection loop shared by every run that talks to
// the unit. The wait dialog shows while it runs. Done when the unit reported a link; otherwise the
// run has ended (its message shown, the link closed, the page unlocked) and the outcome says why.
RunOutcome OpenLink(RunContext& ctx, const std::string& port);
