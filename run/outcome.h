// The verdict: console, activity log, repair request and exit code.
#pragma once

// Never returns: ends the run with 0, 13, 14 or 15, or the writer's code.
[[noreturn]] void HandleOutcome();
