// --history on activity logs that the program itself wrote, run by run under
// a frozen clock: the rows, the chart, the skipped lines, the options, the
// exit codes, and a tree left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

// How a run's country settings come to it.
enum class Country { kC, kFailed, kYearFirst };

// One run of the week: on day (0 the Monday) at time, the last call to node
// (0 2:246/1.0, 1 1:2/3.4) ended with transfer.
struct WeekRun {
  int day;
  const char* time;
  int node;
  const char* transfer;  // "": complete; "no last call": ends with 22
  bool autoMode = true;
  bool inbound = false;
};

const WeekRun kWeek[] = {
    {0, "08:00:00", 0, "Rcvd NODELIST.Z51 incomplete"},
    {0, "21:30:00", 0, ""},
    {1, "09:00:00", 1, "Sent FILE.ZIP incomplete"},
    {2, "10:00:00", 0, "Rcvd 0000FFFF.MO0 incomplete"},
    {2, "11:00:00", 0, ""},
    {3, "12:00:00", 0, "Rcvd NODELIST.Z51 incomplete", false},
    {5, "07:00:00", 0, "no last call"},
    {5, "13:00:00", 0, "Rcvd NODELIST.Z51 incomplete", true, true},
    {6, "10:00:00", 0, "Rcvd NODES.ZIP incomplete"},
    {6, "10:05:00", 1, "Rcvd 0000FFFF.MO0 incomplete"},
};

struct HistoryNode {
  harness::Node node;
  harness::TempDir locales;
  HistoryNode() { node.Write(); }

  std::string LogPath() const { return node.Host("FD/XFERWAT.LOG"); }
  std::string Log() const { return fixtures::ReadFile(LogPath()); }

  void SetCountry(harness::RunOptions& options, Country country) const {
    if (country == Country::kFailed) options.env.push_back({"LC_ALL", "xx_YY"});
    if (country == Country::kYearFirst) {
      options.unset.push_back("LC_ALL");
      options.env.push_back({"LOCPATH", locales.path});
      options.env.push_back({"LC_TIME", "xx_XX"});
      options.env.push_back({"LANG", "C"});
    }
  }

  // Runs the program as the mailer's script would after the call.
  void RunAfterCall(const WeekRun& run, const std::string& monday, Country country) {
    node.lastCall = fixtures::ExampleLastCall();
    if (run.node == 1) node.lastCall.outbound.address = {1, 2, 3, 4};
    if (run.inbound) {
      node.lastCall.inbound.stamp = 3000;
      node.lastCall.outbound.stamp = 2000;
    }
    std::string transfer = run.transfer;
    node.mailerLog = harness::CallEndingWith(transfer.empty() || transfer == "no last call" ? "Sent /FD/OUT/00F60001.PKT" : transfer);
    node.Write();
    if (transfer == "no last call") std::filesystem::remove(node.Host("FD/LASTCALL.FD"));
    harness::RunOptions options = node.Options(run.autoMode ? std::vector<std::string>{"/A"} : std::vector<std::string>{});
    options.fakeTime = Day(monday, run.day) + " " + run.time;
    SetCountry(options, country);
    harness::RunResult r = harness::Run(options);
    // Each run reaches its verdict: a run that never started would only show
    // later, as a run too few in the counts.
    bool verdict = r.exitCode == 0 || (r.exitCode >= 13 && r.exitCode <= 15);
    ASSERT_TRUE(transfer == "no last call" ? r.exitCode == 22 : verdict)
        << options.fakeTime << ": exit " << r.exitCode << "\n" << r.console << r.errors;
  }

  // The week's runs, each day in the country given for it.
  void RunWeek(const std::string& monday, const std::vector<Country>& countryOfDay) {
    for (const WeekRun& run : kWeek) {
      RunAfterCall(run, monday, countryOfDay[static_cast<std::size_t>(run.day) % countryOfDay.size()]);
    }
  }

  harness::RunResult History(std::vector<std::string> words, const std::string& now) const {
    harness::RunOptions options = node.Options(std::move(words));
    options.fakeTime = now;
    return harness::Run(options);
  }

  // "2026-12-14" and a number of days: the date that many days later, within its month.
  static std::string Day(const std::string& monday, int days) {
    int day = std::stoi(monday.substr(8)) + days;
    return monday.substr(0, 8) + (day < 10 ? "0" : "") + std::to_string(day);
  }
};

