/*
 * Checks command-line switches in two layers. ParseSwitchWords works on a table whose slots hold
 * the switch texts beforehand and the values found afterwards, so a slot still holding its own
 * text was not given. ApplySwitchWords turns words into run options, with defaults built from the
 * system directory. The parsing tests compare all nine filled slots, and the option tests compare
 * a whole Outcome, so a word that disturbs an unrelated slot or option also fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/switches.h"

namespace {

using Words = std::vector<std::string>;

// Index 0 is slot 1. Slot 2 is a list with a comma at both ends, so that each help word, the first
// and last included, stands between two commas.
const char* const kSwitchTexts[9] = {
    "/L:", ",h,H,help,?,/h,", "/P:", "/A", "/S:", "/N:", "CRASH", "IMM", "KILL",
};

SwitchTable FilledTable() {
  SwitchTable table;
  for (int i = 0; i < 9; ++i) table.slots[i] = kSwitchTexts[i];
  return table;
}

// The texts of slots 1 to 9 after parsing words.
std::vector<std::string> ParsedSlots(const Words& words) {
  SwitchTable table = FilledTable();
  ParseSwitchWords(table, words);
  std::vector<std::string> slots;
  for (int i = 0; i < 9; ++i) slots.push_back(table.slots[i].String());
  return slots;
}

// Slots 1 to 9 as filled, with the given slot (from 1) replaced.
std::vector<std::string> SlotsWith(int slot, const std::string& text) {
  std::vector<std::string> slots(kSwitchTexts, kSwitchTexts + 9);
  // Slot 0 replaces nothing and so describes a table in which no word matched.
  if (slot > 0) slots[slot - 1] = text;
  return slots;
}

struct ParseCase {
  Words words;
  std::vector<std::string> slots;
};

TEST(ParseSwitchWords, WholeWordPrefixAndCommaList) {
  // Parsing keeps all 80 characters; the cut to 71 shows only in the results of ApplySwitchWords.
  const std::string long80(80, 'p');
  // A word equal to a switch text gives TRUE, and a longer word starting with it gives the rest in
  // capitals: /AUTO leaves UTO after /A, and CRASHED leaves ED. The help list matches only whole
  // entries, so /help and -h change nothing.
  const std::vector<ParseCase> cases = {
      {{}, SlotsWith(0, "")},
      {{"/l:d:\\logs\\watch.log"}, SlotsWith(1, "D:\\LOGS\\WATCH.LOG")},
      {{"/L:"}, SlotsWith(1, "TRUE")},
      {{"/L:TRUE"}, SlotsWith(1, "TRUE")},
      {{"/L:/L:"}, SlotsWith(1, "/L:")},
      {{"/a"}, SlotsWith(4, "TRUE")},
      {{"/AUTO"}, SlotsWith(4, "UTO")},
      {{"CRASHED"}, SlotsWith(7, "ED")},
      {{"imm"}, SlotsWith(8, "TRUE")},
      {{"/N:"}, SlotsWith(6, "TRUE")},
      {{"/s:c:\\x\\last.fd"}, SlotsWith(5, "C:\\X\\LAST.FD")},
      {{"/P:" + long80}, SlotsWith(3, std::string(80, 'P'))},
      {{"FOO"}, SlotsWith(0, "")},
      {{"/?"}, SlotsWith(0, "")},
      {{"-h"}, SlotsWith(0, "")},
      {{"/help"}, SlotsWith(0, "")},
      {{"HELP,?"}, SlotsWith(2, "TRUE")},  // a piece of the list is a word of it
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParsedSlots(c.words), c.slots) << testing::PrintToString(c.words);
  }
}

TEST(ParseSwitchWords, EveryHelpWordInAnyCase) {
  for (const char* word : {"h", "H", "help", "HELP", "Help", "hELp", "?", "/h", "/H"}) {
    EXPECT_EQ(ParsedSlots({word}), SlotsWith(2, "TRUE")) << word;
  }
}

TEST(ParseSwitchWords, FirstOccurrenceWins) {
  // Once /L:A has set slot 1, /L:B is ignored and does not overwrite it; repeating a plain word
  // leaves its TRUE alone.
  std::vector<std::string> slots = ParsedSlots({"/L:A", "/L:B", "/A", "/a", "crash", "CRASH"});
  EXPECT_EQ(slots[0], "A");
  EXPECT_EQ(slots[3], "TRUE");
  EXPECT_EQ(slots[6], "TRUE");
}

TEST(ParseSwitchWords, WordsSetTheirOwnSlotsInAnyOrder) {
  std::vector<std::string> expected = SlotsWith(7, "TRUE");
  expected[7] = "TRUE";
  expected[8] = "TRUE";
  EXPECT_EQ(ParsedSlots({"crash", "Imm", "KILL"}), expected);
  EXPECT_EQ(ParsedSlots({"KILL", "crash", "Imm"}), expected);
}

TEST(ParseSwitchWords, SlotWithoutTextTakesNothingFromTheOthers) {
  // Slot 10 is tried last, so it only ever sees arguments no other slot took.
  std::vector<std::string> slots = ParsedSlots({"FOO", "/A", "BAR", "/L:X"});
  std::vector<std::string> expected = SlotsWith(4, "TRUE");
  expected[0] = "X";
  EXPECT_EQ(slots, expected);
}

// The switch step on a node whose system directory is C:\FD\.
const PathText kSystemDir("C:\\FD\\");

// The initial values are the results expected with no words at all, so a test changes only the
// fields its words should affect. The password path is the one path that defaults to empty.
struct Outcome {
  std::string logPath = "C:\\FD\\XFERWAT.LOG";
  std::string lastCallPath = "C:\\FD\\LASTCALL.FD";
  std::string semaphoreDir = "C:\\FD\\";
  std::string passwordPath;
  bool autoMode = false;
  bool crashFlag = false;
  bool immFlag = false;
  bool killFlag = false;
};

void ExpectOutcome(const Words& words, const Outcome& expected) {
  // The help request is not compared here; HelpWordAsksForTheUsage covers it.
  RunOptions state = ApplySwitchWords(kSystemDir, words);
  std::string context = testing::PrintToString(words);
  EXPECT_EQ(state.logPath.String(), expected.logPath) << context;
  EXPECT_EQ(state.lastCallPath.String(), expected.lastCallPath) << context;
  EXPECT_EQ(state.semaphoreDir.String(), expected.semaphoreDir) << context;
  EXPECT_EQ(state.passwordPath.String(), expected.passwordPath) << context;
  EXPECT_EQ(state.autoMode, expected.autoMode) << context;
  EXPECT_EQ(state.crash, expected.crashFlag) << context;
  EXPECT_EQ(state.imm, expected.immFlag) << context;
  EXPECT_EQ(state.kill, expected.killFlag) << context;
}

TEST(ApplySwitchWords, DefaultsWhenNothingIsGiven) {
  // A path value of TRUE counts as no value, so /L: and /L:TRUE both keep the default. /L:/L: does
  // too, as its value equals the slot's original text. A flag needs exactly TRUE, so the UTO left
  // by /AUTO does not switch it on.
  for (const Words& words : std::vector<Words>{
           {}, {"/L:"}, {"/L:TRUE"}, {"/l:true"}, {"/L:/L:"}, {"/?"}, {"FOO"}, {"/N:"},
           {"/S:"}, {"/P:"}, {"/AUTO"}, {"CRASHED"}, {"IMMEDIATE"}, {"KILLED"}, {"-h"}}) {
    ExpectOutcome(words, Outcome{});
  }
}

TEST(ApplySwitchWords, ValuesReplaceTheDefaults) {
  Outcome log;
  log.logPath = "D:\\LOGS\\WATCH.LOG";
  ExpectOutcome({"/l:d:\\logs\\watch.log"}, log);

  Outcome first;
  first.logPath = "A";
  ExpectOutcome({"/L:A", "/L:B"}, first);

  Outcome all;
  all.lastCallPath = "C:\\OTHER\\LASTCALL.FD";
  all.semaphoreDir = "C:\\SEMA\\";
  all.passwordPath = "C:\\FD\\PW.TXT";
  ExpectOutcome({"/s:c:\\other\\lastcall.fd", "/n:c:\\sema\\", "/p:c:\\fd\\pw.txt"}, all);
}

TEST(ApplySwitchWords, LongValueIsCutToSeventyOne) {
  Outcome cut;
  std::string value;
  for (int i = 0; i < 80; ++i) value += static_cast<char>('a' + i % 26);
  // The 71 characters are counted after the /P: prefix. The last one kept has index 70, and 70 %
  // 26 = 18 makes it S.
  for (int i = 0; i < 71; ++i) cut.passwordPath += static_cast<char>('A' + i % 26);
  ExpectOutcome({"/P:" + value}, cut);
}

TEST(ApplySwitchWords, LongDefaultIsCutToSeventyOne) {
  // The directory takes 3 + 64 + 1 = 68 of the 71 characters, which leaves room for three letters
  // of each file name: XFE and LAS.
  std::string systemDir = "C:\\" + std::string(64, 'D') + "\\";  // 68 characters
  RunOptions state = ApplySwitchWords(PathText(systemDir), {});
  EXPECT_EQ(state.logPath.String(), systemDir + "XFE");
  EXPECT_EQ(state.lastCallPath.String(), systemDir + "LAS");
  EXPECT_EQ(state.semaphoreDir.String(), systemDir);
}

TEST(ApplySwitchWords, WordsSetTheFlags) {
  Outcome automatic;
  automatic.autoMode = true;
  ExpectOutcome({"/a"}, automatic);
  ExpectOutcome({"/A"}, automatic);

  Outcome flags;
  flags.crashFlag = flags.immFlag = flags.killFlag = true;
  ExpectOutcome({"crash", "Imm", "KILL"}, flags);

  Outcome kill;
  kill.killFlag = true;
  // CRASHED fills its slot with ED, which sets no flag, and does not stop kill from being
  // recognised.
  ExpectOutcome({"CRASHED", "kill"}, kill);
}

TEST(ApplySwitchWords, HelpWordAsksForTheUsage) {
  for (const Words& words : std::vector<Words>{
           {"help"}, {"HELP"}, {"?"}, {"/H"}, {"h"}, {"/A", "help"}, {"/L:C:\\X.LOG", "h"}}) {
    EXPECT_TRUE(ApplySwitchWords(kSystemDir, words).helpAsked) << testing::PrintToString(words);
  }
  EXPECT_FALSE(ApplySwitchWords(kSystemDir, {"/A", "/h:x"}).helpAsked);
}

}  // namespace
