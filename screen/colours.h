// The colours the console starts in.
#pragma once

#include "platform/platform.h"

// Applies green on black (foreground 2, then background 0), the first
// colours of the run on every display these hosts report. Returns the
// failure of the console, which then takes nothing more.
platform::Status SetStartColours();
