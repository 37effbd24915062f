// The long options: one table, answered or refused before anything else of a run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/exit_status.h"

// Every long option the program knows, a row of the table each.
enum class LongOption { kHelp, kVersion, kCheck, kHistory, kSince, kNode, kBinkd, kFormat };

// The option a word is exactly, spelt as the table spells it; nothing for
// any other word.
std::optional<LongOption> FindLongOption(std::string_view word);

// Whether an argument, wherever it stands, is exactly that option.
bool LongOptionGiven(LongOption option);

// The arguments without the long options, in order: the words the switches
// see.
std::vector<std::string> SwitchArguments();

// When an argument begins with "--" and is none of the long options, writes
// one line on standard error that names the first such and points to
// --help, and returns kBadLongOption: nothing is read or written. Words
// without "--" are the switches' and are never refused. Otherwise returns
// nothing.
std::optional<ExitStatus> RefuseUnknownOption();

// When an argument, wherever it stands, is exactly "--help" or "--version",
// writes the text of the first such on the console and returns kNoProblem:
// no banner, no colour, no file read, no configuration needed. Otherwise
// returns nothing and changes nothing.
std::optional<ExitStatus> AnswerLongOption();
