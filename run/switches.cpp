// The switch step: the command line matched against a table of switch texts.
#include "run/switches.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "run/console.h"
#include "toolkit/strings.h"

namespace {

// Slot numbers, counted from 1 as the table is.
enum Slot : int {
  kLogSlot = 1,
  kHelpSlot = 2,
  kPasswordSlot = 3,
  kAutoSlot = 4,
  kLastCallSlot = 5,
  kSemaphoreSlot = 6,
  kCrashSlot = 7,
  kImmSlot = 8,
  kKillSlot = 9,
};

constexpr std::string_view kSwitchTexts[9] = {
    "/L:", ",h,H,help,?,/h,", "/P:", "/A", "/S:", "/N:", "CRASH", "IMM", "KILL",
};

constexpr std::string_view kTrue = "TRUE";

Text& SlotText(SwitchTable& table, int slot) { return table.slots[slot - 1]; }

// Whole word, prefix, then comma list; the slot's current text decides.
bool MatchSlot(Text& slot, const Text& argument) {
  Text s = UpperCaseText(slot);
  if (argument == s) {
    slot = kTrue;
  } else if (argument.View().starts_with(s.View())) {
    slot = argument.View().substr(s.length);
  } else if (s.View().find(("," + argument + ",").View()) != std::string_view::npos) {
    slot = kTrue;
  } else {
    return false;
  }
  return true;
}

// A value counts when it is none of "TRUE", the switch text and the empty text.
bool ValueGiven(SwitchTable& table, int slot) {
  std::string_view value = SlotText(table, slot).View();
  return value != kTrue && value != kSwitchTexts[slot - 1] && !value.empty();
}

bool WordGiven(SwitchTable& table, int slot) { return SlotText(table, slot) == kTrue; }

// The slot's value when given, else the fallback. A value longer than a
// path holds is cut, and the cut is kept to be told.
PathText PathFrom(SwitchTable& table, int slot, const PathText& fallback, std::vector<CutValue>& cuts) {
  if (!ValueGiven(table, slot)) return fallback;
  PathText path(SlotText(table, slot));
  if (SlotText(table, slot).length > path.length) {
    cuts.push_back({std::string(kSwitchTexts[slot - 1]), table.given[slot - 1], path.String()});
  }
  return path;
}

bool IsPathSlot(int slot) {
  return slot == kLogSlot || slot == kPasswordSlot || slot == kLastCallSlot || slot == kSemaphoreSlot;
}

// The slot a word fits on a fresh table, 0 for none.
int FreshSlot(const Text& argument) {
  for (int slot = 1; slot <= 9; ++slot) {
    Text text(kSwitchTexts[slot - 1]);
    if (MatchSlot(text, argument)) return slot;
  }
  return 0;
}

// What became of a word that no slot of a switch took; earlier holds, per
// slot, the word that last changed it.
std::string UnmatchedWord(const std::string& word, const Text& argument, const std::string* earlier, const bool* set) {
  std::string shown = Printable(word);
  if (word.starts_with("-")) return shown + " is no switch (switches begin with /) and is ignored";
  if (int slot = FreshSlot(argument); slot != 0 && !earlier[slot - 1].empty()) {
    if (set[slot - 1]) return shown + " is given again and is ignored: the first counts";
    return shown + " is ignored: its switch is taken by the earlier " + Printable(earlier[slot - 1]);
  }
  return shown + " is no switch and is ignored";
}

// What became of a word that slot took, when the word set no switch of its
// own: before is the slot's text it was compared with, after what it left.
std::string TakenWord(const std::string& word, int slot, const Text& before, const Text& after,
                      const std::string& earlier, const std::string& given) {
  std::string shown = Printable(word);
  std::string_view text = kSwitchTexts[slot - 1];
  bool fresh = before.View() == text;
  if (IsPathSlot(slot)) {
    // The switch alone, without a value, keeps the default as asked.
    if (fresh) return {};
    if (after == kTrue) {
      return shown + " is no switch; it undoes the earlier " + Printable(earlier) + ", and the default is taken";
    }
    return shown + " is no switch; after the earlier " + Printable(earlier) + " it is taken as " +
           Printable(std::string(text) + given);
  }
  if (after == kTrue) {
    if (fresh || before == kTrue) return {};
    return shown + " is no switch; after the earlier " + Printable(earlier) + " it is taken as " + std::string(text);
  }
  if (fresh && slot != kHelpSlot)
    return shown + " is no switch (" + std::string(text) + " stands alone) and is ignored";
  return shown + " is no switch and is ignored";
}

}  // namespace

