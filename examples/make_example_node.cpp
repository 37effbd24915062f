// Writes the README's example node: an outbound call whose last file
// arrived incomplete. Installed as xferwat-example-node, the name its help
// and messages give. Drive C: of the node is <directory>/c (D: is
// <directory>/d, ...), so run xferwat on it with XFERWAT_DRIVE_C set.
// Options give the node the addresses and paths of the sysop's own, so the
// program can be tried on that layout before it meets the real node.
// A sysop may point it at a real node by mistake, so it writes nothing when
// any file it would write is there already, in whatever case, unless told
// --force.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: xferwat-example-node [--force] [--address ADDRESS] [--remote ADDRESS]\n"
    "                            [--system DOSPATH] [--netmail DOSPATH] [--log DOSPATH]\n"
    "                            <directory>\n"
    "Writes a small node of the FD mailer to try xferwat on: drive C: is\n"
    "<directory>/c (D: is <directory>/d, ...), and its last call, out to the\n"
    "remote node, ended with a file received incomplete.\n"
    "  --address ZONE:NET/NODE[.POINT]  the node's own address (2:2490/1000)\n"
    "  --remote ZONE:NET/NODE[.POINT]   the node of the last call (2:246/1)\n"
    "  --system DOSPATH                 the mailer's system directory, FD (C:\\FD)\n"
    "  --netmail DOSPATH                the netmail directory (<system>\\NETMAIL)\n"
    "  --log DOSPATH                    the mailer's log (<system>\\FD.LOG)\n"
    "A DOS path without a drive is on the drive of the system directory.\n"
    "It refuses a directory that already holds any of the node's files\n"
    "(SETUP.FD, LASTCALL.FD, XFERWAT.PWD, the log, in any case);\n"
    "--force writes them anew. Exit status: 0 written, 1 refused or failed,\n"
    "2 wrong arguments.\n";

// The widest path a field of SETUP.FD holds, its NUL aside.
constexpr std::size_t kPathRoom = 70;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The entry of directory named name without regard to case, as xferwat
// finds it; the name as given when there is none.
fs::path Resolve(const fs::path& directory, std::string_view name) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    if (entry.path().filename().string() == name) return entry.path();
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    if (SameName(entry.path().filename().string(), name)) return entry.path();
  }
  return directory / std::string(name);
}

// Single quotes for the shell, so the command printed runs as shown.
[[maybe_unused]] std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The xferwat to name in the hint: the one installed beside the generator,
// or the build's, one directory up; else the one on the PATH.
std::string XferwatBeside(const char* argv0) {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) self = fs::absolute(fs::path(argv0 != nullptr ? argv0 : ""), error);
  if (error) return "xferwat";
#ifdef _WIN32
  const char* name = "xferwat.exe";
#else
  const char* name = "xferwat";
#endif
  for (const fs::path& candidate : {self.parent_path() / name, self.parent_path().parent_path() / name}) {
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return "xferwat";
}

// ZONE:NET/NODE[.POINT], each a number up to 65535 and the zone not 0.
std::optional<fixtures::Address> ParseAddress(std::string_view text) {
  fixtures::Address address;
  std::uint16_t* parts[] = {&address.zone, &address.net, &address.node, &address.point};
  const char ends[] = {':', '/', '.', '\0'};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t start = at;
    unsigned long value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6) {
      value = value * 10 + static_cast<unsigned long>(text[at] - '0');
      ++at;
    }
    if (at == start || value > 65535) return std::nullopt;
    *parts[i] = static_cast<std::uint16_t>(value);
    if (at == text.size()) {
      if (i < 2) return std::nullopt;
      break;
    }
    if (text[at] != ends[i] || i == 3) return std::nullopt;
    ++at;
  }
  if (address.zone == 0) return std::nullopt;
  return address;
}

std::string AddressText(const fixtures::Address& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// The mailer's log names a node without its point when that is 0.
std::string CalledText(const fixtures::Address& a) {
  std::string text = AddressText(a);
  return a.point == 0 ? text.substr(0, text.rfind('.')) : text;
}

// A DOS path as the mailer keeps it: capitals, backslashes, a drive (the
// system directory's when it has none), no doubled or closing separator.
// Empty for one that cannot be a path of a node.
std::string DosPath(std::string_view given, char defaultDrive) {
  std::string path;
  for (char c : given) path += c == '/' ? '\\' : Upper(c);
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] < 'A' || path[0] > 'Z') return {};
  } else {
    if (path.empty() || path[0] != '\\') return {};
    path = std::string(1, defaultDrive) + ":" + path;
  }
  std::string clean = path.substr(0, 2);
  for (std::size_t i = 2; i < path.size(); ++i) {
    if (path[i] == '\\' && clean.back() == '\\') continue;
    clean += path[i];
  }
  if (clean.size() == 2) clean += '\\';
  if (clean[2] != '\\') return {};
  while (clean.size() > 3 && clean.back() == '\\') clean.pop_back();
  for (std::string_view part : {"\\.\\", "\\..\\"}) {
    if ((clean + "\\").find(part) != std::string::npos) return {};
  }
  if (clean.find_first_of("\"*?<>|") != std::string::npos || clean.find(':', 2) != std::string::npos) return {};
  return clean;
}