const std::string kGroups = "                          broken transfers   repairs written\n";
const std::string kColumns =
    "Node                       Rcvd  Sent  Mail  Poll   Req  Send  Last broken       Files most often broken\n";

// What --history shows of the week that starts on monday (within one month).
std::string WeekHistory(const std::string& monday) {
  auto day = [&](int days) { return HistoryNode::Day(monday, days); };
  return "Activity log C:\\FD\\XFERWAT.LOG: 10 runs from " + day(0) + " to " + day(6) + ", 2 without a problem\n" +
         "\n" + kGroups + kColumns +
         "2:246/1.0                    3     0     1     1     2     0  " + day(6) +
         " 10:00  NODELIST.Z51 (2), NODES.ZIP (1)\n"
         "1:2/3.4                      0     1     1     1     0     1  " + day(6) + " 10:05\n"
         "\n"
         "Broken transfers per day, " + day(0) + " to " + day(6) +
         " (. none, - 1, + 2, * 3 or 4, # 5 or more):\n" +
         day(0) + "  ----..+\n";
}

TEST(History, AWeekOfRunsRowByRow) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  harness::RunResult r = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.console, WeekHistory("2026-12-14"));
  EXPECT_EQ(r.errors, "");
}

// Each run wrote its header in its own country's order and its times with
// its own separator; the history is the same as for one country.
TEST(History, EveryCountryOrderReadsTheSame) {
  HistoryNode n;
  if (!fixtures::MakeTimeLocale(n.locales.path, "%Y-%m-%d", "%H.%M.%S")) GTEST_SKIP() << "localedef cannot make a locale";
  n.RunWeek("2026-05-11", {Country::kC, Country::kFailed, Country::kYearFirst});
  std::string log = n.Log();
  for (const char* written : {"----------  Mon Mai 11 126, ", "----------  Tue 12 Mai 126, ",
                              "----------  Wed 126 Mai 13, ", "! 09;00;00  File to 1:2/3.4 incomplete sent",
                              "P 10.00.00  New poll to 2:246/1.0 initiated"}) {
    EXPECT_NE(log.find(written), std::string::npos) << written << "\n" << log;
  }
  harness::RunResult r = n.History({"--history"}, "2026-05-17 12:00:00");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.console, WeekHistory("2026-05-11"));
}

// The example node after a week of calls whose file came in incomplete.
TEST(History, TheExampleNodeAfterAWeek) {
  HistoryNode n;
  n.node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  n.node.Write();
  for (int day = 14; day <= 20; ++day) {
    harness::RunOptions options = n.node.Options({"/A"});
    options.fakeTime = "2026-12-" + std::to_string(day) + " 23:59:58";
    ASSERT_EQ(harness::Run(options).exitCode, 13);
  }
  harness::RunResult r = n.History({"--history"}, "2026-12-21 08:00:00");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console,
            "Activity log C:\\FD\\XFERWAT.LOG: 7 runs from 2026-12-14 to 2026-12-20, 0 without a problem\n"
            "\n" + kGroups + kColumns +
            "2:246/1.0                    7     0     0     0     7     0  2026-12-20 23:59  NODELIST.Z51 (7)\n"
            "\n"
            "Broken transfers per day, 2026-12-14 to 2026-12-20 (. none, - 1, + 2, * 3 or 4, # 5 or more):\n"
            "2026-12-14  -------\n");
}

// One file broke three times, 21 others once each, more names than a node
// keeps: the counts shown are sure ones, and the file that broke most is
// never left out for one that broke less.
std::string Minute(std::size_t minute) { return (minute < 10 ? "0" : "") + std::to_string(minute); }

