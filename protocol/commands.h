#pragma once
// The nine command classes of the unit.
#include "protocol/cmd104.h"
#include "protocol/cmd108.h"
#include "protocol/cmd109.h"
#include "protocol/cmd113.h"
#include "protocol/cmd114.h"
#include "protocol/cmd995.h"
#include "protocol/cmd996.h"
#include "protocol/cmd997.h"
#include "protocol/cmd999.h"
