// The outcome: console, activity log, repair request and exit code.
#pragma once

#include <optional>

#include "mailer/last_call.h"
#include "netmail/netmail.h"
#include "sidefiles/activity_log.h"
#include "mailer/mailer_log.h"
#include "run/switches.h"
#include "run/exit_status.h"

// What the run answers the last transfer with.
enum class OutcomeKind {
  kNoProblem,              // no incomplete transfer at the end of the log
  kPollAgain,              // an outbound mail packet broke off
  kRequestAgain,           // an outbound call received part of a file
  kSendAgain,              // an outbound call sent part of a file
  kReceiverPollsAgain,     // an inbound mail packet broke off: the other side acts
  kReceiverRequestsAgain,  // an inbound file broke off: the other side acts
  kNothingToRepair,        // an outbound file whose line names neither direction
};

struct Outcome {
  OutcomeKind kind = OutcomeKind::kNoProblem;
  ExitStatus status = ExitStatus::kNoProblem;
  // In auto mode a poll, request or send is asked of the mailer.
  bool writeRequest = false;
};

// The outcome on the finding: a pure function of it, the direction and the
// options. A line that holds both "Rcvd" and "Sent" is a request.
Outcome DecideOutcome(const TransferFinding& transfer, Direction direction, const RunOptions& options);

// What the answer to a outcome draws on.
struct OutcomeFacts {
  PathText systemDir;
  RunOptions options;
  LastCall lastCall;
  TransferFinding transfer;
};

// How far the answer to a verdict got, for the one end of the run
// (RunSequence::Run): once its exit line stands, an end with another status
// says so; once its request is stored, a failure is told and the verdict's
// status holds.
struct Answered {
  std::optional<ExitStatus> shown;  // the status of the exit line on the console
  bool requestAsked = false;
  bool stored = false;
  platform::Status afterStore;  // the first failure once the request stands
};

// Shows and logs the outcome and returns its exit status. With writeRequest
// it writes the poll, the file request (with the node's password in its
// subject) or the file send, and announces it in red; the password is never
// shown or logged. A failure of the writer is told and ends the run.
// How far the answer got goes to answered.
ExitStatus HandleOutcome(const Outcome& outcome, const OutcomeFacts& facts, ActivityLog& activity,
                         NetmailWriter& writer, Answered& answered);

// The line on standard error for a run that ends with status once the exit
// line of answered stands: "the run ends with N, not with M as shown".
void SayTheEndDiffers(ExitStatus status, const Answered& answered);