TEST(History, TheFilesMostOftenBrokenAreSureCounts) {
  struct Case {
    std::vector<std::string> files;
    std::string names, csv, json;
  };
  std::vector<std::string> others;
  for (int i = 1; i <= 21; ++i) others.push_back("FILE" + std::to_string(i) + ".ZIP");
  std::vector<std::string> first = {"NODELIST.Z51", "NODELIST.Z51", "NODELIST.Z51"};
  first.insert(first.end(), others.begin(), others.end());
  std::vector<std::string> last = others;
  last.insert(last.end(), 3, "NODELIST.Z51");
  std::vector<std::string> few = {"A.ZIP", "B.ZIP", "A.ZIP", "C.ZIP", "D.ZIP", "A.ZIP", "B.ZIP"};
  const Case cases[] = {
      {first, "NODELIST.Z51 (3), others at most 3 each", ",NODELIST.Z51 (3)\n",
       "\"files\": [{\"name\": \"NODELIST.Z51\", \"count\": 3}]"},
      {last, "NODELIST.Z51 (3 to 5), others at most 3 each", ",NODELIST.Z51 (3 to 5)\n",
       "\"files\": [{\"name\": \"NODELIST.Z51\", \"count\": 3, \"at_most\": 5}]"},
      {few, "A.ZIP (3), B.ZIP (2), C.ZIP (1)", "A.ZIP (3)",
       "\"files\": [{\"name\": \"A.ZIP\", \"count\": 3}, {\"name\": \"B.ZIP\", \"count\": 2}"},
  };
  for (const Case& c : cases) {
    HistoryNode n;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      n.node.mailerLog = harness::CallEndingWith("Rcvd " + c.files[i] + " incomplete");
      n.node.Write();
      harness::RunOptions options = n.node.Options({});
      options.fakeTime = "2026-12-14 10:" + Minute(i) + ":00";
      ASSERT_EQ(harness::Run(options).exitCode, 13);
    }
    harness::RunResult r = n.History({"--history"}, "2026-12-14 12:00:00");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::string count = std::to_string(c.files.size());
    std::string row = "2:246/1.0                 " + std::string(4 - count.size(), ' ') + count +
                      "     0     0     0     0     0  2026-12-14 10:" + Minute(c.files.size() - 1) + "  " +
                      c.names + "\n";
    EXPECT_NE(r.console.find("\n" + row), std::string::npos) << c.names << "\n" << r.console;
    // The data forms name the same sure counts.
    harness::RunResult csv = n.History({"--history", "--format", "csv"}, "2026-12-14 12:00:00");
    EXPECT_NE(csv.console.find(c.csv), std::string::npos) << c.csv << "\n" << csv.console;
    harness::RunResult json = n.History({"--history", "--format", "json"}, "2026-12-14 12:00:00");
    EXPECT_NE(json.console.find(c.json), std::string::npos) << c.json << "\n" << json.console;
  }
}

// More nodes than one pass keeps apart, and the one that broke most comes
// last: it still has the first row, and the rows left out are told.
TEST(History, TheNodeThatBrokeMostHasARowHoweverManyCameFirst) {
  HistoryNode n;
  std::string log;
  for (int i = 1; i <= 4200; ++i) {
    log += "\r\n----------  Mon Dec 14 126, XFERWATCH 2.8 \xE1\r\n"
           "! 10:00:00  File to 1:" + std::to_string(i / 1000 + 1) + "/" + std::to_string(i) +
           ".0 incomplete sent\r\n";
  }
  for (int i = 0; i < 5; ++i) {
    log += "\r\n----------  Tue Dec 15 126, XFERWATCH 2.8 \xE1\r\n"
           "! 11:00:00  File to 2:246/1.0 incomplete sent\r\n"
           "T 11:00:01  New Transmission to 2:246/1.0 initiated\r\n";
  }
  fixtures::WriteFile(n.LogPath(), log);
  harness::RunResult r = n.History({"--history"}, "2026-12-15 12:00:00");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  std::string head = "Activity log C:\\FD\\XFERWAT.LOG: 4205 runs from 2026-12-14 to 2026-12-15, 0 without a problem\n"
                     "\n" + kGroups + kColumns +
                     "2:246/1.0                    0     5     0     0     0     5  2026-12-15 11:00\n"
                     "1:1/1.0                      0     1     0     0     0     0  2026-12-14 10:00\n";
  EXPECT_EQ(r.console.substr(0, head.size()), head);
  EXPECT_NE(r.console.find("\nand 105 broken transfers of 105 further nodes, none more than the last row\n"),
            std::string::npos)
      << r.console.substr(r.console.size() - 500);
  // The head, the column heads, the rows, the line of the rest, the chart.
  EXPECT_EQ(std::count(r.console.begin(), r.console.end(), '\n'), 4 + 4096 + 1 + 3);
}

