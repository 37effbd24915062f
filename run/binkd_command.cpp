// --binkd: binkd's sessions since the last run judged, shown and logged.
#include "run/binkd_command.h"

#include <string>
#include <string_view>
#include <vector>

#include "binkd/binkd_config.h"
#include "binkd/binkd_reading.h"
#include "platform/platform.h"
#include "run/binkd_history.h"
#include "run/console.h"
#include "run/failures.h"
#include "run/run.h"
#include "run/switches.h"
#include "screen/colours.h"
#include "sidefiles/activity_log.h"
#include "sidefiles/log_entries.h"

namespace {

// Answers the --binkd command line. The words are parsed, binkd's configuration is read, and the
// paths of the activity log and the mark are worked out from it; then the history, the check or
// the run takes over. The check and the run share the log reading, entries and verdicts, so the
// one shows what the other would do. A step that can fail returns an exit status to stop with, or
// an empty optional to go on. The run moves the mark only after its activity log is closed.
constexpr std::string_view kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An empty logPath means that no /L: was given; Prepare then puts the activity log beside binkd's
// log.
struct BinkdWords {
  std::string config;
  std::string logPath;  // /L:, as typed
  bool check = false;
  bool history = false;
};

// Always false, so that ParseWords can report a bad word and fail in one statement.
bool Refuse(const std::string& text) {
  platform::ErrorLine(Printable(text));
  return false;
}

// Takes two passes because --history changes which words are allowed: with it --since, --node and
// --format pass and /L: is refused, wherever --history stands on the line. The first pass
// collects, the second refuses what does not belong.
bool ParseWords(const std::vector<std::string>& words, BinkdWords& out) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--binkd") {
      // Without the test for "--", "--binkd --check" would take --check as the path of the
      // configuration.
      if (i + 1 == words.size() || words[i + 1].starts_with("--"))
        return Refuse("--binkd takes the path of binkd's configuration file");
      // Stepping past the path keeps it from being read as a switch. When --binkd is given twice,
      // the last path counts.
      out.config = words[++i];
    } else if (word == "--check") {
      out.check = true;
    } else if (word == "--history") {
      out.history = true;
    }
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--binkd") {
      ++i;
    } else if (word == "--check" || word == "--history") {
    } else if (out.history && (word == "--since" || word == "--node" || word == "--format")) {
      // The value is skipped as well, or it would reach the last branch and be refused. When none
      // follows, the loop simply ends.
      ++i;  // the history's own, read there
    } else if (word.size() > 3 && (word[0] == '/' || word[0] == '-') && (word[1] == 'L' || word[1] == 'l') &&
               word[2] == ':' && !out.history) {
      // "/L:" with nothing after it is too short for this branch and is refused below.
      out.logPath = word.substr(3);
    } else if (word.size() == 2 && (word[0] == '/' || word[0] == '-') && (word[1] == 'A' || word[1] == 'a')) {
      return Refuse("--binkd takes no /A: binkd repairs a broken transfer itself, so no netmail is written for it");
    } else {
      return Refuse("--binkd takes /L:<activity log> and --check or --history, not " + word);
    }
  }
  return true;
}

// Keeps the separator, so that a file name can be added directly: "logs/binkd.log" gives "logs/",
// and a bare name gives an empty string.
std::string Directory(const std::string& path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Day 5, month 3 and 3725 seconds give "05 Mar 01:02:05".
std::string When(const BinkdSession& session) {
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", session.seconds / 3600, session.seconds / 60 % 60,
                session.seconds % 60);
  std::string day = std::to_string(session.day);
  if (day.size() == 1) day = "0" + day;
  // Months count from 1: January gives 12 % 12 = 0, December 23 % 12 = 11. Adding 11 rather than
  // taking 1 away keeps a month of 0 inside the table.
  return day + " " + std::string(kMonthNames[(session.month + 11) % 12]) + " " + time;
}

std::string Address(const BinkdSession& session) { return session.address.empty() ? "0:0/0.0" : session.address; }

