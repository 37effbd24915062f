// The long options: the table, the command line read once into the command
// it asks for, and the texts of --help and --version.
#include "run/long_options.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "run/switches.h"
#include "run/console.h"
#include "toolkit/version.h"

namespace {

// Rows are filled by position, so the order of these fields is the order of the values in each row
// below. A row sets either command or goesWith: the first makes the word able to decide what is
// done, the second makes it valid only beside another option. FindRow and RowOf hand out pointers
// and references to rows, which stay valid because the table is static.
struct LongOptionRow {
  std::string_view word;
  LongOption option;
  // For an option that is a command, its command; the first of the
  // commands that rank lowest among the words is the one done.
  std::optional<CommandKind> command = std::nullopt;
  // The lower rank wins: "--check --history" becomes the history report, as 2 is less than 3. It
  // is compared only for rows with a command, so the 0 of --since gives it no precedence.
  int rank = 0;
  // For an option that narrows a command, that command's option.
  std::optional<LongOption> goesWith = std::nullopt;
};

// One row per option; a new command is a row here and a case in main.
constexpr LongOptionRow kLongOptions[] = {
    {"--help", LongOption::kHelp, CommandKind::kHelp, 0},
    {"--version", LongOption::kVersion, CommandKind::kVersion, 0},
    {"--binkd", LongOption::kBinkd, CommandKind::kBinkd, 1},
    {"--history", LongOption::kHistory, CommandKind::kHistory, 2},
    {"--check", LongOption::kCheck, CommandKind::kCheck, 3},
    {"--since", LongOption::kSince, std::nullopt, 0, LongOption::kHistory},
    {"--node", LongOption::kNode, std::nullopt, 0, LongOption::kHistory},
    {"--format", LongOption::kFormat, std::nullopt, 0, LongOption::kHistory},
};

// Matches the whole word, case included, so "--CHECK" and "--check=1" have no row. Null means a
// switch, an option's value or an unknown option; the caller has to tell these apart.
const LongOptionRow* FindRow(std::string_view word) {
  for (const LongOptionRow& row : kLongOptions) {
    if (word == row.word) return &row;
  }
  return nullptr;
}

// The way back from an option to its spelling. The last return only serves an option without a
// row; each goesWith in the table names kHistory, which has one.
const LongOptionRow& RowOf(LongOption option) {
  for (const LongOptionRow& row : kLongOptions) {
    if (row.option == option) return row;
  }
  return kLongOptions[0];
}

// Ends inside the Environment list, so one of the two host texts below has to follow directly,
// with its entries in the same columns.
constexpr std::string_view kHelpText =
    "Usage: xferwat [/A] [/L:<path\\logfile>] [/S:<path\\lstcfile>]\n"
    "               [/P:<path\\pwdfile>] [/N:<semaphore-dir>] [CRASH] [IMM] [KILL]\n"
    "               [h | help | ? | /h]\n"
    "       xferwat --check [switches] | --help | --version\n"
    "       xferwat --history [<path\\logfile> | /L:<path\\logfile>] [--since DAYS]\n"
    "               [--node ADDRESS] [--format text|csv|json]\n"
    "       xferwat [--check | --history ...] --binkd <binkd.cfg> [/L:<logfile>]\n"
    "\n"
    "Run after each call of the FD mailer: tells by its exit code whether the\n"
    "last transfer broke off, and with /A writes the netmail that repairs it.\n"
    "\n"
    "  /A              auto mode: write a poll, file request or file send\n"
    "  /L:<path>       the activity log (default XFERWAT.LOG in the system dir)\n"
    "  /S:<path>       the last-call file (default LASTCALL.FD in the system dir)\n"
    "  /P:<path>       the password file (default xferwat.pwd in the system dir)\n"
    "  /N:<dir>        the XW*.NOT semaphores' directory (default the system dir)\n"
    "  CRASH           requests carry the crash attribute\n"
    "  IMM             requests carry the flags text IMM\n"
    "  KILL            requests carry the kill-sent attribute\n"
    "  h, help, ?, /h  the program's own usage text, once SETUP.FD has been read\n"
    "  --help          this text (anywhere among the arguments; nothing else runs)\n"
    "  --version       the version (likewise)\n"
    "  --check         the run with every change held back: the files, the\n"
    "                  verdict, the exit code, the semaphores, the log entries\n"
    "                  and the message it would write, touching nothing\n"
    "                  (anywhere among the arguments; exit 0 when the run would\n"
    "                  give a verdict, else 1)\n"
    "  --history       what the activity log holds: per node the transfers that\n"
    "                  broke and the repairs written, and a chart of broken\n"
    "                  transfers per day; --since DAYS the last DAYS days, today\n"
    "                  among them, --node ADDRESS one node; reads the log the run\n"
    "                  writes, or the one named after it (anywhere among the\n"
    "                  arguments; changes nothing; exit 0 when the log was read,\n"
    "                  27 when it cannot be); --format csv or json the same as data\n"
    "  --binkd <cfg>   a binkd node: judges the sessions binkd ended since the\n"
    "                  last such run (the first run: the newest), shows and logs\n"
    "                  each broken transfer (XFERWAT.LOG beside binkd's log, or\n"
    "                  /L:) and exits 13, 14 or 15 for the newest on this node's\n"
    "                  call; binkd repairs it itself, so nothing of binkd's is\n"
    "                  changed and /A is refused; with --history the report of\n"
    "                  binkd's own logs; exit 26 or 28 for a configuration it\n"
    "                  cannot use, 2 for a log it cannot read\n"
    "  --anything-else refused with exit 64, before anything is read or written\n"
    "\n"
    "Switches match in any case, values are taken in upper case, and every path\n"
    "is a DOS path.\n"
    "\n"
    "Environment:\n"
    "  FD                      the mailer's system directory, holding SETUP.FD\n";

// Used for every host that is not Windows. The exit codes stand here and not in the common text
// because they must come after the last environment entry.
constexpr std::string_view kLinuxEnvironment =
    "  XFERWAT_DRIVE_<LETTER>  the Linux directory of a DOS drive,\n"
    "                          e.g. XFERWAT_DRIVE_C=/srv/fido/c\n"
    "  LC_ALL, LC_TIME, LANG   the order of dates and the time separator\n"
    "  LC_ALL, LC_CTYPE, LANG  a UTF-8 locale shows code page 437 as UTF-8\n"
    "  NO_COLOR, TERM          colours only on a terminal, TERM set, NO_COLOR unset\n"
    "\n"
    "Exit codes: 0 nothing to repair, 13 request the file again, 14 send it\n"
    "again, 15 poll again; the others are listed in the manual page.\n"
    "See man xferwat.\n";

// Drive letters are the real drives; the date order comes from the
// regional settings; the manual is the text file beside the program.
constexpr std::string_view kWindowsEnvironment =
    "  XFERWAT_DRIVE_<LETTER>  optional: a directory to use as that drive,\n"
    "                          e.g. XFERWAT_DRIVE_C=D:\\FIDO\\C\n"
    "  NO_COLOR                no colours on the console\n"
    "\n"
    "Exit codes: 0 nothing to repair, 13 request the file again, 14 send it\n"
    "again, 15 poll again; the others are listed in xferwat.txt.\n";

}  // namespace