// A block's entries take its header's date; a time earlier than the one
// before is the next day, in any country's order.
void ExpectMidnightInABlock(Country country) {
  {
    HistoryNode n;
    n.RunAfterCall({0, "23:59:59", 0, "Rcvd 0000FFFF.MO0 incomplete"}, "2026-12-14", country);
    // The run wrote its four entries within one second; here its last two
    // come after midnight, as on a slow disk.
    std::string log = n.Log();
    char separator = country == Country::kC ? ':' : ';';
    std::string late = std::string("23") + separator + "59" + separator + "59";
    std::string early = std::string("00") + separator + "00" + separator + "01";
    std::size_t packet = log.find("Mailpacket");
    ASSERT_NE(packet, std::string::npos) << log;
    for (std::size_t at = log.find(late, packet - 12); at != std::string::npos; at = log.find(late, at)) {
      log.replace(at, late.size(), early);
    }
    fixtures::WriteFile(n.LogPath(), log);
    harness::RunResult r = n.History({"--history"}, "2026-12-16 12:00:00");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console,
              "Activity log C:\\FD\\XFERWAT.LOG: 1 run on 2026-12-14, 0 without a problem\n"
              "\n" + kGroups + kColumns +
              "2:246/1.0                    0     0     1     1     0     0  2026-12-15 00:00\n"
              "\n"
              "Broken transfers per day, 2026-12-14 to 2026-12-15 (. none, - 1, + 2, * 3 or 4, # 5 or more):\n"
              "2026-12-14  .-\n") << log;
  }
}

TEST(History, AMidnightInABlockMovesItsEntriesToTheNextDay) { ExpectMidnightInABlock(Country::kC); }

TEST(History, AMidnightInADayFirstBlockMovesItsEntriesToo) { ExpectMidnightInABlock(Country::kFailed); }

// Lines the program did not write are counted and change nothing else.
TEST(History, ForeignTornAndBinaryLinesAreSkippedAndCounted) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  std::string log = n.Log();
  std::size_t second = log.find("\r\n----------", 10);
  ASSERT_NE(second, std::string::npos);
  std::string foreign = std::string("a line of another program\r\n") +
                        "! 12:00:00  Something else entirely\r\n"
                        "X 12:00:00  New poll to 2:246/1.0 initiated\r\n"
                        "! 12:00:00  File \x01\x02 from 2:246/1.0 incomplete received\r\n"
                        "P 12:00:00  New poll to 2:246 initiated\r\n" +
                        std::string("\xFF\xFE\x00\x07\r\n", 6) + "a line from a Unix editor\n" + "\x1A\r\n" +
                        "! 25:00:00  Mailpacket from 2:246/1.0 incomplete received\rR 12:0";
  log.insert(second, std::string("\r\n") + foreign);
  // A header of a date that is not its weekday's, and the entry after it.
  log += "\r\n----------  Tue Dec 14 126, XFERWATCH 2.8 \xE1\r\n"
         "! 12:00:00  Mailpacket from 2:246/1.0 incomplete received\r\n"
         "! 12:0";
  fixtures::WriteFile(n.LogPath(), log);
  harness::RunResult r = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(r.exitCode, 0);
  std::string expected = WeekHistory("2026-12-14");
  expected.insert(expected.find('\n') + 1, "Skipped 13 lines that xferwat did not write: foreign, torn or binary\n");
  EXPECT_EQ(r.console, expected);
}

