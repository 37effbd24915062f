// Every failure a run tells: its console lines, its line on standard error
// and its exit status, in one table, and the one place that writes them.
// The steps below run/ return what failed; run/ tells it here and ends.
#pragma once

#include <string>
#include <string_view>

#include "mailer/setup.h"
#include "netmail/netmail.h"
#include "sidefiles/activity_log.h"
#include "platform/platform.h"
#include "run/exit_status.h"

// What can end a run, or be told once its request is stored.
enum class FailureKind {
  kRuntimeError,  // a failed read, write, close or console write: its number
  kUnexpected,    // a failure that no step expected (no memory, an exception)
  kNoFdVariable,
  kSetupNotFound,
  kSetupCorrupted,
  kWriterNoFdVariable,  // the netmail writer's own words for SETUP.FD
  kWriterSetupNotFound,
  kWriterSetupCorrupted,
  kNoLastCall,
  kNoMailerLog,
  kActivityLogNotOpened,
  kNoTemporaryFile,
  kNetmailNotStored,
  kPastStoredRequest,         // told, and the run ends with its verdict all the same
  kNoActivityLog,             // --history
  kNoBinkdConfig,             // --binkd
  kNoBinkdLog,                // --binkd's run
  kBinkdLogUnread,            // --binkd's check and history
  kPasswordFileMissing,       // a notice: the request goes without a password
  kNamedPasswordFileMissing,  // the same for a file named by /P:
  kSemaphoreLeftInPlace,      // a notice: the entry stays, the run goes on
};

// One failure as a step found it, for its lines: {1} and {2} of a row's
// texts are first and second; the line on standard error names dosPath
// with the host path and cause's reason (or reason, where the step has
// words of its own).
struct Failure {
  FailureKind kind = FailureKind::kRuntimeError;
  int number = 0;  // the exit code of a row without a status of its own: {n}
  std::string first;
  std::string second;
  std::string dosPath;
  platform::Status cause;
  std::string reason;
};

// A row: the console line before the line on standard error, that line's
// text ("what"), the console line after it; an empty text is no line. The
// status is the run's end; kOwnNumber takes the failure's number. A notice
// is told by a run that goes on: its line is not the run's failure line.
struct FailureRow {
  FailureKind kind;
  int status;
  std::string_view consoleBefore;
  std::string_view what;
  std::string_view consoleAfter;
  bool notice = false;
};
inline constexpr int kOwnNumber = -1;

inline constexpr FailureRow kFailureRows[] = {
    {FailureKind::kRuntimeError, kOwnNumber, "Runtime error {n}", "runtime error {n}{1}", ""},
    {FailureKind::kUnexpected, kOwnNumber, "", "{1}", "Runtime error {n}"},
    {FailureKind::kNoFdVariable, ExitCode(ExitStatus::kNoFdVariable), "",
     "environment variable FD {1}: it names the FD mailer's system directory (see xferwat --help)",
     "Environment-variable FD not found - aborting!"},
    {FailureKind::kSetupNotFound, ExitCode(ExitStatus::kSetupNotFound), "",
     "cannot open SETUP.FD for reading and writing", "Configuration-file SETUP.FD not found - aborting!"},
    {FailureKind::kSetupCorrupted, ExitCode(ExitStatus::kSetupCorrupted), "", "SETUP.FD is corrupted",
     "Configuration-file SETUP.FD corrupted, aborting!"},
    {FailureKind::kWriterNoFdVariable, ExitCode(ExitStatus::kNoFdVariable), "",
     "environment variable FD {1}: it names the FD mailer's system directory (see xferwat --help)",
     "Environment variable FD not found, aborting!"},
    {FailureKind::kWriterSetupNotFound, ExitCode(ExitStatus::kSetupNotFound), "",
     "cannot open SETUP.FD for reading and writing", "File {1} SETUP.FD not found, aborting!"},
    {FailureKind::kWriterSetupCorrupted, ExitCode(ExitStatus::kSetupCorrupted), "", "SETUP.FD is corrupted",
     "File {1} SETUP.FD corrupted, aborting!"},
    {FailureKind::kNoLastCall, ExitCode(ExitStatus::kNoLastCall), "", "cannot open LASTCALL.FD for reading and writing",
     "Information-file {1} not found - aborting!"},
    {FailureKind::kNoMailerLog, ExitCode(ExitStatus::kNoMailerLog), "", "cannot read the mailer log",
     "No valid Logfile found, aborting!"},
    {FailureKind::kActivityLogNotOpened, platform::kNotOpenForOutput, "Unable to write logfile {1} !",
     "runtime error {n}, the activity log could not be opened", "Runtime error {n}"},
    {FailureKind::kNoTemporaryFile, ExitCode(ExitStatus::kNoTemporaryFile), "",
     "cannot create a message in the netmail directory", "Error writing Tempfile - aborting!"},
    {FailureKind::kNetmailNotStored, ExitCode(ExitStatus::kNetmailNotStored), "", "cannot store the message as {1}{2}",
     "Error writing Netmail {1} aborting!"},
    {FailureKind::kPastStoredRequest, kOwnNumber, "",
     "the request is stored and the run ends with {n} all the same, but runtime error {2}{1}", ""},
    {FailureKind::kNoActivityLog, ExitCode(ExitStatus::kNoActivityLog), "", "cannot read the activity log", ""},
    {FailureKind::kNoBinkdConfig, ExitCode(ExitStatus::kNoBinkdConfig), "", "cannot read binkd's configuration", ""},
    {FailureKind::kNoBinkdLog, ExitCode(ExitStatus::kNoMailerLog), "", "cannot read binkd's log",
     "No valid Logfile found, aborting!"},
    {FailureKind::kBinkdLogUnread, ExitCode(ExitStatus::kNoMailerLog), "", "cannot read binkd's log", ""},
    {FailureKind::kPasswordFileMissing, ExitCode(ExitStatus::kNoProblem), "", "", "PWD-file not found", true},
    {FailureKind::kNamedPasswordFileMissing, ExitCode(ExitStatus::kNoProblem), "",
     "cannot open the password file {1}: {2}; the request goes without a password", "PWD-file not found", true},
    {FailureKind::kSemaphoreLeftInPlace, ExitCode(ExitStatus::kNoProblem), "",
     "semaphore file left in place, error {2}{1}", "", true},
};