void ParseSwitchWords(SwitchTable& table, const std::vector<std::string>& words, std::vector<std::string>* ignored) {
  // Per slot, the word that last changed it and whether that word set its switch.
  std::string earlier[10];
  bool set[10] = {};
  for (const std::string& word : words) {
    Text argument = UpperCaseText(Text(word));
    bool taken = false;
    // The spare slot takes what no switch does.
    for (int i = 0; i < 9 && !taken; ++i) {
      Text before = table.slots[i];
      if (!MatchSlot(table.slots[i], argument)) continue;
      table.given[i] =
          table.slots[i] == kTrue ? std::string() : word.substr(std::min<std::size_t>(before.length, word.size()));
      std::string note = TakenWord(word, i + 1, before, table.slots[i], earlier[i], table.given[i]);
      if (ignored != nullptr && !note.empty()) ignored->push_back(note);
      earlier[i] = word;
      set[i] = note.empty();
      taken = true;
    }
    if (taken) continue;
    if (ignored != nullptr) ignored->push_back(UnmatchedWord(word, argument, earlier, set));
    std::size_t matched = table.slots[9].length;
    if (MatchSlot(table.slots[9], argument)) {
      table.given[9] = table.slots[9] == kTrue ? std::string() : word.substr(std::min(matched, word.size()));
    }
  }
}

std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
  }
  return text;
}

std::string CutWords(const CutValue& cut) {
  return Printable("the " + cut.switchText + " value is longer than " + std::to_string(kPathRoom) +
                   " characters and is cut: " + cut.given + " becomes " + cut.became);
}

RunOptions ApplySwitchWords(const PathText& systemDir, const std::vector<std::string>& words) {
  SwitchTable table;
  for (int slot = 1; slot <= 9; ++slot) SlotText(table, slot) = kSwitchTexts[slot - 1];
  RunOptions options;
  ParseSwitchWords(table, words, &options.ignored);

  options.logPath = PathFrom(table, kLogSlot, JoinDosPath(systemDir, "XFERWAT.LOG"), options.cuts);
  options.lastCallPath = PathFrom(table, kLastCallSlot, JoinDosPath(systemDir, "LASTCALL.FD"), options.cuts);
  options.semaphoreDir = PathFrom(table, kSemaphoreSlot, systemDir, options.cuts);
  options.helpAsked = WordGiven(table, kHelpSlot);
  options.passwordPath = PathFrom(table, kPasswordSlot, PathText(), options.cuts);
  options.autoMode = WordGiven(table, kAutoSlot);
  options.crash = WordGiven(table, kCrashSlot);
  options.imm = WordGiven(table, kImmSlot);
  options.kill = WordGiven(table, kKillSlot);
  return options;
}

void ShowUsage() {
  const std::string_view lines[11] = {
      "Syntax: XFERWAT [/A] [/L:<path\\logfile>]",
      "                     [/S:<path\\lstcfile>]",
      "                     [/P:<path\\pwdfile>]",
      "",
      "[/A]                : Action if incomplete Files/Mail received, Auto-mode",
      "[/L:<path\\logfile>] : Path\\Name of Your wanted logfile",
      "                      default is XFERWAT.LOG in Your FD-System-dir",
      "[/S:<path\\lstcfile] : Path\\Name of Your wanted lastcall-file",
      "                      default is LASTCALL.FD in Your FD-System-dir",
      "[/P:<path\\pwdfile>] : Path\\Name of an optional Password-file",
      "                      default is XFERWAT.PWD in Your FD-System-dir",
  };
  for (std::string_view line : lines) ShowLine(line);
}