TEST(History, SinceAndNodeNarrowTheReport) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  struct Case {
    std::vector<std::string> words;
    std::string console;
  };
  const Case cases[] = {
      {{"--history", "--since", "3"},
       "Activity log C:\\FD\\XFERWAT.LOG: 4 runs from 2026-12-19 to 2026-12-20, 0 without a problem (since "
       "2026-12-18)\n\n" + kGroups + kColumns +
           "1:2/3.4                      0     0     1     1     0     0  2026-12-20 10:05\n"
           "2:246/1.0                    1     0     0     0     1     0  2026-12-20 10:00  NODES.ZIP (1)\n"
           "\n"
           "Broken transfers per day, 2026-12-18 to 2026-12-20 (. none, - 1, + 2, * 3 or 4, # 5 or more):\n"
           "2026-12-14      ..+\n"},
      // A node's runs are those whose entries name it: what broke, what was repaired.
      {{"--history", "--node", "1:2/3.4"},
       "Activity log C:\\FD\\XFERWAT.LOG: 2 of 10 runs with 1:2/3.4, from 2026-12-15 to 2026-12-20\n"
       "Node 1:2/3.4 alone\n\n" + kGroups + kColumns +
           "1:2/3.4                      0     1     1     1     0     1  2026-12-20 10:05\n"
           "\n"
           "Broken transfers per day, 2026-12-14 to 2026-12-20 (. none, - 1, + 2, * 3 or 4, # 5 or more):\n"
           "2026-12-14  .-....-\n"},
      {{"--history", "--node", "2:246/1", "--since", "1"},
       "Activity log C:\\FD\\XFERWAT.LOG: 1 of 2 runs with 2:246/1.0, on 2026-12-20 (since 2026-12-20)\n"
       "Node 2:246/1.0 alone\n\n" + kGroups + kColumns +
           "2:246/1.0                    1     0     0     0     1     0  2026-12-20 10:00  NODES.ZIP (1)\n"
           "\n"
           "Broken transfers per day, 2026-12-20 to 2026-12-20 (. none, - 1, + 2, * 3 or 4, # 5 or more):\n"
           "2026-12-14        -\n"},
      {{"--history", "--node", "3:3/3"},
       "Activity log C:\\FD\\XFERWAT.LOG: none of 10 runs with 3:3/3.0\n"
       "Node 3:3/3.0 alone\n\n"
       "No broken transfers of 3:3/3.0.\n"
       "\n"
       "Broken transfers per day, 2026-12-14 to 2026-12-20 (. none, - 1, + 2, * 3 or 4, # 5 or more):\n"
       "2026-12-14  .......\n"},
  };
  for (const Case& c : cases) {
    harness::RunResult r = n.History(c.words, "2026-12-20 12:00:00");
    EXPECT_EQ(r.exitCode, 0) << c.words.back() << r.errors;
    EXPECT_EQ(r.console, c.console) << c.words.back();
  }
}

// As with the switches, the first --since and the first --node count; the
// repetition is told, and still refused when its value is none they take.
TEST(History, TheFirstSinceAndTheFirstNodeCount) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  struct Case {
    std::vector<std::string> words, alone;
    std::string error;
  };
  const Case cases[] = {
      {{"--history", "--since", "3", "--since", "7"}, {"--history", "--since", "3"},
       "xferwat: --since 7 given again is ignored: the first --since counts\n"},
      {{"--history", "--node", "1:2/3.4", "--node", "2:246/1"}, {"--history", "--node", "1:2/3.4"},
       "xferwat: --node 2:246/1 given again is ignored: the first --node counts\n"},
      {{"--since", "1", "--node", "2:246/1", "--history", "--node", "1:2/3.4", "--since", "30"},
       {"--history", "--since", "1", "--node", "2:246/1"},
       "xferwat: --node 1:2/3.4 given again is ignored: the first --node counts\n"
       "xferwat: --since 30 given again is ignored: the first --since counts\n"},
  };
  for (const Case& c : cases) {
    harness::RunResult twice = n.History(c.words, "2026-12-20 12:00:00");
    harness::RunResult once = n.History(c.alone, "2026-12-20 12:00:00");
    EXPECT_EQ(twice.exitCode, 0) << c.error;
    EXPECT_EQ(twice.console, once.console) << c.error;
    EXPECT_EQ(twice.errors, c.error);
  }
  harness::RunResult bad = n.History({"--history", "--since", "3", "--since", "x"}, "2026-12-20 12:00:00");
  EXPECT_EQ(bad.exitCode, 64);
  EXPECT_EQ(bad.console, "");
  EXPECT_EQ(bad.errors, "xferwat: --since takes a number of days, 1 to 36500\n");
}

// The word right after --history is the log's path, also where it begins as
// a switch does; only a long option and /L: are not.
TEST(History, TheWordAfterItIsTheLogWhateverItSpells) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  std::string expected = WeekHistory("2026-12-14");
  for (std::string name : {"CRASH.LOG", "KILLED.LOG", "IMM2025.LOG", "help"}) {
    std::filesystem::copy_file(n.LogPath(), n.node.Host(name));
    harness::RunOptions options = n.node.Options({"--history", name});
    options.fakeTime = "2026-12-20 12:00:00";
    options.cwd = n.node.root;
    harness::RunResult r = harness::Run(options);
    std::string shown = expected;
    shown.replace(shown.find("C:\\FD\\XFERWAT.LOG"), 17, name);
    EXPECT_EQ(r.exitCode, 0) << name << r.errors;
    EXPECT_EQ(r.console, shown) << name;
  }
  // A host path from the root: not the node's log, but the one named.
  harness::RunResult ax = n.History({"--history", "/AX.LOG"}, "2026-12-20 12:00:00");
  EXPECT_EQ(ax.exitCode, 27);
  EXPECT_EQ(ax.errors.rfind("xferwat: cannot read the activity log: /AX.LOG (", 0), 0u) << ax.errors;
}

