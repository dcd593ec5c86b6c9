#pragma once
#include <windows.h>

#include <optional>

#include "shell/program_title.h"

// The file version of the running executable from its version resource: major and minor from the
// most significant double word, build and revision from the least. False when the executable has
// no version resource.
BOOL GetAppFileVersion(WORD* pwMajor, WORD* pwMinor, WORD* pwBuild, WORD* pwRevision);
std::optional<ProgramVersion> AppFileVersion();
