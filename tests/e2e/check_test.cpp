// The check mode: every path with its host path and state, nothing touched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

// Every entry below the directory with its kind, bytes, mode and time.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info;
    lstat(entry.path().c_str(), &info);
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec);
    if (entry.is_regular_file()) state += " " + fixtures::ReadFile(entry.path().string());
    tree[entry.path().string()] = state;
  }
  return tree;
}

TEST(Check, AHealthyNodeShowsEveryPathAndTouchesNothing) {
  harness::Node node;
  node.Write();
  fixtures::WriteFile(node.Host("FD/XFERWAT.PWD"), "2:246/1 SECRET\r\n");
  auto before = Tree(node.dir.path);
  harness::RunResult r = node.Run({"--check", "/a", "kill", "/L:C:\\LOGS\\XW.LOG"});
  const std::string& c = node.root;
  EXPECT_EQ(r.console,
            "FD                   C:\\FD\n"
            "SETUP.FD             C:\\FD\\setup.fd -> " + c + "/FD/SETUP.FD: found\n"
            "LASTCALL.FD          C:\\FD\\LASTCALL.FD -> " + c + "/FD/LASTCALL.FD: found\n"
            "last call            outbound, Remote Node, 2:246/1.0\n"
            "mailer log           C:\\FD\\FD.LOG -> " + c + "/FD/FD.LOG: found\n"
            "activity log         C:\\LOGS\\XW.LOG -> " + c + "/LOGS/XW.LOG: missing, and so is its directory\n"
            "netmail directory    C:\\FD\\NETMAIL\\ -> " + c + "/FD/NETMAIL: found\n"
            "semaphore directory  C:\\FD\\ -> " + c + "/FD: found\n"
            "password file        C:\\FD\\xferwat.pwd -> " + c + "/FD/XFERWAT.PWD: found\n"
            "switches             auto mode yes, CRASH no, IMM no, KILL yes\n"
            "verdict              a run would fail\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Tree(node.dir.path), before);

  r = node.Run({"--check"});
  EXPECT_EQ(r.exitCode, 0) << r.console;
  EXPECT_EQ(r.console,
            "FD                   C:\\FD\n"
            "SETUP.FD             C:\\FD\\setup.fd -> " + c + "/FD/SETUP.FD: found\n"
            "LASTCALL.FD          C:\\FD\\LASTCALL.FD -> " + c + "/FD/LASTCALL.FD: found\n"
            "last call            outbound, Remote Node, 2:246/1.0\n"
            "mailer log           C:\\FD\\FD.LOG -> " + c + "/FD/FD.LOG: found\n"
            "activity log         C:\\FD\\XFERWAT.LOG -> " + c +
                                  "/FD/XFERWAT.LOG: missing, will be created\n"
                                  "netmail directory    C:\\FD\\NETMAIL\\ -> " + c + "/FD/NETMAIL: found\n"
                                  "semaphore directory  C:\\FD\\ -> " + c + "/FD: found\n"
                                  "password file        C:\\FD\\xferwat.pwd -> " + c + "/FD/XFERWAT.PWD: found\n"
                                  "switches             auto mode no, CRASH no, IMM no, KILL no\n"
                                  "verdict              a run could work\n");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(Tree(node.dir.path), before);
}

struct BrokenNode {
  const char* what;
  void (*prepare)(harness::Node& node, harness::RunOptions& options) = nullptr;
  std::string line;  // "@" stands for the host directory of drive C:
};

TEST(Check, ABrokenNodeNamesItsFaultAndEndsWithOne) {
  const BrokenNode cases[] = {
      {"no FD", [](harness::Node&, harness::RunOptions& o) { o.unset = {"FD"}; },
       "FD                   not set: a run ends with 25\n"},
      {"drive unmapped", [](harness::Node&, harness::RunOptions& o) { o.unset = {"XFERWAT_DRIVE_C"}; },
       "SETUP.FD             C:\\FD\\setup.fd -> (no host path): drive not mapped (XFERWAT_DRIVE_C is not set)\n"},
      {"SETUP.FD read-only", [](harness::Node& n, harness::RunOptions&) { chmod(n.Host("FD/SETUP.FD").c_str(), 0444); },
       "SETUP.FD             C:\\FD\\setup.fd -> @/FD/SETUP.FD: read-only\n"},
      {"SETUP.FD corrupted",
       [](harness::Node& n, harness::RunOptions&) {
         n.setup.signature = "Nope!";
         n.Write();
       },
       "SETUP.FD             C:\\FD\\setup.fd -> @/FD/SETUP.FD: corrupted (no SETUP.FD signature)\n"},
      {"SETUP.FD a directory",
       [](harness::Node& n, harness::RunOptions&) {
         unlink(n.Host("FD/SETUP.FD").c_str());
         fixtures::MakeDirectories(n.Host("FD/SETUP.FD"));
       },
       "SETUP.FD             C:\\FD\\setup.fd -> @/FD/SETUP.FD: a directory where a file belongs\n"},
      {"LASTCALL.FD missing", [](harness::Node& n, harness::RunOptions&) { unlink(n.Host("FD/LASTCALL.FD").c_str()); },
       "LASTCALL.FD          C:\\FD\\LASTCALL.FD -> @/FD/LASTCALL.FD: missing\n"},
      {"mailer log missing", [](harness::Node& n, harness::RunOptions&) { unlink(n.Host("FD/FD.LOG").c_str()); },
       "mailer log           C:\\FD\\FD.LOG -> @/FD/FD.LOG: missing\n"},
      {"activity log on an unmapped drive", [](harness::Node&, harness::RunOptions& o) { o.args = {"/L:E:\\XW.LOG"}; },
       "activity log         E:\\XW.LOG -> (no host path): drive not mapped (XFERWAT_DRIVE_E is not set)\n"},
      {"netmail directory missing in auto mode",
       [](harness::Node& n, harness::RunOptions& o) {
         rmdir(n.Host("FD/NETMAIL").c_str());
         o.args = {"/A"};
       },
       "netmail directory    C:\\FD\\NETMAIL\\ -> @/FD/NETMAIL: missing\n"},
      {"semaphore directory a file",
       [](harness::Node& n, harness::RunOptions& o) {
         fixtures::WriteFile(n.Host("SEM"), "");
         o.args = {"/N:C:\\SEM"};
       },
       "semaphore directory  C:\\SEM -> @/SEM: a file where a directory belongs\n"},
  };
  for (const BrokenNode& c : cases) {
    harness::Node node;
    node.Write();
    harness::RunOptions options;
    c.prepare(node, options);
    options.args.insert(options.args.begin(), "--check");
    harness::RunResult r = node.Run(options);
    std::string line = c.line;
    for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@')) line.replace(at, 1, node.root);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.console;
    EXPECT_NE(r.console.find(line), std::string::npos) << c.what << "\n" << r.console;
    EXPECT_TRUE(r.console.ends_with("verdict              a run would fail\n")) << c.what;
  }
}

}  // namespace
