// The switch step: the command line matched against a table of switch texts.
#include "run/switches.h"

#include <string_view>

#include "platform/platform.h"
#include "toolkit/console.h"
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

// The slot's value when given, else the fallback.
PathText PathFrom(SwitchTable& table, int slot, const PathText& fallback) {
  return ValueGiven(table, slot) ? PathText(SlotText(table, slot)) : fallback;
}

}  // namespace

void ParseSwitchWords(SwitchTable& table, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    Text argument = UpperCaseText(Text(word));
    for (Text& slot : table.slots) {
      if (MatchSlot(slot, argument)) break;
    }
  }
}

RunOptions ApplySwitchWords(const PathText& systemDir, const std::vector<std::string>& words) {
  SwitchTable table;
  for (int slot = 1; slot <= 9; ++slot) SlotText(table, slot) = kSwitchTexts[slot - 1];
  ParseSwitchWords(table, words);

  RunOptions options;
  options.logPath = PathFrom(table, kLogSlot, JoinDosPath(systemDir, "XFERWAT.LOG"));
  options.lastCallPath = PathFrom(table, kLastCallSlot, JoinDosPath(systemDir, "LASTCALL.FD"));
  options.semaphoreDir = PathFrom(table, kSemaphoreSlot, systemDir);
  options.helpAsked = WordGiven(table, kHelpSlot);
  options.passwordPath = PathFrom(table, kPasswordSlot, PathText());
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
  for (std::string_view line : lines) ConsoleLine(line);
}
