#pragma once
#include <string>

#include "platform/settings.h"

// The update server as the settings name it, with --host and --ca-file taking their place when
// given (the host's origin then names the option, for messages that say what to fix).
UpdateServerSettings ServerFromOptions(const std::string& host, const std::string& caFile);
