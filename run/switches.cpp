// STUB: to be replaced by the switch step.
#include "run/switches.h"
void ParseSwitches(SwitchTable&) {}
void ParseSwitchWords(SwitchTable&, const std::vector<std::string>&) {}
void ApplySwitches(RunState&) {}
void ShowUsage() {}
