// The command line: four paths, four flags and the help words.
#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"
#include "toolkit/bounded_text.h"

struct SwitchTable {
  Text slots[10];  // slot 1 is slots[0]
};

// Rewrites each slot that an argument matches: "TRUE" for a whole word or a
// word of the slot's comma list, the rest of the argument for a prefix.
void ParseSwitches(SwitchTable& table);
void ParseSwitchWords(SwitchTable& table, const std::vector<std::string>& words);

// The switch step: fills the table, parses the command line and sets the
// run's paths and flags; a help word shows the usage text and ends with 0.
void ApplySwitches(RunState& state);

// The eleven lines of the usage text, each ended.
void ShowUsage();