const FailureRow& RowOf(FailureKind kind);

// The failure of a failed call: its number, and " while <operation>" with
// the path or reason that its detail carries.
Failure RuntimeError(const platform::Status& status);

// Writes the failure's lines in the row's order and returns the status the
// run ends with. A console that fails on the way ends the run with the
// console's own number instead: told as a run-time error of its own while
// no line on standard error stands yet, and without a further line once
// one does. With told, a failure stands on standard error already: the
// console lines are written, the line on standard error is not.
ExitStatus Tell(const Failure& failure, bool told = false);

// Tells the failure and ends the run with it.
[[noreturn]] void EndWith(const Failure& failure, bool told = false);

// Tells a notice and lets the run go on, unless the console fails.
void TellNotice(const Failure& notice);

// The notice of a semaphore entry that could not be moved or removed.
void TellLeftInPlace(const platform::Status& why);

// The automatic I/O check: for a failed status, writes the console line
// "Runtime error " and its number, reports on standard error what the
// status carries of its failure, and ends the run with that number. A
// console that fails while the line is written ends the run with the
// console's own number instead.
void CheckIo(const platform::Status& status);

// For a failed status once a repair request stands under its final name:
// tells on standard error what failed, as CheckIo does, and that the run
// still ends with verdict, and lets the run go on. No console line: the
// console keeps the verdict it showed. Nothing for a status that is ok.
void TellPastStoredRequest(const platform::Status& status, ExitStatus verdict);

// Who read SETUP.FD: the start-up and the netmail writer tell the same
// failures in their own words, the writer's naming the value of FD.
enum class SetupReader { kStartUp, kNetmailWriter };

// What a load that gave no setup tells, in the words of its reader.
Failure SetupFailureOf(const SetupLoad& load, SetupReader reader);

// Loads SETUP.FD for reader: a failed read, or a file that gives no setup,
// is told and ends the run.
MailerSetup LoadSetupOrEnd(SetupReader reader);

// A file that a step could not open or read, as kind: the line on standard
// error names path and why; {1} is path.
Failure NotRead(FailureKind kind, std::string_view path, const platform::Status& cause);

// Tells NotRead and ends the run with it.
[[noreturn]] void EndNotOpened(FailureKind kind, std::string_view path, const platform::Status& opened);

// Opens the activity log: a log that cannot be opened is told (105) and
// ends the run, as does every other failure.
void OpenLogOrEnd(ActivityLog& log, const PathText& logPath);

// What a netmail writer that stored no message tells.
Failure NetmailFailureOf(const NetmailResult& result);
