// The program's one run, from start-up to the exit code.
#pragma once

#include "run/run_state.h"

// Runs every step in its order; never returns.
[[noreturn]] void RunSequence();