std::string WithSeparator(const std::string& dosPath) { return dosPath.back() == '\\' ? dosPath : dosPath + "\\"; }

// The host directory of a DOS directory below root: drive X: is root/x, and
// each part is the entry already there in any case, or made as written.
std::optional<fs::path> MakeDirectory(const fs::path& root, const std::string& dosPath, std::error_code& error) {
  fs::path at = Resolve(root, std::string(1, Lower(dosPath[0])));
  fs::create_directories(at, error);
  std::size_t start = 3;
  while (!error && start < dosPath.size()) {
    std::size_t end = dosPath.find('\\', start);
    if (end == std::string::npos) end = dosPath.size();
    at = Resolve(at, dosPath.substr(start, end - start));
    fs::create_directories(at, error);
    start = end + 1;
  }
  if (error || !fs::is_directory(at)) return std::nullopt;
  return at;
}

struct Options {
  bool force = false;
  fixtures::Address own{2, 2490, 1000, 0};
  fixtures::Address remote{2, 246, 1, 0};
  std::string system = "C:\\FD";
  std::string netmail;  // empty: <system>\NETMAIL
  std::string log;      // empty: <system>\FD.LOG
  std::string directory;
};

// Reads the words; a word is wrong when nothing is returned, and why.
std::optional<Options> ReadWords(const std::vector<std::string_view>& args, std::string& why) {
  Options options;
  std::map<std::string_view, std::string_view> given;
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    std::string_view word = args[i];
    if (word == "--force") {
      options.force = true;
      continue;
    }
    std::string_view name = word.substr(0, word.find('='));
    if (name != "--address" && name != "--remote" && name != "--system" && name != "--netmail" && name != "--log") {
      why = "unknown option " + std::string(word);
      return std::nullopt;
    }
    std::string_view value;
    if (name.size() < word.size()) {
      value = word.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      why = std::string(name) + " needs a value";
      return std::nullopt;
    }
    given[name] = value;
  }
  if (i + 1 != args.size() || args[i].empty() || args[i][0] == '-') {
    why = i == args.size() ? "no directory" : "one directory, after the options";
    return std::nullopt;
  }
  options.directory = args[i];
  for (auto [name, address] : {std::pair{"--address", &options.own}, std::pair{"--remote", &options.remote}}) {
    if (!given.count(name)) continue;
    std::optional<fixtures::Address> parsed = ParseAddress(given[name]);
    if (!parsed) {
      why = std::string(name) + " " + std::string(given[name]) + " is no address ZONE:NET/NODE[.POINT]";
      return std::nullopt;
    }
    *address = *parsed;
  }
  if (given.count("--system")) {
    options.system = DosPath(given["--system"], 'C');
    if (options.system.empty() || !(options.system.size() >= 2 && given["--system"].size() >= 2 &&
                                    given["--system"][1] == ':')) {
      why = "--system " + std::string(given["--system"]) + " is no DOS path with a drive, such as D:\\FIDO";
      return std::nullopt;
    }
  }
  for (auto [name, path] : {std::pair{"--netmail", &options.netmail}, std::pair{"--log", &options.log}}) {
    if (!given.count(name)) continue;
    *path = DosPath(given[name], options.system[0]);
    if (path->empty() || (std::string_view(name) == "--log" && path->back() == '\\')) {
      why = std::string(name) + " " + std::string(given[name]) + " is no DOS path such as D:\\FIDO\\" +
            (std::string_view(name) == "--log" ? "FD.LOG" : "NETMAIL");
      return std::nullopt;
    }
  }
  if (options.netmail.empty()) options.netmail = WithSeparator(options.system) + "NETMAIL";
  if (options.log.empty()) options.log = WithSeparator(options.system) + "FD.LOG";
  for (const std::string* path : {&options.system, &options.netmail, &options.log}) {
    if (WithSeparator(*path).size() > kPathRoom) {
      why = *path + " is longer than SETUP.FD's field of " + std::to_string(kPathRoom) + " characters";
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  std::string why;
  std::optional<Options> read = ReadWords(args, why);
  if (!read) {
    std::cerr << "xferwat-example-node: " << why << "\n" << kUsage;
    return 2;
  }
  const Options& options = *read;

  const fs::path root(options.directory);
  std::error_code error;
  fs::create_directories(root, error);
  std::optional<fs::path> system = MakeDirectory(root, options.system, error);
  std::optional<fs::path> netmail = system ? MakeDirectory(root, options.netmail, error) : std::nullopt;
  std::string logDir = options.log.substr(0, std::max<std::size_t>(options.log.rfind('\\'), 2));
  std::optional<fs::path> logHome = netmail ? MakeDirectory(root, logDir, error) : std::nullopt;
  if (!logHome) {
    std::cerr << "xferwat-example-node: cannot make the node's directories below " << root.string() << ": "
              << error.message() << "\n";
    return 1;
  }
  std::string logName = options.log.substr(options.log.rfind('\\') + 1);

  fixtures::SetupFields setup = fixtures::ExampleSetup();
  setup.mailerLogPath = options.log;
  setup.systemDir = WithSeparator(options.system);
  setup.netmailDir = WithSeparator(options.netmail);
  setup.ownAddress = options.own;
  fixtures::LastCallFields lastCall = fixtures::ExampleLastCall();
  lastCall.outbound.address = options.remote;

  std::string log;
  log += fixtures::MailerLogLine("Calling " + CalledText(options.remote) + " (Remote Node)");
  log += fixtures::MailerLogLine("Connect 33600/ARQ/V34");
  log += fixtures::MailerLogLine("Rcvd NODELIST.Z51 incomplete");
  log += fixtures::MailerLogLine("Mail transfer completed");
  struct NodeFile {
    fs::path directory;
    std::string name;
    std::string bytes;
  };
  const std::vector<NodeFile> files = {
      {*system, "SETUP.FD", fixtures::SetupBytes(setup)},
      {*system, "LASTCALL.FD", fixtures::LastCallBytes(lastCall)},
      {*logHome, logName, log},
      {*system, "XFERWAT.PWD", AddressText(options.remote) + " SECRET\r\n"},
  };

  std::vector<fs::path> present;
  for (const NodeFile& file : files) {
    fs::path existing = Resolve(file.directory, file.name);
    if (fs::exists(fs::symlink_status(existing, error))) present.push_back(existing);
  }
  if (!present.empty() && !options.force) {
    std::cerr << "xferwat-example-node: " << system->string() << " already holds a node:";
    for (const fs::path& path : present) std::cerr << " " << path.filename().string();
    std::cerr << "\nNothing was written. Give an empty directory, or --force to write the example over it.\n";
    return 1;
  }
  // A twin in another case goes first, so the node holds each file once.
  for (const fs::path& path : present) fs::remove(path, error);
  try {
    for (const NodeFile& file : files) fixtures::WriteFile((file.directory / file.name).string(), file.bytes);
  } catch (const std::exception& failure) {
    std::cerr << "xferwat-example-node: " << failure.what() << "\n";
    return 1;
  }

  // Each drive the node's paths are on, and the host directory it stands for.
  std::map<char, std::string> drives;
  for (const std::string* path : {&options.system, &options.netmail, &options.log}) {
    fs::path drive = Resolve(root, std::string(1, Lower((*path)[0])));
    drives[(*path)[0]] = fs::absolute(drive, error).lexically_normal().string();
  }
  std::cout << "Wrote the example node:";
  const char* comma = " ";
  for (const auto& [letter, directory] : drives) {
    std::cout << comma << "drive " << letter << ": is " << directory;
    comma = ", ";
  }
  std::cout << ". " << WithSeparator(options.system) << " holds SETUP.FD (the node "
            << CalledText(options.own) << "), LASTCALL.FD and XFERWAT.PWD; the log is " << options.log
            << " and the netmail directory " << WithSeparator(options.netmail) << ".\n"
            << "Its last call, out to " << CalledText(options.remote)
            << ", ended with NODELIST.Z51 received incomplete. Run:\n";
  std::string xferwat = XferwatBeside(argc > 0 ? argv[0] : nullptr);
#ifdef _WIN32
  for (const auto& [letter, directory] : drives) {
    std::cout << "  SET XFERWAT_DRIVE_" << letter << "=" << directory << "\n";
  }
  std::cout << "  SET FD=" << options.system << "\n  " << xferwat << " /A\n";
#else
  std::cout << " ";
  for (const auto& [letter, directory] : drives) std::cout << " XFERWAT_DRIVE_" << letter << "=" << Quoted(directory);
  std::cout << " FD=" << Quoted(options.system) << " " << xferwat << " /A\n";
#endif
  return 0;
}