// A mail packet is tested first, so its direction does not matter; only for other files does it
// choose between requesting and sending again.
ExitStatus VerdictOf(const BrokenTransfer& broken) {
  if (broken.mailPacket) return ExitStatus::kPollAgain;
  return broken.received ? ExitStatus::kRequestAgain : ExitStatus::kSendAgain;
}

// The activity log's entry of a broken transfer, the one the FD mailer's run writes for it.
LogEntry EntryOf(const BrokenTransfer& broken, const std::string& address) {
  // Tests in the same order as VerdictOf, so that the entry and the exit status agree on the kind
  // of break.
  if (broken.mailPacket) return MakeEntry(EntryKind::kMailPacketBroken, address);
  if (broken.received) return MakeEntry(EntryKind::kFileReceivedBroken, broken.name, address);
  return MakeEntry(EntryKind::kFileSentBroken, address);
}

// What binkd itself does about a break, so that nobody repairs it twice.
std::string_view BinkdRepair(const BrokenTransfer& broken) {
  // Here the direction matters for packets too: one that was being sent falls through to the
  // outbound answer at the end.
  if (broken.received && broken.mailPacket) return "binkd dropped the partial packet: the other side sends it again";
  if (broken.received) return "binkd keeps the part received and resumes it on the next session";
  return "binkd keeps it in its outbound and sends it again on the next session";
}

// The verdict lines of the FD mailer's run for the same break.
std::string_view VerdictLine(ExitStatus verdict) {
  // The default stands for kSendAgain, the one other status VerdictOf gives; Run does not ask for
  // a line when there is no problem.
  switch (verdict) {
    case ExitStatus::kPollAgain: return "Oh, its a mailpacket, You should poll again!";
    case ExitStatus::kRequestAgain: return "Its a file, You should request again!";
    default: return "Its a file, You should send again!";
  }
}

// Complete only when Prepare returned no status.
struct Prepared {
  BinkdConfig config;
  std::string activityPath;
  std::string markPath;
};

// An empty result means go on; otherwise the fault has been reported and the status is the one to
// end with.
std::optional<ExitStatus> Prepare(const BinkdWords& words, Prepared& prepared) {
  BinkdConfigLoad load = ReadBinkdConfig(words.config);
  switch (load.fault) {
    case BinkdConfigFault::kNone: break;
    case BinkdConfigFault::kUnreadable: return Tell(NotRead(FailureKind::kNoBinkdConfig, load.faultPath, load.status));
    case BinkdConfigFault::kLoop:
      platform::ErrorLine(Printable("binkd's configuration " + load.faultPath + " is included within itself"));
      return ExitStatus::kBadBinkdConfig;
    case BinkdConfigFault::kNoLog:
      platform::ErrorLine(
          Printable("binkd's configuration " + load.faultPath + " has no log line: binkd keeps no log to read"));
      return ExitStatus::kBadBinkdConfig;
  }
  prepared.config = load.config;
  // With binkd's log at "logs/binkd.log" and no /L:, this gives "logs/XFERWAT.LOG".
  prepared.activityPath = words.logPath.empty() ? Directory(load.config.logPath) + "XFERWAT.LOG" : words.logPath;
  // Checked before Run makes a PathText of the path; a length of exactly kPathRoom still passes.
  if (prepared.activityPath.size() > kPathRoom) {
    platform::ErrorLine(Printable("the activity log's path " + prepared.activityPath + " is longer than " +
                                  std::to_string(kPathRoom) + " characters (give a shorter one with /L:)"));
    return ExitStatus::kBadLongOption;
  }
  // The mark's path comes from the activity log's path, not from binkd's log, so another /L: can
  // lead to another mark.
  prepared.markPath = MarkPathFor(prepared.activityPath);
  return std::nullopt;
}

