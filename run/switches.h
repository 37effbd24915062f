// The command line: four paths, four flags and the help words.
#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"
#include "toolkit/bounded_text.h"

// Ten slots; slot 1 is slots[0]. Before parsing a slot holds its switch
// text; after it, that text when nothing matched, "TRUE" for a whole word or
// a word of its comma list, or the rest of the argument (upper case) for a
// prefix. Slot 10 is spare.
struct SwitchTable {
  Text slots[10];
};

// Rewrites each slot that a word matches: every word in upper case is tried
// on slots 1 to 10 against the slot's current text, and the first slot that
// matches takes it. Unmatched words are ignored.
void ParseSwitchWords(SwitchTable& table, const std::vector<std::string>& words);

// The switch step: fills the table, parses the command line and sets the
// run's paths and flags; a help word shows the usage text and ends with 0.
// Expects systemDir in state, and the bare names "XFERWAT.LOG" and
// "LASTCALL.FD" in logPath and lastCallPath, which a default prefixes with
// systemDir.
void ApplySwitches(RunState& state);
void ApplySwitchWords(RunState& state, const std::vector<std::string>& words);

// The eleven lines of the usage text, each ended.
void ShowUsage();
