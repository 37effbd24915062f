// The check mode: every path of a run with its host path and state.
#include "run/check.h"

#include <string>
#include <vector>

#include "mailer/last_call.h"
#include "mailer/setup.h"
#include "platform/platform.h"
#include "toolkit/console.h"
#include "run/switches.h"
#include "toolkit/strings.h"

namespace {

// What a run needs of an entry.
enum class Need { kReadWrite, kRead, kAppend, kDirectory, kOptionalRead };

struct Finding {
  std::string state;
  bool fault = false;
};

Finding FileState(const platform::PathProbe& p, Need need) {
  if (!p.resolved) return {"drive not mapped (" + p.reason + ")", true};
  if (!p.exists) {
    if (need == Need::kOptionalRead) return {"missing (requests go without a password)", false};
    if (!p.parentExists) return {"missing, and so is its directory", true};
    if (need == Need::kAppend) {
      return p.parentWritable ? Finding{"missing, will be created", false}
                              : Finding{"missing, and its directory is not writable", true};
    }
    return {"missing", true};
  }
  if (p.isDirectory) return {"a directory where a file belongs", need != Need::kOptionalRead};
  if (!p.isFile) return {"not a regular file", need != Need::kOptionalRead};
  if (!p.readable && need != Need::kAppend) return {"not readable", need != Need::kOptionalRead};
  if (need == Need::kReadWrite || need == Need::kAppend) {
    if (p.readOnly) return {"read-only", true};
    if (!p.writable) return {"not writable", true};
  }
  return {"found", false};
}

Finding DirectoryState(const platform::PathProbe& p, bool used) {
  if (!p.resolved) return {"drive not mapped (" + p.reason + ")", used};
  if (!p.exists) return {"missing", used};
  if (!p.isDirectory) return {"a file where a directory belongs", used};
  if (!p.writable) return {"not writable", used};
  return {"found", false};
}

struct Report {
  bool fault = false;
  void Line(std::string_view label, std::string_view dosPath, const platform::PathProbe& p, const Finding& f) {
    std::string line(label);
    line.resize(21, ' ');
    line += dosPath;
    line += p.resolved ? " -> " + p.hostPath : " -> (no host path)";
    line += ": " + f.state;
    ConsoleLine(line);
    fault = fault || f.fault;
  }
  void Text(std::string_view label, std::string_view text) {
    std::string line(label);
    line.resize(21, ' ');
    line += text;
    ConsoleLine(line);
  }
};

// SETUP.FD as a run reads it; false when a run would end there.
bool CheckSetup(Report& report, MailerSetup& setup) {
  std::string fd;
  if (!platform::GetEnvironment("FD", fd) || fd.empty()) {
    report.Text("FD", "not set: a run ends with 25");
    report.fault = true;
    return false;
  }
  report.Text("FD", fd);
  Text path = PathText(fd) + "\\setup.fd";
  platform::PathProbe probe = platform::Probe(path.View());
  Finding finding = FileState(probe, Need::kReadWrite);
  SetupRecord record;
  platform::File file;
  if (!finding.fault && platform::OpenRecordFile(path.View(), file) == platform::kOk) {
    int error = platform::ReadRecord(file, record.bytes.data(), kSetupRecordSize);
    platform::CloseFile(file);
    const char* fault = error != platform::kOk ? "shorter than one record" : SetupRecordFault(record);
    if (fault != nullptr) finding = {std::string("corrupted (") + fault + ")", true};
  }
  report.Line("SETUP.FD", path.View(), probe, finding);
  if (finding.fault) return false;
  setup = SetupFromRecord(record, PathText(fd).View());
  return true;
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

void CheckLastCall(Report& report, const PathText& path) {
  platform::PathProbe probe = platform::Probe(path.View());
  Finding finding = FileState(probe, Need::kReadWrite);
  std::uint8_t bytes[kLastCallRecordSize] = {};
  platform::File file;
  bool read = false;
  if (!finding.fault && platform::OpenRecordFile(path.View(), file) == platform::kOk) {
    read = platform::ReadRecord(file, bytes, kLastCallRecordSize) == platform::kOk;
    platform::CloseFile(file);
    if (!read) finding = {"shorter than one record", true};
  }
  report.Line("LASTCALL.FD", path.View(), probe, finding);
  if (!read) return;
  LastCallInfo info = LastCallFromBytes(bytes);
  bool outbound = info.outboundStamp > info.inboundStamp;
  const auto& name = outbound ? info.outboundName : info.inboundName;
  const auto& address = outbound ? info.outboundAddress : info.inboundAddress;
  report.Text("last call", std::string(outbound ? "outbound" : "inbound") + ", " + name.String() + ", " +
                               AddressText(address).String());
}

}  // namespace

std::optional<ExitStatus> AnswerCheck() {
  const std::vector<std::string>& words = platform::ArgumentWords();
  if (words.empty() || words.front() != "--check") return std::nullopt;
  Report report;
  MailerSetup setup;
  if (CheckSetup(report, setup)) {
    RunOptions options = ApplySwitchWords(setup.systemDir, std::vector<std::string>(words.begin() + 1, words.end()));
    if (options.helpAsked) {
      ShowUsage();
      return ExitStatus::kNoProblem;
    }
    CheckLastCall(report, options.lastCallPath);
    report.Line("mailer log", setup.mailerLogPath.View(), platform::Probe(setup.mailerLogPath.View()),
                FileState(platform::Probe(setup.mailerLogPath.View()), Need::kRead));
    platform::PathProbe log = platform::Probe(options.logPath.View());
    report.Line("activity log", options.logPath.View(), log, FileState(log, Need::kAppend));
    platform::PathProbe netmail = platform::Probe(setup.netmailDir.View());
    report.Line("netmail directory", setup.netmailDir.View(), netmail,
                DirectoryState(netmail, options.autoMode));
    platform::PathProbe semaphores = platform::Probe(options.semaphoreDir.View());
    report.Line("semaphore directory", options.semaphoreDir.View(), semaphores, DirectoryState(semaphores, true));
    Text passwordPath = options.passwordPath;
    if (passwordPath.Empty()) passwordPath = JoinDosPath(setup.systemDir, "xferwat.pwd");
    platform::PathProbe password = platform::Probe(passwordPath.View());
    report.Line("password file", passwordPath.View(), password, FileState(password, Need::kOptionalRead));
    report.Text("switches", "auto mode " + YesNo(options.autoMode) + ", CRASH " + YesNo(options.crash) +
                                ", IMM " + YesNo(options.imm) + ", KILL " + YesNo(options.kill));
  }
  report.Text("verdict", report.fault ? "a run would fail" : "a run could work");
  return report.fault ? ExitStatus::kCheckFailed : ExitStatus::kNoProblem;
}