// A clock set wrong once: the run it dated is counted and named, and the
// chart keeps to the days up to today.
TEST(History, ARunDatedAfterTodayIsNamedAndLeavesTheChartAlone) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  n.RunAfterCall({0, "09:00:00", 0, ""}, "2099-01-05", Country::kC);
  std::string expected = WeekHistory("2026-12-14");
  expected.insert(expected.find('\n'), ", and 1 run dated after today, on 2099-01-05");
  harness::RunResult r = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.console, expected);
  // Broken there: counted in its node's row, still not in the chart.
  n.RunAfterCall({1, "09:00:00", 1, "Sent FILE.ZIP incomplete"}, "2099-01-05", Country::kC);
  harness::RunResult broken = n.History({"--history", "--node", "1:2/3.4"}, "2026-12-20 12:00:00");
  EXPECT_EQ(broken.exitCode, 0) << broken.errors;
  EXPECT_EQ(broken.console,
            "Activity log C:\\FD\\XFERWAT.LOG: 2 of 10 runs with 1:2/3.4, from 2026-12-15 to 2026-12-20, and 1 run "
            "dated after today, on 2099-01-06\n"
            "Node 1:2/3.4 alone\n\n" + kGroups + kColumns +
                "1:2/3.4                      0     2     1     1     0     2  2099-01-06 09:00\n"
                "\n"
                "Broken transfers per day, 2026-12-14 to 2026-12-20 (. none, - 1, + 2, * 3 or 4, # 5 or more):\n"
                "2026-12-14  .-....-\n");
}

// A lone CR ends a line: a log of CR ends reads as the same log of CR LF
// ends, whether it is read in one piece or in many.
TEST(History, ALogOfCrEndsReadsAsOfCrLfEnds) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  std::string log = n.Log();
  auto crOnly = [](std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at + 1, 1);
    return text;
  };
  fixtures::WriteFile(n.LogPath(), crOnly(log));
  harness::RunResult r = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.console, WeekHistory("2026-12-14"));
  // Larger than a read: the same weeks, over and over.
  std::string large;
  while (large.size() < (600u << 10)) large += log;
  fixtures::WriteFile(n.LogPath(), large);
  harness::RunResult lf = n.History({"--history"}, "2026-12-20 12:00:00");
  fixtures::WriteFile(n.LogPath(), crOnly(large));
  harness::RunResult cr = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(cr.exitCode, 0) << cr.errors;
  EXPECT_EQ(cr.console, lf.console);
  EXPECT_EQ(lf.console.find("Skipped"), std::string::npos) << lf.console;
}

// The log is found as the run finds it: /L:, or a path right after --history.
TEST(History, FindsTheLogAsTheRunDoes) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  std::filesystem::rename(n.LogPath(), n.node.Host("OTHER.LOG"));
  std::string expected = WeekHistory("2026-12-14");
  for (const auto& words : std::vector<std::vector<std::string>>{{"--history", "/L:C:\\other.log"},
                                                                 {"--history", "C:\\OTHER.LOG"},
                                                                 {"--history", "c:/other.log", "--since", "7"}}) {
    harness::RunResult r = n.History(words, "2026-12-20 12:00:00");
    EXPECT_EQ(r.exitCode, 0) << words[1] << r.errors;
    std::string path = words[1][0] == '/' ? "C:\\OTHER.LOG" : words[1];
    std::string shown = expected;
    shown.replace(shown.find("C:\\FD\\XFERWAT.LOG"), 17, path);
    if (words.size() > 2) shown.replace(shown.find(", 2 without a problem") + 21, 0, " (since 2026-12-14)");
    EXPECT_EQ(r.console, shown) << words[1];
  }
  // Anywhere on the line, as --check: a misplaced --history never lets the run act.
  harness::RunResult later = n.History({"/L:C:\\other.log", "/A", "--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(later.exitCode, 0) << later.errors;
  std::string shown = expected;
  EXPECT_EQ(later.console, shown.replace(shown.find("C:\\FD\\XFERWAT.LOG"), 17, "C:\\OTHER.LOG"));
}

struct Snapshot {
  std::map<std::string, std::string> bytes;
  std::map<std::string, std::pair<unsigned, long long>> modeAndTime;
};

Snapshot Take(const std::string& root) {
  Snapshot s;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0), s;
    s.modeAndTime[entry.path()] = {st.st_mode, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    if (entry.is_regular_file()) s.bytes[entry.path()] = fixtures::ReadFile(entry.path());
  }
  return s;
}

