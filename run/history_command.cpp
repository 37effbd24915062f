// --history: the words after it, the log they name, and the report shown.
#include "run/history_command.h"

#include <string>
#include <string_view>
#include <vector>

#include "history/history_data.h"
#include "history/history_report.h"
#include "history/log_history.h"
#include "mailer/node_address.h"
#include "mailer/setup.h"
#include "platform/platform.h"
#include "run/failures.h"
#include "run/outcome.h"
#include "run/switches.h"

namespace {

constexpr long kMostDays = 36500;

struct HistoryWords {
  std::string path;  // empty: the run's own log
  std::vector<std::string> switches;
  long days = 0;  // 0: all
  std::string node;
  ReportFormat format = ReportFormat::kText;
};

// The word right after --history is the log's path whatever it spells
// (CRASH.LOG, /AX.LOG), but a long option or the /L: that names it.
bool NamesTheLog(const std::string& word) {
  bool logSwitch = word.size() >= 3 && word[0] == '/' && (word[1] == 'L' || word[1] == 'l') && word[2] == ':';
  return !word.starts_with("--") && !logSwitch;
}

bool Digits(std::string_view text, long most, long& value) {
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= most;
}

// zone:net/node or zone:net/node.point, in the full form the log writes.
bool FullAddress(std::string_view text, std::string& address) {
  NodeAddress node;
  if (!ReadNodeAddress(text, AddressForm::kPointOptional, node)) return false;
  address = AddressText(node).String();
  return true;
}

bool Refuse(const std::string& text) {
  platform::ErrorLine(text);
  return false;
}

// As with the switches, an option given twice counts the first time; the
// repetition is told and its value still has to be one the option takes.
void TellRepeated(const std::string& option, const std::string& value) {
  platform::ErrorLine(Printable(option + " " + value + " given again is ignored: the first " + option + " counts"));
}

bool ParseWords(const std::vector<std::string>& words, HistoryWords& out) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    bool hasValue = i + 1 < words.size();
    if (word == "--history") {
      // Wherever it stands, the word after it names the log.
      if (hasValue && out.path.empty() && NamesTheLog(words[i + 1])) out.path = words[++i];
    } else if (word == "--since") {
      long days = 0;
      if (!hasValue || !Digits(words[i + 1], kMostDays, days) || days == 0)
        return Refuse("--since takes a number of days, 1 to " + std::to_string(kMostDays));
      if (out.days == 0) {
        out.days = days;
      } else {
        TellRepeated(word, words[i + 1]);
      }
      ++i;
    } else if (word == "--node") {
      std::string node;
      if (!hasValue || !FullAddress(words[i + 1], node))
        return Refuse("--node takes a node's address, zone:net/node or zone:net/node.point");
      if (out.node.empty()) {
        out.node = node;
      } else {
        TellRepeated(word, words[i + 1]);
      }
      ++i;
    } else if (word == "--format") {
      std::optional<ReportFormat> format = hasValue ? FindReportFormat(words[i + 1]) : std::nullopt;
      if (!format) return Refuse("--format takes text, csv or json");
      out.format = *format;
      ++i;
    } else if (word.substr(0, 2) == "--") {
      return Refuse("--history takes --since, --node and --format, not " + word);
    } else {
      out.switches.push_back(word);
    }
  }
  return true;
}

}  // namespace

ExitStatus AnswerHistory(const std::vector<std::string>& words) {
  HistoryWords asked;
  if (!ParseWords(words, asked)) return ExitStatus::kBadLongOption;
  std::string path = asked.path;
  if (path.empty()) {
    // The log the run would write: SETUP.FD's system directory, or /L:.
    MailerSetup setup = LoadSetupOrEnd(SetupReader::kStartUp);
    path = ApplySwitchWords(setup.systemDir, asked.switches).logPath.String();
  }

  platform::DateTime now = platform::Now();
  ReportView view;
  view.logPath = path;
  view.today = DayNumber({now.year, now.month, now.day});
  view.node = asked.node;
  view.blocks = platform::ConsoleDrawsBlocks();
  HistoryFilter filter;
  if (asked.days != 0) view.fromDay = filter.fromDay = view.today - static_cast<std::int32_t>(asked.days - 1);
  filter.node = asked.node;
  filter.today = view.today;

  LogHistory history;
  platform::Status read = ReadHistory(path, filter, history);
  if (!read.ok()) {
    return Tell(NotRead(FailureKind::kNoActivityLog, path, read));
  }
  // A reader that has left (a closed pipe) ends the report quietly.
  for (const std::string& line : ReportLines(history, view, asked.format)) {
    if (!platform::ConsoleLine(line).ok()) break;
  }
  return ExitStatus::kNoProblem;
}
