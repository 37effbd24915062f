// Writes the README's example node: an outbound call to 2:246/1 whose last
// file arrived incomplete. Installed as xferwat-example-node, the name its
// help and messages give. Drive C: of the node is <directory>/c, so run
// xferwat on it with XFERWAT_DRIVE_C set.
// A sysop may point it at a real node by mistake, so it writes nothing when
// any file it would write is there already, in whatever case, unless told
// --force.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: xferwat-example-node [--force] <directory>\n"
    "Writes a small node of the FD mailer to try xferwat on: drive C: is\n"
    "<directory>/c, the mailer's system directory C:\\FD, and its last call,\n"
    "out to 2:246/1, ended with a file received incomplete.\n"
    "It refuses a directory that already holds any of the node's files\n"
    "(SETUP.FD, LASTCALL.FD, FD.LOG, XFERWAT.PWD, in any case);\n"
    "--force writes them anew. Exit status: 0 written, 1 refused or failed,\n"
    "2 wrong arguments.\n";

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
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
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The xferwat to name in the hint: the one installed beside the generator,
// or the build's, one directory up; else the one on the PATH.
std::string XferwatBeside() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "xferwat";
  for (const fs::path& candidate : {self.parent_path() / "xferwat", self.parent_path().parent_path() / "xferwat"}) {
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return "xferwat";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  bool force = false;
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--force") {
    force = true;
    args.erase(args.begin());
  }
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::cerr << kUsage;
    return 2;
  }

  const fs::path root(args[0]);
  std::error_code error;
  fs::create_directories(root, error);
  fs::path c = Resolve(root, "c");
  fs::create_directories(c, error);
  fs::path fd = Resolve(c, "FD");
  fs::create_directories(fd, error);
  fs::path netmail = Resolve(fd, "NETMAIL");
  fs::create_directories(netmail, error);
  if (error || !fs::is_directory(netmail)) {
    std::cerr << "xferwat-example-node: cannot make " << netmail.string() << ": " << error.message() << "\n";
    return 1;
  }

  std::string log;
  log += fixtures::MailerLogLine("Calling 2:246/1 (Remote Node)");
  log += fixtures::MailerLogLine("Connect 33600/ARQ/V34");
  log += fixtures::MailerLogLine("Rcvd NODELIST.Z51 incomplete");
  log += fixtures::MailerLogLine("Mail transfer completed");
  const std::vector<std::pair<std::string_view, std::string>> files = {
      {"SETUP.FD", fixtures::SetupBytes(fixtures::ExampleSetup())},
      {"LASTCALL.FD", fixtures::LastCallBytes(fixtures::ExampleLastCall())},
      {"FD.LOG", log},
      {"XFERWAT.PWD", "2:246/1.0 SECRET\r\n"},
  };

  std::vector<fs::path> present;
  for (const auto& [name, bytes] : files) {
    fs::path existing = Resolve(fd, name);
    if (fs::exists(fs::symlink_status(existing, error))) present.push_back(existing);
  }
  if (!present.empty() && !force) {
    std::cerr << "xferwat-example-node: " << fd.string() << " already holds a node:";
    for (const fs::path& path : present) std::cerr << " " << path.filename().string();
    std::cerr << "\nNothing was written. Give an empty directory, or --force to write the example over it.\n";
    return 1;
  }
  // A twin in another case goes first, so the node holds each file once.
  for (const fs::path& path : present) fs::remove(path, error);
  try {
    for (const auto& [name, bytes] : files) fixtures::WriteFile((fd / std::string(name)).string(), bytes);
  } catch (const std::exception& failure) {
    std::cerr << "xferwat-example-node: " << failure.what() << "\n";
    return 1;
  }

  const std::string drive = fs::absolute(c, error).lexically_normal().string();
  std::cout << "Wrote the example node: drive C: is " << drive << ", and " << (fd.filename() / "").string()
            << " in it holds SETUP.FD, LASTCALL.FD, FD.LOG, XFERWAT.PWD and " << netmail.filename().string() << "/.\n"
            << "Its last call, out to 2:246/1, ended with NODELIST.Z51 received incomplete. Run:\n"
            << "  XFERWAT_DRIVE_C=" << Quoted(drive) << " FD='C:\\FD' " << XferwatBeside() << " /A\n";
  return 0;
}
