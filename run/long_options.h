// The options every Linux tool answers, before anything else of a run.
#pragma once

#include <optional>

#include "toolkit/exit_status.h"

// When the first argument is exactly "--help" or "--version", writes the
// option's text on the console and returns kNoProblem: no banner, no
// colour, no file read, no configuration needed. Otherwise returns nothing
// and changes nothing; elsewhere on the command line the two are unknown
// words.
std::optional<ExitStatus> AnswerLongOption();