std::optional<LongOption> FindLongOption(std::string_view word) {
  const LongOptionRow* row = FindRow(word);
  if (row == nullptr) return std::nullopt;
  return row->option;
}

// Works in two passes: the first sorts the words and picks the command, the second checks that
// narrowing options have their command beside them. The words are also kept whole and in order,
// because values are not paired with options here: the 7 of "--since 7" simply lands in
// switchWords.
Command ParseCommand(std::vector<std::string> words) {
  Command command;
  command.words = std::move(words);
  const LongOptionRow* chosen = nullptr;
  for (const std::string& word : command.words) {
    const LongOptionRow* row = FindRow(word);
    if (row == nullptr) {
      // A misspelt --check must never do the real job.
      if (word.starts_with("--")) {
        // Refusing at once outranks any command already chosen, so "--help --chek" is refused too.
        // switchWords then holds only what stood before the bad word.
        command.kind = CommandKind::kRefused;
        // The word comes raw from the command line, hence Printable; the refusal further down
        // quotes only spellings that equal table entries.
        command.refusal = Printable("unknown option " + word + " (see xferwat --help)");
        return command;
      }
      command.switchWords.push_back(word);
      continue;
    }
    // The strict comparison keeps the earlier word on a tie: "--version --help" shows the version,
    // as both rank 0.
    if (row->command && (chosen == nullptr || row->rank < chosen->rank)) chosen = row;
  }
  // An option that narrows a command, alone, would let the run act.
  for (const std::string& word : command.words) {
    // Needs a pass of its own because the command may stand later: "--since 7 --history" is as
    // good as the other order.
    const LongOptionRow* row = FindRow(word);
    if (row == nullptr || !row->goesWith) continue;
    // Asks whether the command's word is present, not whether it was chosen: "--binkd <cfg>
    // --history --since 7" passes though --binkd ranks first, while "--help --since 7" is refused.
    bool given = std::any_of(command.words.begin(), command.words.end(),
                             [&](const std::string& other) { return other == RowOf(*row->goesWith).word; });
    if (!given) {
      command.kind = CommandKind::kRefused;
      command.refusal = word + " goes with " + std::string(RowOf(*row->goesWith).word) + " (see xferwat --help)";
      return command;
    }
  }
  // Without a command word the kind stays as Command initialises it. The inner optional holds a
  // value, since only rows with a command become chosen.
  if (chosen != nullptr) command.kind = *chosen->command;
  return command;
}

void ShowHelp() {
  // Line by line: the console writes line ends only as line ends.
  std::string text(kHelpText);
  text += platform::ThisHostKind() == platform::HostKind::kWindows ? kWindowsEnvironment : kLinuxEnvironment;
  for (std::string_view rest = text; !rest.empty();) {
    // Without a further line end, find gives npos and the minimum makes the rest one last line. An
    // empty line gives 0 and is shown as such.
    std::size_t end = std::min(rest.find('\n'), rest.size());
    ShowLine(rest.substr(0, end));
    // Steps over the line and its end, but not beyond the text, which remove_prefix does not
    // allow: for a final "cd" without a line end, end + 1 is 3 and is cut to 2. A text that closes
    // with a line end leaves nothing, so no extra blank line follows.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
}

void ShowVersion() {
  // The blank that closes this piece separates the name from the version, so the two calls have to
  // keep their order.
  ShowText("xferwat ");
  ShowLine(releaseVersion);
}
