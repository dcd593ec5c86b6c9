#pragma once
#include <string>

#include "run/run_outcome.h"

// One line in English for logs and the command line: what happened, and for a unit left without
// its database what to do.
std::string DescribeOutcome(const RunOutcome& outcome);

// The same line without the advice: for tables and documents that say per unit what went wrong
// and give the advice their own way.
std::string DescribeWhatHappened(const RunOutcome& outcome);
