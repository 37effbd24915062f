// The command line: four paths, four flags and the help words.
#pragma once

#include <string>
#include <vector>

#include "toolkit/bounded_text.h"

// Ten slots; slot 1 is slots[0]. Before parsing a slot holds its switch
// text; after it, that text when nothing matched, "TRUE" for a whole word or
// a word of its comma list, or the rest of the argument (upper case) for a
// prefix. Slot 10 is spare.
struct SwitchTable {
  Text slots[10];
  // For a slot that took a value, the value as the word gave it: its own
  // case, and whole, however long.
  std::string given[10];
};

// Rewrites each slot that a word matches: every word in upper case is tried
// on slots 1 to 10 against the slot's current text, and the first slot that
// matches takes it. Unmatched words are ignored. With ignored given, each
// word that sets no switch of its own gets a line there (without
// "xferwat: ") that names it and says what was taken instead.
void ParseSwitchWords(SwitchTable& table, const std::vector<std::string>& words,
                      std::vector<std::string>* ignored = nullptr);

// A path value longer than a path holds, and what it became.
struct CutValue {
  std::string switchText;  // "/L:"
  std::string given;       // the value as the word gave it
  std::string became;      // its first 71 characters, in upper case
};

// What the command line asks of the run.
struct RunOptions {
  PathText logPath;
  PathText lastCallPath;
  PathText semaphoreDir;
  PathText passwordPath;  // empty when none is given
  bool helpAsked = false;
  bool autoMode = false;
  bool crash = false;
  bool imm = false;
  bool kill = false;
  std::vector<CutValue> cuts;  // the path values cut, in slot order
  // For each word that is no switch, or that the overlap of words turned
  // into something else, in order: what became of it.
  std::vector<std::string> ignored;
};

// "the /L: value is longer than 71 characters and is cut: <given> becomes
// <became>", with every byte below 0x20 and 0x7F shown as "?".
std::string CutWords(const CutValue& cut);

// The text with every byte below 0x20 and 0x7F as "?", for a line on
// standard error.
std::string Printable(std::string text);

// The switch step: fills the table and parses the words. A path not given
// is XFERWAT.LOG or LASTCALL.FD in systemDir, and systemDir itself for the
// semaphores. A help word sets helpAsked; the caller shows the usage text
// and ends with 0.
RunOptions ApplySwitchWords(const PathText& systemDir, const std::vector<std::string>& words);

// The eleven lines of the usage text, each ended.
void ShowUsage();