// The log read, or why not: a log that cannot be read is told as unread
// (the run's failure with its console line, the check's without), and one
// that holds no line of binkd's is said on standard error.
std::optional<ExitStatus> ReadLog(const Prepared& prepared, NewSessions& found, FailureKind unread, bool& told) {
  const std::string& log = prepared.config.logPath;
  platform::Status read = ReadNewSessions(log, ReadMark(prepared.markPath), found);
  // Set only when the read itself failed, where Tell does the reporting; Run adds its own console
  // line for the other failure.
  told = !read.ok();
  if (told) return Tell(NotRead(unread, log, read));
  // An empty log has both counts at 0 and is no error: it just has nothing to judge.
  if (found.binkdLines == 0 && found.foreign > 0) {
    platform::ErrorLine(Printable("binkd's log " + log + " holds no line of binkd's"));
    return ExitStatus::kNoMailerLog;
  }
  // Some lines were binkd's, so the others are only mentioned and the judging goes on.
  if (found.foreign > 0)
    platform::ErrorLine(Printable("binkd's log " + log + ": " + std::to_string(found.foreign) +
                                  (found.foreign == 1 ? " line" : " lines") + " not binkd's, passed over"));
  return std::nullopt;
}

std::string SessionLine(const BinkdSession& session) {
  return std::string(session.outgoing ? "Outbound" : "Inbound") + " session with " + Address(session) + ", ended " +
         When(session);
}

// Shows and logs every broken transfer since the mark and returns the verdict as the exit status.
ExitStatus Run(const Prepared& prepared) {
  CheckIo(SetStartColours());
  ShowForeground(7);
  ShowBackground(0);
  ShowClearScreen();
  ShowBanner();
  ShowLine("Checking: " + Printable(prepared.config.logPath));
  ShowLine("Searching for sessions since the last run");
  // A timer's run and binkd's hook may start at once: one judges and moves
  // the mark on while the other waits, so that no session is judged twice.
  platform::File turn;
  // The lock has to be held before ReadLog reads the mark and until the new one is written, or a
  // second run could start from the old mark. A log that cannot be opened is left for ReadLog to
  // report.
  if (platform::OpenReadOnly(prepared.config.logPath, turn).ok()) (void)platform::HoldLockAlone(turn);
  NewSessions found;
  bool told = false;
  if (std::optional<ExitStatus> failed = ReadLog(prepared, found, FailureKind::kNoBinkdLog, told)) {
    if (!told) ShowLine("No valid Logfile found, aborting!");
    (void)platform::CloseFile(turn);
    // The mark is not moved on this path, so the next run starts from the same place.
    return *failed;
  }
  if (found.replaced) ShowLine("The log is not the one of the last run: judging its newest session");
  if (found.fromNewest) ShowLine("First run on this log: judging its newest session");
  ExitStatus verdict = ExitStatus::kNoProblem;
  // With nothing to judge the activity log is not even opened, but the mark is still written
  // below.
  if (found.judged == 0) {
    ShowLine("No session ended since the last run");
  } else {
    ActivityLog activity;
    OpenLogOrEnd(activity, PathText(prepared.activityPath));
    for (const BinkdSession& session : found.brokenOff) {
      ShowLine(SessionLine(session));
      for (const BrokenTransfer& broken : session.broken) {
        ShowLine(Printable("Incomplete file " + broken.name + (broken.received ? " received!" : " sent!")));
        ShowLine(BinkdRepair(broken));
        LogEntry entry = EntryOf(broken, Address(session));
        CheckIo(activity.WriteLogEntry(entry.prefix, entry.text));
        // Breaks of inbound sessions are shown and logged but leave the verdict alone. A later
        // outgoing break replaces an earlier one: a mail packet followed by a received file ends
        // as kRequestAgain.
        if (session.outgoing) verdict = VerdictOf(broken);
      }
    }
    if (found.brokenOff.empty()) {
      ShowPairLine("No problem, received/sent Files OK!");
      LogEntry entry = MakeEntry(EntryKind::kNoProblem);
      // When only inbound sessions broke off, neither branch applies: the breaks are listed above
      // and the run ends with kNoProblem.
      CheckIo(activity.WriteLogEntry(entry.prefix, entry.text));
    } else if (verdict != ExitStatus::kNoProblem) {
      ShowPairLine(VerdictLine(verdict));
      ShowPairLine("exiting with errorlevel " + std::to_string(ExitCode(verdict)));
    }
    CheckIo(activity.CloseLog());
  }
  // Comes after the entries are written and the log is closed: a run that stops earlier leaves the
  // old mark, and its sessions are judged again instead of being lost.
  CheckIo(WriteMark(prepared.markPath, found.mark));
  (void)platform::CloseFile(turn);
  return verdict;
}

