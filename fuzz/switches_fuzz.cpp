// The switch parser on arbitrary command lines: the input split at NULs is
// the list of argument words. The switch step asks for the usage exactly
// when the table says a help word was given.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "run/switches.h"
#include "toolkit/strings.h"

namespace {

// The switch step's own table, slot 1 first.
constexpr std::string_view kSwitchTexts[9] = {
    "/L:", ",h,H,help,?,/h,", "/P:", "/A", "/S:", "/N:", "CRASH", "IMM", "KILL",
};
constexpr int kHelpSlot = 2;

bool HasSmallLetter(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// A word slot answers only to words that begin with its switch text, and
// only after one of them can it hold "TRUE".
bool SomeWordStartsWith(const std::vector<std::string>& words, std::string_view upper) {
  for (const std::string& word : words) {
    if (UpperCaseText(Text(word)).View().starts_with(upper)) return true;
  }
  return false;
}

// A rewritten slot holds "TRUE" or an upper-case value, never small letters.
SwitchTable ParsedTable(const std::vector<std::string>& words) {
  SwitchTable table;
  for (int slot = 0; slot < 9; ++slot) table.slots[slot] = kSwitchTexts[slot];
  ParseSwitchWords(table, words);
  for (int slot = 0; slot < 10; ++slot) {
    std::string_view text = table.slots[slot].View();
    bool unchanged = slot < 9 && text == kSwitchTexts[slot];
    if (!unchanged && HasSmallLetter(text)) fuzz::Fail("a slot took a value with small letters");
  }
  return table;
}

void CheckSwitchStep(const std::vector<std::string>& words, bool helpGiven) {
  RunOptions state = ApplySwitchWords(PathText("C:\\FD\\"), words);
  if (state.helpAsked != helpGiven) fuzz::Fail("the usage asked for other than by a help word");
  if (state.autoMode && !SomeWordStartsWith(words, "/A")) fuzz::Fail("auto mode without /A");
  if (state.crash && !SomeWordStartsWith(words, "CRASH")) fuzz::Fail("crash without CRASH");
  if (state.imm && !SomeWordStartsWith(words, "IMM")) fuzz::Fail("imm without IMM");
  if (state.kill && !SomeWordStartsWith(words, "KILL")) fuzz::Fail("kill without KILL");
  if (words.empty() && !(state.logPath == "C:\\FD\\XFERWAT.LOG"))
    fuzz::Fail("no words, yet not the default log path");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  if (size > 0) words = fuzz::SplitAtNul(fuzz::Bytes(data, size));
  SwitchTable table = ParsedTable(words);
  CheckSwitchStep(words, table.slots[kHelpSlot - 1] == "TRUE");
  return 0;
}
