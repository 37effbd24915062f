// The outcome: console, activity log, repair request and exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "mailer/last_call.h"
#include "netmail/netmail.h"
#include "sidefiles/activity_log.h"
#include "sidefiles/log_entries.h"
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

// A fact of the finding that a row asks for: true, false, or either.
enum class Is { kEither, kYes, kNo };

// Which findings a row answers: the transfer broke off, its name has a day
// code (a mail packet), the call was outbound, the line says "Rcvd", "Sent".
struct OutcomeWhen {
  Is incomplete = Is::kYes;
  Is packet = Is::kEither;
  Is outbound = Is::kEither;
  Is received = Is::kEither;
  Is sent = Is::kEither;
};

// The fields an entry of the activity log is given.
enum class EntryFacts { kNone, kAddress, kFileAndAddress };

// One answer: when it holds, its exit status, what it shows and logs, and,
// for a repair, what it asks of the mailer with /A. In the texts {address}
// is the node's address, {file} the file's name.
struct OutcomeRow {
  OutcomeKind kind = OutcomeKind::kNoProblem;
  OutcomeWhen when{};
  ExitStatus status = ExitStatus::kNoProblem;
  std::string_view line{};  // the console line; empty for none
  bool pairLine = false;    // the line ends with LF CR as well
  // A repair shows "exiting with errorlevel N" and logs its entry; with /A
  // it writes the request and announces it in red.
  bool repair = false;
  std::optional<EntryKind> entry{};  // what is logged
  EntryFacts entryFacts = EntryFacts::kNone;
  std::string_view subject{};          // the request's subject
  std::uint16_t attributes = 0;        // and its attributes beyond private and local
  bool password = false;               // the node's password follows the subject
  std::string_view announcement{};     // shown in red once it is stored
  std::optional<EntryKind> written{};  // logged once it is stored, with the address
  std::string_view checkWords{};       // the check's verdict
};

// Every answer, in the order they are tried: the first whose facts hold is
// the outcome. A line with both "Rcvd" and "Sent" is a request; after an
// inbound call the receiver acts, and which side that is depends on the
// direction of the transfer.
inline constexpr OutcomeRow kOutcomeRows[] = {
    {.kind = OutcomeKind::kNoProblem,
     .when = {.incomplete = Is::kNo},
     .line = "No problem, received/sent Files OK!",
     .pairLine = true,
     .entry = EntryKind::kNoProblem,
     .checkWords = "no problem"},
    {.kind = OutcomeKind::kPollAgain,
     .when = {.packet = Is::kYes, .outbound = Is::kYes},
     .status = ExitStatus::kPollAgain,
     .line = "Oh, its a mailpacket, You should poll again!",
     .repair = true,
     .entry = EntryKind::kMailPacketBroken,
     .entryFacts = EntryFacts::kAddress,
     .subject = "POLL",
     .announcement = "Poll-Message to {address} initiated!",
     .written = EntryKind::kPollWritten,
     .checkWords = "an outbound mail packet broke off: poll again"},
    {.kind = OutcomeKind::kReceiverPollsAgain,
     .when = {.packet = Is::kYes, .outbound = Is::kNo, .received = Is::kYes},
     .line = "It was a mailpacket, receiver should poll again!",
     .checkWords = "an inbound call brought part of a mail packet: this node, the receiver, should poll again"},
    {.kind = OutcomeKind::kReceiverPollsAgain,
     .when = {.packet = Is::kYes, .outbound = Is::kNo, .sent = Is::kYes},
     .line = "It was a mailpacket, receiver should poll again!",
     .checkWords = "an inbound call took part of a mail packet from this node: the other side, the receiver, "
                   "polls again"},
    {.kind = OutcomeKind::kReceiverPollsAgain,
     .when = {.packet = Is::kYes, .outbound = Is::kNo},
     .line = "It was a mailpacket, receiver should poll again!",
     .checkWords = "an inbound mail packet broke off that names no direction: the receiver should poll again"},
    {.kind = OutcomeKind::kReceiverRequestsAgain,
     .when = {.outbound = Is::kNo, .received = Is::kYes},
     .line = "It was a file, receiver should request again!",
     .checkWords = "an inbound call brought part of a file: this node, the receiver, should request it again"},
    {.kind = OutcomeKind::kReceiverRequestsAgain,
     .when = {.outbound = Is::kNo, .sent = Is::kYes},
     .line = "It was a file, receiver should request again!",
     .checkWords = "an inbound call took part of a file from this node: the other side, the receiver, "
                   "requests it again"},
    {.kind = OutcomeKind::kReceiverRequestsAgain,
     .when = {.outbound = Is::kNo},
     .line = "It was a file, receiver should request again!",
     .checkWords = "an inbound file broke off that names no direction: the receiver should request it again"},
    {.kind = OutcomeKind::kRequestAgain,
     .when = {.outbound = Is::kYes, .received = Is::kYes},
     .status = ExitStatus::kRequestAgain,
     .line = "Its a file, You should request again!",
     .pairLine = true,
     .repair = true,
     .entry = EntryKind::kFileReceivedBroken,
     .entryFacts = EntryFacts::kFileAndAddress,
     .subject = "{file}",
     .attributes = MessageAttributes::kFileRequest,
     .password = true,
     .announcement = "Request-Message for {file} from {address} initiated!",
     .written = EntryKind::kRequestWritten,
     .checkWords = "an outbound call received part of a file: request it again"},
    {.kind = OutcomeKind::kSendAgain,
     .when = {.outbound = Is::kYes, .sent = Is::kYes},
     .status = ExitStatus::kSendAgain,
     .line = "Its a file, You should send again!",
     .pairLine = true,
     .repair = true,
     .entry = EntryKind::kFileSentBroken,
     .entryFacts = EntryFacts::kAddress,
     .subject = "{file}",
     .attributes = MessageAttributes::kFileAttached,
     .announcement = "Transmit-Message for {file} to {address} initiated!",
     .written = EntryKind::kTransmissionWritten,
     .checkWords = "an outbound call sent part of a file: send it again"},
    {.kind = OutcomeKind::kNothingToRepair,
     .when = {.outbound = Is::kYes},
     .checkWords = "an outbound file broke off that names no direction: nothing to repair"},
};

struct Outcome {
  OutcomeKind kind = OutcomeKind::kNoProblem;
  ExitStatus status = ExitStatus::kNoProblem;
  // In auto mode a poll, request or send is asked of the mailer.
  bool writeRequest = false;
  const OutcomeRow* row = &kOutcomeRows[0];  // the answer's row
};

// The outcome on the finding: the first row of kOutcomeRows that the
// finding, the direction and the options fit.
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

// Shows and logs the outcome as its row says and returns its exit status.
// With writeRequest it writes the poll, the file request (with the node's
// password in its subject) or the file send, and announces it in red; the
// password is never shown or logged. A failure of the writer is told and
// ends the run.
// How far the answer got goes to answered.
ExitStatus HandleOutcome(const Outcome& outcome, const OutcomeFacts& facts, ActivityLog& activity,
                         NetmailWriter& writer, Answered& answered);

// The line on standard error for a run that ends with status once the exit
// line of answered stands: "the run ends with N, not with M as shown".
void SayTheEndDiffers(ExitStatus status, const Answered& answered);