// The check: what the run reads and would judge; nothing changes.
class Listing {
 public:
  // Pads the label to 21 columns, and a longer one by a single space, so that label and text never
  // touch.
  void Row(std::string_view label, std::string_view text) {
    if (gone_) return;
    std::string line(label);
    line.resize(std::max<std::size_t>(line.size() + 1, 21), ' ');
    gone_ = !platform::ConsoleLine(Printable(line + std::string(text))).ok();
  }

 private:
  // Set once a line could not be written; later rows are then dropped while the check still runs
  // to its end and its exit status.
  bool gone_ = false;
};

// Names the first test that fails, from the drive down to read access, as each later one means
// something only when those before it passed. The optional flag changes only the answer for a
// missing file.
std::string State(const std::string& path, bool optional) {
  platform::PathProbe p = platform::Probe(path);
  if (!p.resolved) return "no such drive (" + p.reason + ")";
  if (!p.exists) return optional ? "missing, will be created" : "missing";
  if (p.isDirectory) return "a directory where a file belongs";
  if (!p.isFile) return "not a regular file";
  if (!p.readable) return "not readable";
  return "found";
}

// Goes through the same reading and judging as Run but takes no lock and writes neither the
// activity log nor the mark.
ExitStatus Check(const Prepared& prepared) {
  Listing listing;
  // The first file is the main configuration, the rest are those it includes.
  for (std::size_t i = 0; i < prepared.config.files.size(); ++i)
    listing.Row(i == 0 ? "binkd configuration" : "  includes", prepared.config.files[i]);
  listing.Row("binkd's log", prepared.config.logPath + "  " + State(prepared.config.logPath, false));
  listing.Row("activity log", prepared.activityPath + "  " + State(prepared.activityPath, true));
  std::optional<BinkdMark> mark = ReadMark(prepared.markPath);
  listing.Row("last run's mark",
              prepared.markPath + "  " + (mark ? std::string("found") : "missing: the newest session alone is judged"));
  NewSessions found;
  bool told = false;
  if (std::optional<ExitStatus> failed = ReadLog(prepared, found, FailureKind::kBinkdLogUnread, told)) {
    listing.Row("verdict", "the run would fail: binkd's log cannot be read");
    (void)failed;
    // Replaces ReadLog's own status, so a log without a line of binkd's also ends the check with
    // kCheckFailed.
    return ExitStatus::kCheckFailed;
  }
  if (found.replaced) listing.Row("log", "not the one of the last run: the newest session alone is judged");
  listing.Row("sessions to judge", std::to_string(found.judged));
  ExitStatus verdict = ExitStatus::kNoProblem;
  for (const BinkdSession& session : found.brokenOff) {
    for (const BrokenTransfer& broken : session.broken) {
      listing.Row("broken", SessionLine(session) + ": " + broken.name + (broken.received ? " received" : " sent") +
                                (broken.mailPacket ? ", a mail packet" : ", a file"));
      LogEntry entry = EntryOf(broken, Address(session));
      listing.Row("  log entry", std::string(1, entry.prefix) + " " + entry.text);
      // Has to follow the same rule as in Run, or the exit code shown would not be the one the run
      // gives.
      if (session.outgoing) verdict = VerdictOf(broken);
    }
  }
  listing.Row("exit code", std::to_string(ExitCode(verdict)));
  listing.Row("changes", "none to binkd's files; the run appends to the activity log and keeps its mark");
  // The verdict is only shown: broken transfers do not change the check's own exit status.
  return ExitStatus::kNoProblem;
}

}  // namespace

// History is asked for first, so it wins when --check is given too; it needs only the path of
// binkd's log.
ExitStatus AnswerBinkd(const std::vector<std::string>& arguments) {
  BinkdWords words;
  if (!ParseWords(arguments, words)) return ExitStatus::kBadLongOption;
  Prepared prepared;
  if (std::optional<ExitStatus> failed = Prepare(words, prepared)) return *failed;
  if (words.history) return BinkdHistory(prepared.config.logPath);
  return words.check ? Check(prepared) : Run(prepared);
}
