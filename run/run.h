// The program's one run, from start-up to the exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mailer/setup.h"
#include "netmail/netmail.h"
#include "sidefiles/activity_log.h"
#include "run/outcome.h"
#include "run/exit_status.h"

// The banner of every run, white on green, and the empty line below it.
void ShowBanner();

// A run owns what lasts while it runs and hands each step what it needs;
// the steps return what they found.
class RunSequence {
 public:
  // How far a run got, and what its steps found, for the check mode.
  struct Reached {
    std::optional<MailerSetup> setup;
    bool options = false;
    bool lastCall = false;
    bool transfer = false;
    std::optional<Outcome> outcome;
  };

  // The switches are the words given: the arguments without the long options.
  explicit RunSequence(std::vector<std::string> switchWords);

  // Runs every step in its order and returns the exit status. A step that
  // ends the run early gives its status; the activity log is closed here
  // alone, either way, and a failure of that close ends the run with its
  // own number (once a request is stored, it is told and the verdict holds).
  ExitStatus Run();

  const Reached& Progress() const { return reached_; }
  const OutcomeFacts& Facts() const { return facts_; }

 private:
  ExitStatus Steps();

  std::vector<std::string> switchWords_;
  Reached reached_;

  ActivityLog activity_;
  NetmailWriter writer_;
  OutcomeFacts facts_;
  Answered answered_;
};
