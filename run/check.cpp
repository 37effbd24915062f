// The check mode: the run itself with every change held back, then what it
// found and what it would have done.
#include "run/check.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/setup.h"
#include "netmail/netmail.h"
#include "platform/platform.h"
#include "run/run.h"
#include "run/switches.h"
#include "run/withheld_host.h"
#include "sidefiles/password.h"
#include "dos/paths.h"
#include "toolkit/strings.h"

namespace {

using Kind = run::WithheldChange::Kind;

// What a run does with an entry, for the words on its state.
enum class Need { kReadWrite, kRead, kAppend, kOptionalRead };

// The first test that matches gives the words, so the order matters: the drive, then whether the
// entry exists, then what kind it is, and its access rights last.
std::string FileState(const platform::PathProbe& p, Need need) {
  if (!p.resolved) return "no such drive (" + p.reason + ")";
  // Asked before the plain missing case, so that a device name is never reported as a file that
  // will be created.
  if (!p.exists && p.isDevice) return "a device name, and no such device";
  if (!p.exists) {
    // A missing optional file is no obstacle to the run, so its directory is not looked at.
    if (need == Need::kOptionalRead) return "missing (requests go without a password)";
    if (!p.parentExists) return "missing, and so is its directory";
    // Only an append may create its file; for the other needs a missing file is simply missing.
    if (need != Need::kAppend) return "missing";
    return p.parentWritable ? "missing, will be created" : "missing, and its directory is not writable";
  }
  if (p.isDirectory) return "a directory where a file belongs";
  if (p.isDevice) return "a device, not a file";
  if (!p.isFile) return "not a regular file";
  if (!p.readable) return "not readable";
  // A file that is only read may be read-only and still counts as found.
  if (need == Need::kReadWrite || need == Need::kAppend) {
    if (p.readOnly) return "read-only";
    if (!p.writable) return "not writable";
  }
  return "found";
}

// Tests in the same order as FileState, but a directory must always be writable to count as found,
// whatever the run would do there.
std::string DirectoryState(const platform::PathProbe& p) {
  if (!p.resolved) return "no such drive (" + p.reason + ")";
  if (!p.exists) return "missing";
  if (p.isDevice) return "a device, not a directory";
  if (!p.isDirectory) return "a file where a directory belongs";
  if (!p.writable) return "not writable";
  return "found";
}

// The check's own lines. A reader that has left (a closed pipe) ends the
// listing quietly, as a filter's.
class Report {
 public:
  void Text(std::string_view label, std::string_view text) {
    if (gone_) return;
    std::string line(label);
    // The text starts in column 22. A label longer than 21 characters would be cut here, so new
    // labels must stay shorter than that to keep a blank before the text.
    line.resize(21, ' ');
    line += text;
    // The first line that fails silences all later ones, while the check itself goes on to its
    // exit status.
    gone_ = !platform::ConsoleLine(line).ok();
  }
  // The probe here serves only the host path; the state comes ready-made from File or Directory,
  // which judge a file and a directory by different rules.
  void Entry(std::string_view label, std::string_view dosPath, const std::string& state) {
    platform::PathProbe p = platform::Probe(dosPath);
    Text(label, std::string(dosPath) + (p.resolved ? " -> " + p.hostPath : " -> (no host path)") + ": " + state);
  }
  void File(std::string_view label, std::string_view dosPath, Need need) {
    Entry(label, dosPath, FileState(platform::Probe(dosPath), need));
  }
  void Directory(std::string_view label, std::string_view dosPath) {
    Entry(label, dosPath, DirectoryState(platform::Probe(dosPath)));
  }

 private:
  bool gone_ = false;
};

std::string YesNo(bool value) { return value ? "yes" : "no"; }

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction would wrap round for a text shorter than the
  // ending.
  return text.size() >= end.size() && dos::EqualIgnoringCase(text.substr(text.size() - end.size()), end);
}

// Whether a file request would carry a password, never the password.
void ShowPasswordLine(Report& report, std::string_view path, const PathText& addressText) {
  PasswordFileLook look = LookAtPasswordFile(path, addressText);
  // A file that did not open has been reported by the "password file" entry already.
  if (!look.opened) return;
  std::string address = addressText.String();
  if (look.nodeLine) {
    report.Text("password", "a line is the node's (" + address + ")");
    return;
  }
  std::string words = "no line is the node's (" + address + "): requests go without a password";
  // The hints are the possible reasons why no line matched; each is added to the same report line
  // after a semicolon.
  for (const std::string& hint : look.hints) words += "; " + hint;
  report.Text("password", words);
}

