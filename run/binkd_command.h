// --binkd: the same answers for a node whose mailer is binkd, read from
// binkd's own configuration and log.
#pragma once

#include <string>
#include <vector>

#include "run/exit_status.h"

// With "--binkd CONFIG" among the arguments: judges every session binkd
// ended since the last such run on the same activity log (the first run:
// the newest session alone), shows and logs each broken transfer, and
// returns the verdict of the newest one broken on a session this node
// called (kRequestAgain, kSendAgain, kPollAgain), else kNoProblem. With
// --check it tells what it would read and judge and changes nothing; with
// --history it reports on binkd's logs. Writes nothing of binkd's. Returns
// kNoBinkdConfig or kBadBinkdConfig for a configuration it cannot use,
// kNoMailerLog for a log it cannot read, kBadLongOption for a word it does
// not take; each after one line on standard error.
ExitStatus AnswerBinkd(const std::vector<std::string>& words);