TEST(History, ChangesNothing) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  Snapshot before = Take(n.node.root);
  for (const auto& words : std::vector<std::vector<std::string>>{{"--history"}, {"--history", "--since", "2"},
                                                                 {"--history", "C:\\FD\\XFERWAT.LOG"}}) {
    ASSERT_EQ(n.History(words, "2026-12-20 12:00:00").exitCode, 0);
  }
  Snapshot after = Take(n.node.root);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.modeAndTime, before.modeAndTime);
}

TEST(History, ALogThatCannotBeReadHasItsOwnExitCode) {
  HistoryNode n;
  harness::RunResult missing = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(missing.exitCode, 27);
  EXPECT_EQ(missing.console, "");
  EXPECT_EQ(missing.errors.rfind("xferwat: cannot read the activity log: C:\\FD\\XFERWAT.LOG (", 0), 0u) << missing.errors;
  std::filesystem::create_directory(n.LogPath());
  harness::RunResult directory = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(directory.exitCode, 27);
  EXPECT_EQ(directory.console, "");
  harness::RunResult noDrive = n.History({"--history", "Q:\\XFERWAT.LOG"}, "2026-12-20 12:00:00");
  EXPECT_EQ(noDrive.exitCode, 27);
  EXPECT_EQ(noDrive.errors.rfind("xferwat: cannot read the activity log: Q:\\XFERWAT.LOG", 0), 0u) << noDrive.errors;
}

// Root reads any file: the sysop's own account is nobody here.
TEST(History, ALogItMayNotReadHasTheSameExitCode) {
  const char* runUser = "/usr/sbin/runuser";
  if (geteuid() != 0 || access(runUser, X_OK) != 0 || std::getenv("XFERWAT_WINE_EXE") != nullptr)
    GTEST_SKIP() << "needs root and runuser to run as nobody, natively";
  HistoryNode n;
  fixtures::WriteFile(n.LogPath(), "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n");
  std::string open = "chmod 0755 '" + n.node.dir.path + "' && chmod -R a+rwX '" + n.node.root + "' && chmod 0200 '" + n.LogPath() + "'";
  ASSERT_EQ(std::system(open.c_str()), 0);
  harness::RunOptions options = n.node.Options({"--history"});
  options.wrapper = {runUser, "-u", "nobody", "--"};
  harness::RunResult r = harness::Run(options);
  EXPECT_EQ(r.exitCode, 27);
  EXPECT_EQ(r.console, "");
  EXPECT_NE(r.errors.find("xferwat: cannot read the activity log: C:\\FD\\XFERWAT.LOG ("), std::string::npos) << r.errors;
}

TEST(History, AnEmptyLogHasNoRuns) {
  HistoryNode n;
  fixtures::WriteFile(n.LogPath(), "");
  harness::RunResult r = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, "Activity log C:\\FD\\XFERWAT.LOG: no runs\n\nNo broken transfers.\n");
}

TEST(History, WithoutSetupTheRunsOwnEndsApply) {
  HistoryNode n;
  harness::RunOptions options = n.node.Options({"--history"});
  options.unset.push_back("FD");
  harness::RunResult r = harness::Run(options);
  EXPECT_EQ(r.exitCode, 25);
  std::filesystem::remove(n.node.Host("FD/SETUP.FD"));
  EXPECT_EQ(n.History({"--history"}, "2026-12-20 12:00:00").exitCode, 24);
}