// Follows the run's progress and stops where the run stopped, since facts of a step that was not
// reached hold nothing to show.
void ShowFiles(Report& report, const RunSequence& run) {
  std::string fd;
  // An FD that is set but empty counts as not set.
  if (!platform::GetEnvironment("FD", fd) || fd.empty()) {
    report.Text("FD", "not set");
    return;
  }
  report.Text("FD", fd);
  PathText fdValue(fd);
  report.File("SETUP.FD", SetupFilePath(fdValue).View(), Need::kReadWrite);
  const RunSequence::Reached& reached = run.Progress();
  // The paths below come from the options. The setup is used further down on this test alone,
  // which relies on the run having loaded it before the options were complete.
  if (!reached.options) return;
  const OutcomeFacts& facts = run.Facts();
  const RunOptions& options = facts.options;
  report.File("LASTCALL.FD", options.lastCallPath.View(), Need::kReadWrite);
  if (reached.lastCall) {
    const LastCall& call = facts.lastCall;
    report.Text("last call", std::string(call.direction == Direction::kOutbound ? "outbound" : "inbound") + ", " +
                                 call.nodeName.String() + ", " + AddressText(call.node).String());
  }
  report.File("mailer log", reached.setup->mailerLogPath.View(), Need::kRead);
  report.File("activity log", options.logPath.View(), Need::kAppend);
  platform::PathProbe log = platform::Probe(options.logPath.View());
  // The hint is given only for a log that --history could open; a log still to be created has
  // nothing to tell.
  if (log.exists && log.isFile && log.readable) {
    report.Text("history", "xferwat --history " + options.logPath.String() + " tells what the log holds");
  }
  report.Directory("netmail directory", reached.setup->netmailDir.View());
  report.Directory("semaphore directory", options.semaphoreDir.View());
  Text passwordFile = PasswordFilePath(options.passwordPath, facts.systemDir);
  report.File("password file", passwordFile.View(), Need::kOptionalRead);
  // The password line is looked up by the address of the node that was called, so it needs a last
  // call that was read and was outbound.
  if (reached.lastCall && facts.lastCall.direction == Direction::kOutbound) {
    ShowPasswordLine(report, passwordFile.View(), facts.lastCall.addressText);
  }
  report.Text("switches", "auto mode " + YesNo(options.autoMode) + ", CRASH " + YesNo(options.crash) + ", IMM " +
                              YesNo(options.imm) + ", KILL " + YesNo(options.kill));
  for (const CutValue& cut : options.cuts) report.Text("cut", CutWords(cut));
}

// Tells two empty results apart: no end line among the lines held, or an end line with no line
// held before it.
void ShowLogLine(Report& report, const TransferFinding& transfer) {
  if (transfer.state == TransferState::kNoEndLine) {
    report.Text("log line", "none: the last " + std::to_string(kLogRingLines) + " lines hold no \"" +
                                std::string(kTransferEndLine) + "\"");
  } else if (transfer.line.Empty()) {
    report.Text("log line", "none: \"" + std::string(kTransferEndLine) + "\" is the oldest line held");
  } else {
    report.Text("log line", transfer.line.View());
  }
}

std::string ChangeWords(const run::WithheldChange& change) {
  switch (change.kind) {
    case Kind::kCreate: return "create " + change.dosPath;
    case Kind::kEmpty: return "empty " + change.dosPath;
    case Kind::kCut: return "cut " + change.dosPath + " to " + std::to_string(change.at) + " bytes";
    case Kind::kWrite: return "write " + std::to_string(change.bytes.size()) + " bytes to " + change.dosPath;
    case Kind::kRename: return "rename " + change.dosPath + " to " + change.toDosPath;
    case Kind::kRemove: return "remove " + change.dosPath;
  }
  // Reached by no Kind listed above; the switch has no default, so a compiler can warn about a new
  // Kind without words.
  return "";
}

// Finds the first held-back write to exactly this path, compared with regard to case. The pointer
// leads into the platform's own list, so it must not be kept beyond a change to that list; nullptr
// means that nothing was written there.
const std::string* BytesWritten(std::string_view dosPath) {
  for (const run::WithheldChange& change : run::WithheldChanges()) {
    if (change.kind == Kind::kWrite && change.dosPath == dosPath) return &change.bytes;
  }
  return nullptr;
}

// The password rides after " !" in a request's subject; a file name holds no
// blank. One mark whatever its length, so the report gives away none of it.
std::string MaskedSubject(std::string subject) {
  std::size_t mark = subject.rfind(" !");
  if (mark == std::string::npos) return subject;
  // The blank and the "!" stay, all that follows is replaced: "FILE.ZIP !ABC" becomes "FILE.ZIP
  // !<password>".
  return subject.replace(mark + 2, std::string::npos, "<password>");
}

std::string AttributeWords(std::uint16_t attributes) {
  static constexpr struct {
    std::uint16_t bit;
    const char* name;
  } kNames[] = {{MessageAttributes::kPrivate, "private"},
                {MessageAttributes::kCrash, "crash"},
                {MessageAttributes::kFileAttached, "file attached"},
                {MessageAttributes::kKillSent, "kill sent"},
                {MessageAttributes::kLocal, "local"},
                {MessageAttributes::kFileRequest, "file request"}};
  // The hexadecimal word shows every bit, so a bit without a name in the table is still visible.
  // Private and crash together give the word followed by " (private, crash)".
  std::string words = "0x" + HexWord(attributes).String();
  std::string names;
  for (const auto& name : kNames) {
    if ((attributes & name.bit) == 0) continue;
    names += names.empty() ? "" : ", ";
    names += name.name;
  }
  return names.empty() ? words : words + " (" + names + ")";
}

