// binkd's configuration, as far as the program needs it.
#include "binkd/binkd_config.h"

#include <algorithm>
#include <string_view>

#include "binkd/binkd_log.h"

namespace {

// Files included within one another, at most; binkd's own configurations nest a few.
constexpr std::size_t kDeepest = 16;
// Bytes kept of one configuration file; ReadWhole reads on to the end of a longer file but drops
// the rest.
constexpr std::size_t kLargest = 1 << 20;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

// The words of a line: blanks part them, a quoted word keeps its blanks, "#" outside quotes ends the line.
std::vector<std::string> Words(std::string_view line) {
  // "#" ends the line only where a word would start: "a#b" stays one word. A quote without its
  // partner takes the rest of the line, and "" gives an empty word.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size() || line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) word += line[i];
      ++i;
    } else {
      for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) word += line[i];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// A path as written in binkd's configuration, where a backslash may be doubled.
std::string PathWord(std::string_view word) {
  std::string path;
  for (std::size_t i = 0; i < word.size(); ++i) {
    path += word[i];
    // The first backslash of a pair is kept and the second skipped, so C:\\FD and C:\FD both give
    // C:\FD.
    if (word[i] == '\\' && i + 1 < word.size() && word[i + 1] == '\\') ++i;
  }
  return path;
}

// Fills the caller's load in place while File and Line call each other for includes. The first
// fault returns false through every level, and what was gathered before it stays in load.
class ConfigReader {
 public:
  explicit ConfigReader(BinkdConfigLoad& load) : load_(load) {}

  bool File(const std::string& path) {
    // reading_ holds only the files still being read, so one file may be included twice in a row
    // but not from within itself. Paths are compared as written; the depth limit stops a loop that
    // spells its paths differently, and a 17th nested file gets the same fault.
    if (std::find(reading_.begin(), reading_.end(), path) != reading_.end() || reading_.size() == kDeepest)
      return Fault(BinkdConfigFault::kLoop, path, {});
    std::string text;
    platform::Status read = ReadWhole(path, text);
    if (!read.ok()) return Fault(BinkdConfigFault::kUnreadable, path, read);
    load_.config.files.push_back(path);
    reading_.push_back(path);
    std::string_view rest(text);
    while (!rest.empty()) {
      std::size_t lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      // A last line without a line feed still counts: substr took all of it, and rest becomes
      // empty.
      rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!Line(Words(line))) return false;
    }
    reading_.pop_back();
    return true;
  }

 private:
  bool Fault(BinkdConfigFault fault, const std::string& path, platform::Status status) {
    load_.fault = fault;
    load_.faultPath = path;
    load_.status = std::move(status);
    return false;
  }

  static platform::Status ReadWhole(const std::string& path, std::string& text) {
    platform::File file;
    platform::Status opened = platform::OpenReadOnly(path, file);
    if (!opened.ok()) return opened;
    char buffer[16384];
    platform::Status read;
    for (;;) {
      std::size_t got = 0;
      read = platform::ReadBlock(file, buffer, sizeof buffer, got);
      if (!read.ok() || got == 0) break;
      // A configuration is a few kilobytes; what lies beyond a megabyte is none.
      if (text.size() < kLargest) text.append(buffer, std::min(got, kLargest - text.size()));
    }
    platform::Status closed = platform::CloseFile(file);
    // The file is closed even after a failed read, and the read's error goes before that of the
    // close.
    return read.ok() ? closed : read;
  }

  // False comes only from a failed include; unknown keywords and lines with too few words are
  // passed over.
  bool Line(const std::vector<std::string>& words) {
    if (words.empty()) return true;
    std::string keyword = Lowered(words[0]);
    BinkdConfig& config = load_.config;
    // The included file is read at this point, before the lines that follow, so of several "log"
    // lines the last one reached wins.
    if (keyword == "include" && words.size() > 1) return File(PathWord(words[1]));
    if (keyword == "log" && words.size() > 1) {
      config.logPath = PathWord(words[1]);
    } else if (keyword == "address") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (std::optional<std::string> address = FullAddress(words[i])) config.addresses.push_back(*address);
      }
    } else if (keyword == "domain" && words.size() > 2 && Lowered(words[2]) != "alias-for") {
      config.outbounds.push_back(PathWord(words[2]));
    } else if ((keyword == "inbound" || keyword == "inbound-nonsecure") && words.size() > 1) {
      config.inbounds.push_back(PathWord(words[1]));
    } else if (keyword == "node" && words.size() > 1) {
      std::size_t at = 1;
      // "node [[z:]n/]n[.p][@domain] [-nr] [-nd] ... host password ...": options may come first.
      while (at < words.size() && words[at].starts_with("-") && words[at].size() > 1) ++at;
      if (at < words.size()) {
        if (std::optional<std::string> address = FullAddress(words[at])) {
          // For "node -nr 2:1/2 host", at moves from 1 to 2 and the host is words[3]; a node
          // without a host gets "-".
          config.nodes.push_back({*address, at + 1 < words.size() ? words[at + 1] : std::string("-")});
        }
      }
    }
    return true;
  }

  BinkdConfigLoad& load_;
  std::vector<std::string> reading_;
};

}  // namespace

BinkdConfigLoad ReadBinkdConfig(const std::string& path) {
  BinkdConfigLoad load;
  // The log is looked for only after the whole tree is read, since an included file may name it.
  if (!ConfigReader(load).File(path)) return load;
  if (load.config.logPath.empty()) {
    load.fault = BinkdConfigFault::kNoLog;
    load.faultPath = path;
  }
  return load;
}
