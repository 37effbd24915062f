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

// What the command line asks of the program.
enum class CommandKind { kRun, kCheck, kHistory, kBinkd, kHelp, kVersion, kRefused };

// The command line, read once.
struct Command {
  CommandKind kind = CommandKind::kRun;
  // Every word as given, for a command that takes words of its own.
  std::vector<std::string> words;
  // The words without the long options: what the switches see.
  std::vector<std::string> switchWords;
  // For kRefused, the line on standard error that says why.
  std::string refusal;
};

// Reads the words into the command they ask for. A word that begins with
// "--" and is none of the long options, or an option that only narrows a
// command not given, is refused: nothing is read or written. Otherwise the
// command is that of the first "--help" or "--version", wherever it stands,
// else --binkd, else --history, else --check, else the run. Words without "--" are the
// switches' and are never refused.
Command ParseCommand(std::vector<std::string> words);

// The text of --help, and of --version: no banner, no colour, no file read,
// no configuration needed.
void ShowHelp();
void ShowVersion();