void ShowMessage(Report& report, const run::WithheldChange& rename) {
  report.Text("message", rename.toDosPath);
  // The message was written under its earlier name and only then renamed, so its bytes are found
  // by the rename's source, not its target.
  const std::string* bytes = BytesWritten(rename.dosPath);
  // The fields below are read at places within the fixed header, so shorter contents must not get
  // that far.
  if (bytes == nullptr || bytes->size() < kMessageHeaderSize) return;
  report.Text("  to", HeaderText(*bytes, HeaderField::kTo));
  report.Text("  subject", MaskedSubject(HeaderText(*bytes, HeaderField::kSubject)));
  report.Text("  attributes", AttributeWords(HeaderWord(*bytes, HeaderField::kAttributes)));
  // Behind the header come lines ended by CR LF; the last may lack its end.
  std::string_view kludges = std::string_view(*bytes).substr(kMessageHeaderSize);
  while (!kludges.empty()) {
    std::size_t end = kludges.find("\r\n");
    std::string_view line = kludges.substr(0, end);
    // The control byte 0x01 that opens a kludge line is not fit for the console.
    if (!line.empty() && line.front() == '\x01') line.remove_prefix(1);
    report.Text("  kludge", line);
    // Without a line end the rest is used up whole. Adding 2 to npos would wrap round to 1 and
    // show the same line again, one byte shorter each time.
    kludges.remove_prefix(end == std::string_view::npos ? kludges.size() : end + 2);
  }
}

// Tells the changes first by their meaning (semaphores, log entries, the message) and then all of
// them in the order they were held back, so one change can appear twice.
void ShowChanges(Report& report, const RunSequence& run) {
  const std::vector<run::WithheldChange>& changes = run::WithheldChanges();
  for (const run::WithheldChange& change : changes) {
    if (!EndsWithIgnoringCase(change.dosPath, ".NOT")) continue;
    if (change.kind == Kind::kRemove) report.Text("semaphore removed", change.dosPath);
    if (change.kind == Kind::kCreate || change.kind == Kind::kEmpty) report.Text("semaphore set", change.dosPath);
  }
  // The log's path is known only once the options are; a run that ended earlier has no entry to
  // show.
  if (run.Progress().options) {
    if (const std::string* log = BytesWritten(run.Facts().options.logPath.View())) {
      for (std::string_view rest = *log; !rest.empty();) {
        std::size_t end = rest.find("\r\n");
        report.Text("activity log entry", rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
      }
    }
  }
  for (const run::WithheldChange& change : changes) {
    // A rename to a name ending in .MSG marks a message that got its final name.
    if (change.kind == Kind::kRename && EndsWithIgnoringCase(change.toDosPath, ".MSG")) ShowMessage(report, change);
  }
  for (const run::WithheldChange& change : changes) report.Text("held back", ChangeWords(change));
  if (changes.empty()) report.Text("held back", "nothing");
  // No look at the disk or the console tells these beforehand.
  report.Text("not foreseen", "a full disk, a console that fails");
}

}  // namespace

ExitStatus AnswerCheck(const std::vector<std::string>& switchWords) {
  // Must come before the sequence is built and run, or the run could change the disk. The console
  // is muted as well, so that only the report appears on it.
  run::WithholdChanges();
  run::MuteConsole(true);
  // Stands outside the try block, so that its progress and facts outlive a run that ends by an
  // exception.
  RunSequence run(switchWords);
  ExitStatus status;
  try {
    status = run.Run();
  } catch (const RunEnd& end) {
    status = end.status;
  }
  // Reached after a normal and an early end alike; without it the report below would be muted too.
  run::MuteConsole(false);

  Report report;
  ShowFiles(report, run);
  const RunSequence::Reached& reached = run.Progress();
  // A run that only shows help has no verdict to judge, so the usage follows the file list and the
  // check counts as passed.
  if (reached.options && run.Facts().options.helpAsked) {
    ShowUsage();
    return ExitStatus::kNoProblem;
  }
  if (reached.transfer) ShowLogLine(report, run.Facts().transfer);
  // A verdict alone is not enough, the run must also end with its status. A run that decides on 13
  // but then fails with 5 shows its verdict, yet the check returns kCheckFailed.
  bool decided = reached.outcome && reached.outcome->status == status;
  // A run that fails after its verdict (a netmail directory it cannot write)
  // has shown that verdict already; the exit code says how it ends.
  report.Text("verdict", reached.outcome ? reached.outcome->row->checkWords
                                         : std::string_view("none: the run ends before its verdict"));
  // This is the run's number, not the check's: a run that would end with 13 shows 13 here while
  // the check itself ends with 0.
  report.Text("exit code", std::to_string(ExitCode(status)));
  ShowChanges(report, run);
  return decided ? ExitStatus::kNoProblem : ExitStatus::kCheckFailed;
}
