// --help and --version, answered before anything else of a run.
#pragma once

#include <optional>

#include "toolkit/exit_status.h"

// When an argument, wherever it stands, is exactly "--help" or "--version",
// writes the text of the first such on the console and returns kNoProblem:
// no banner, no colour, no file read, no configuration needed. Otherwise
// returns nothing and changes nothing.
std::optional<ExitStatus> AnswerLongOption();