TEST(History, WordsItDoesNotTakeAreRefused) {
  HistoryNode n;
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {{"--history", "--since"}, "xferwat: --since takes a number of days, 1 to 36500\n"},
      {{"--history", "--since", "0"}, "xferwat: --since takes a number of days, 1 to 36500\n"},
      {{"--history", "--since", "7d"}, "xferwat: --since takes a number of days, 1 to 36500\n"},
      {{"--history", "--node", "246/1"}, "xferwat: --node takes a node's address, zone:net/node or zone:net/node.point\n"},
      {{"--history", "--node", "2:246/70000"}, "xferwat: --node takes a node's address, zone:net/node or zone:net/node.point\n"},
      {{"--history", "--nodes", "2:246/1"}, "xferwat: unknown option --nodes (see xferwat --help)\n"},
      {{"--check", "--history"}, "xferwat: --history takes --since, --node and --format, not --check\n"},
      // Without --history they would let the real run act.
      {{"/A", "--since", "7"}, "xferwat: --since goes with --history (see xferwat --help)\n"},
      {{"--node", "2:246/1", "/A"}, "xferwat: --node goes with --history (see xferwat --help)\n"},
  };
  for (const Case& c : cases) {
    harness::RunResult r = n.History(c.words, "2026-12-20 12:00:00");
    EXPECT_EQ(r.exitCode, 64) << c.words.back();
    EXPECT_EQ(r.console, "") << c.words.back();
    EXPECT_EQ(r.errors, c.error) << c.words.back();
  }
}

// Holes are zero bytes: the line they stand in is skipped, the blocks after read.
TEST(History, ASparseLogIsReadAroundItsHoles) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  std::string log = n.Log();
  fixtures::WriteFile(n.LogPath(), "");
  std::filesystem::resize_file(n.LogPath(), 1 << 20);
  std::ofstream(n.LogPath(), std::ios::binary | std::ios::app) << log;
  harness::RunResult r = n.History({"--history"}, "2026-12-20 12:00:00");
  EXPECT_EQ(r.exitCode, 0);
  std::string expected = WeekHistory("2026-12-14");
  expected.insert(expected.find('\n') + 1, "Skipped 1 line that xferwat did not write: foreign, torn or binary\n");
  EXPECT_EQ(r.console, expected);
}

// Block characters on a UTF-8 terminal, plain ones elsewhere.
TEST(History, TheChartDrawsBlocksOnAUtf8Terminal) {
  HistoryNode n;
  n.RunWeek("2026-12-14", {Country::kC});
  harness::RunOptions options = n.node.Options({"--history"});
  options.fakeTime = "2026-12-20 12:00:00";
  options.env.push_back({"LC_ALL", "C.UTF-8"});
  options.wrapper = {"/bin/sh", "-c", "cmd=; for a; do cmd=\"$cmd '$a'\"; done; exec script -qec \"$cmd\" /dev/null",
                     "sh"};
  harness::RunResult r = harness::Run(options);
  EXPECT_NE(r.console.find("2026-12-14  \xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xC2\xB7\xC2\xB7\xE2\x96\x92"),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("(\xC2\xB7 none, \xE2\x96\x91 1, \xE2\x96\x92 2, \xE2\x96\x93 3 or 4, \xE2\x96\x88 5 or more)"),
            std::string::npos);
}

}  // namespace

namespace {

// The check mode tells the words that read an activity log it found.
TEST(History, TheCheckModeNamesIt) {
  HistoryNode n;
  harness::RunResult before = n.node.Run({"--check"});
  EXPECT_EQ(before.console.find("\nhistory "), std::string::npos) << before.console;
  n.RunWeek("2026-12-14", {Country::kC});
  harness::RunResult after = n.node.Run({"--check", "/L:C:\\FD\\XFERWAT.LOG"});
  EXPECT_NE(after.console.find("\nactivity log         C:\\FD\\XFERWAT.LOG -> "), std::string::npos) << after.console;
  EXPECT_NE(after.console.find("\nhistory              xferwat --history C:\\FD\\XFERWAT.LOG tells what the log holds\n"),
            std::string::npos)
      << after.console;
}

}  // namespace

namespace {

// A file name in the log came from the remote side: on a terminal of the C
// locale no byte of it from 0x80 on (0x9B is the 8-bit CSI) goes out raw.
TEST(History, RemoteBytesReachNoTerminalRaw) {
  HistoryNode n;
  fixtures::WriteFile(n.LogPath(), "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n"
                                   "! 10:00:00  File \x9B" "2J\x9D" "0;x.ZIP from 2:246/1.0 incomplete received\r\n");
  harness::RunOptions options = n.node.Options({"--history"});
  options.fakeTime = "2026-12-20 12:00:00";
  options.wrapper = {"/bin/sh", "-c", "cmd=; for a; do cmd=\"$cmd '$a'\"; done; exec script -qec \"$cmd\" /dev/null",
                     "sh"};
  harness::RunResult r = harness::Run(options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.console.find("  ?2J?0;x.ZIP (1)\r\n"), std::string::npos) << r.console;
  for (char c : r.console) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << r.console;
}

}  // namespace
