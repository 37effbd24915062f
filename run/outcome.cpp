// STUB: to be replaced by the outcome handling.
#include "run/outcome.h"
#include "run/run_state.h"
void HandleOutcome() { EndRun(0); }
