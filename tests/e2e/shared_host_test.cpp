// A host shared with other users, through the binary: who may read a
// request that carries the node's password, under access control lists and
// default entries of the netmail directory, and what a run leaves in a
// netmail directory that keeps every entry (chattr +a). They need root (to
// lay out owners, lists and attributes) and run the program as nobody where
// the user matters; each skips, saying why, where the host lacks a tool.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

const char* const kRunUser = "/usr/sbin/runuser";
const std::string kRequestedFile = "Rcvd NODELIST.Z51 incomplete";

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The console of a request of NODELIST.Z51 up to the writer's own line.
std::string RequestStart() {
  return expected::OutboundStart() +
         "Incomplete file NODELIST.Z51 received!\n"
         "Its a file, You should request again!\n\r\n"
         "exiting with errorlevel 13\n\r\n";
}

// The temporary message's name is random; its eight digits are masked.
std::string MaskTemporaryName(std::string text) {
  for (std::size_t at = text.find(".$$$"); at != std::string::npos; at = text.find(".$$$", at + 4)) {
    if (at < 8) continue;
    std::string_view digits(text.data() + at - 8, 8);
    if (digits.find_first_not_of("0123456789ABCDEF") == std::string_view::npos) text.replace(at - 8, 8, "XXXXXXXX");
  }
  return text;
}

// Lets nobody walk to and write every file of the node, so that only what a
// case sets keeps anyone out.
void OpenTheNode(const harness::Node& node) {
  chmod(node.dir.path.c_str(), 0755);
  ASSERT_TRUE(Succeeds("chmod -R a+rwX " + Quoted(node.root)));
}

// Whether any file below root but the password file holds the password.
std::vector<std::string> FilesHolding(const std::string& root, const std::string& secret) {
  std::vector<std::string> holding;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().filename() == "XFERWAT.PWD") continue;
    if (fixtures::ReadFile(entry.path().string()).find(secret) != std::string::npos) {
      holding.push_back(entry.path().string());
    }
  }
  return holding;
}

// ---------------------------------------------------------------- access control lists

// Whether user can read path, tried as that user.
bool CanRead(const char* user, const std::string& path) {
  return Succeeds(std::string(kRunUser) + " -u " + user + " -- cat " + Quoted(path));
}

struct AccessCase {
  const char* what;
  const char* passwordOwner;    // user:group of the password file
  unsigned passwordMode;
  const char* passwordEntries;  // setfacl -m on the password file; empty: none
  const char* defaultEntries;   // setfacl -d -m on the netmail directory; empty: none
  bool asNobody = false;        // the run's user, else root
  const char* fault = "";       // a call strace fails, for a list that cannot be read
  unsigned messageMode;         // the stored request's mode bits
  // Users who may read the request, as they may the password file, and who
  // may read neither; a user the password file names is not carried over.
  std::vector<const char*> readers;
  std::vector<const char*> shutOut;
};

// A request that carries the password grants no user and no group more
// than the password file does, under its list and under the default list of
// the netmail directory, which new files there inherit; where the password
// file's list cannot be read, the request is its owner's alone.
TEST(AccessLists, NoOneWhoCannotReadThePasswordFileCanReadTheRequest) {
  if (geteuid() != 0 || access(kRunUser, X_OK) != 0 || !Succeeds("command -v setfacl") ||
      getpwnam("daemon") == nullptr || getpwnam("nobody") == nullptr || getgrnam("mail") == nullptr) {
    GTEST_SKIP() << "needs root, " << kRunUser << ", setfacl and the users daemon and nobody";
  }
  const AccessCase cases[] = {
      {.what = "a default entry for a user the password file shuts out",
       .passwordOwner = "root:daemon", .passwordMode = 0640, .passwordEntries = "", .defaultEntries = "u:nobody:rw",
       .messageMode = 0640, .readers = {"daemon"}, .shutOut = {"nobody"}},
      {.what = "a default entry for a user the password file lets read",
       .passwordOwner = "root:daemon", .passwordMode = 0640, .passwordEntries = "u:nobody:r",
       .defaultEntries = "u:nobody:rw", .messageMode = 0640, .readers = {"daemon", "nobody"}, .shutOut = {}},
      {.what = "a default entry for a group the password file does not name",
       .passwordOwner = "root:mail", .passwordMode = 0640, .passwordEntries = "", .defaultEntries = "g:daemon:rw",
       .messageMode = 0640, .readers = {}, .shutOut = {"daemon", "nobody"}},
      {.what = "a user entry of a password file closed to its group, whose mode shows the mask",
       .passwordOwner = "root:daemon", .passwordMode = 0600, .passwordEntries = "u:nobody:r", .defaultEntries = "",
       .messageMode = 0600, .readers = {}, .shutOut = {"daemon"}},
      {.what = "the same, the run's own password file and group",
       .passwordOwner = "nobody:nogroup", .passwordMode = 0600, .passwordEntries = "u:daemon:r",
       .defaultEntries = "", .asNobody = true, .messageMode = 0600, .readers = {}, .shutOut = {}},
      {.what = "a list that cannot be read",
       .passwordOwner = "root:daemon", .passwordMode = 0640, .passwordEntries = "", .defaultEntries = "",
       .fault = "fgetxattr", .messageMode = 0600, .readers = {}, .shutOut = {"nobody"}},
      {.what = "a default list that cannot be read",
       .passwordOwner = "root:daemon", .passwordMode = 0640, .passwordEntries = "", .defaultEntries = "u:nobody:rw",
       .fault = "getxattr", .messageMode = 0600, .readers = {}, .shutOut = {"nobody"}},
  };
  for (const AccessCase& c : cases) {
    harness::Node node;
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    std::string passwords = node.Host("FD/XFERWAT.PWD");
    fixtures::WriteFile(passwords, "2:246/1 SECRET\r\n");
    OpenTheNode(node);
    std::string netmail = node.Host("FD/NETMAIL");
    chmod(netmail.c_str(), 0777);
    ASSERT_TRUE(Succeeds("chown " + std::string(c.passwordOwner) + " " + Quoted(passwords)));
    chmod(passwords.c_str(), c.passwordMode);
    if (*c.passwordEntries != '\0') {
      ASSERT_TRUE(Succeeds("setfacl -m " + std::string(c.passwordEntries) + " " + Quoted(passwords)));
    }
    if (*c.defaultEntries != '\0') {
      if (!Succeeds("setfacl -d -m " + std::string(c.defaultEntries) + " " + Quoted(netmail))) {
        GTEST_SKIP() << "the file system of " << netmail << " keeps no access control lists";
      }
    }
    for (const char* reader : c.readers) ASSERT_TRUE(CanRead(reader, passwords)) << c.what << ": " << reader;
    for (const char* user : c.shutOut) ASSERT_FALSE(CanRead(user, passwords)) << c.what << ": " << user;
    harness::RunOptions options = node.Options({"/A"});
    if (c.asNobody) options.wrapper = {kRunUser, "-u", "nobody", "--"};
    if (*c.fault != '\0') {
      options.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                         "inject=" + std::string(c.fault) + ":error=EIO"};
    }
    harness::RunResult r = harness::Run(options);
    EXPECT_EQ(r.exitCode, 13) << c.what << "\n" << r.console << r.errors;
    EXPECT_EQ(r.errors, "") << c.what;
    std::string message = netmail + "/2.MSG";
    ASSERT_EQ(expected::Entries(netmail), std::set<std::string>{"2.MSG"}) << c.what;
    EXPECT_EQ(fixtures::ReadFile(message),
              expected::MessageFile({"NODELIST.Z51 !SECRET", 0x0901}))
        << c.what;
    struct stat info {};
    ASSERT_EQ(stat(message.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.messageMode) << c.what;
    for (const char* reader : c.readers) EXPECT_TRUE(CanRead(reader, message)) << c.what << ": " << reader;
    for (const char* user : c.shutOut) EXPECT_FALSE(CanRead(user, message)) << c.what << ": " << user;
  }
}

// ---------------------------------------------------------------- a netmail directory that keeps its entries

// chattr +a on a directory, taken off again before the node goes.
struct AppendOnly {
  std::string path;
  bool set = false;
  explicit AppendOnly(std::string directory) : path(std::move(directory)) {
    set = Succeeds("chattr +a " + Quoted(path));
  }
  ~AppendOnly() {
    if (set) (void)Succeeds("chattr -a " + Quoted(path));
  }
};

struct AppendOnlyCase {
  const char* what;
  bool asNobody;              // the run's user, else root
  unsigned passwordMode;      // the password file's, owned by the run's user
};

// A request that can be neither renamed nor removed there: the writer's one
// line and its exit code, standard error naming both failures, and the
// temporary file left empty, also when it is as narrow as a read-only
// password file and the run's user is no root.
TEST(AppendOnlyNetmail, ARequestThatCannotBeStoredLeavesItsFileEmptyAndEndsWithFour) {
  if (geteuid() != 0 || !Succeeds("command -v chattr")) GTEST_SKIP() << "needs root and chattr";
  const AppendOnlyCase cases[] = {
      {"root, a password file of mode 0600", false, 0600},
      {"nobody, a read-only password file", true, 0400},
  };
  for (const AppendOnlyCase& c : cases) {
    if (c.asNobody && access(kRunUser, X_OK) != 0) {
      std::printf("skipped \"%s\": needs %s to run as nobody\n", c.what, kRunUser);
      continue;
    }
    harness::Node node;
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    std::string passwords = node.Host("FD/XFERWAT.PWD");
    fixtures::WriteFile(passwords, "2:246/1 SECRET\r\n");
    OpenTheNode(node);
    struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    if (c.asNobody) {
      ASSERT_EQ(chown(passwords.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    chmod(passwords.c_str(), c.passwordMode);
    std::string netmail = node.Host("FD/NETMAIL");
    AppendOnly keeping(netmail);
    if (!keeping.set) GTEST_SKIP() << "chattr +a is refused on " << netmail << " (a file system without it)";
    harness::RunOptions options = node.Options({"/A"});
    if (c.asNobody) options.wrapper = {kRunUser, "-u", "nobody", "--"};
    harness::RunResult r = harness::Run(options);
    EXPECT_EQ(r.exitCode, 4) << c.what << "\n" << r.console << r.errors;
    EXPECT_EQ(r.console, RequestStart() + "Error writing Netmail 2 aborting!\n") << c.what;
    EXPECT_EQ(MaskTemporaryName(r.errors),
              "xferwat: cannot store the message as 2.MSG: C:\\FD\\NETMAIL\\2.MSG (" + netmail +
                  "/2.MSG): Operation not permitted; its temporary file C:\\FD\\NETMAIL\\XXXXXXXX.$$$ could not be "
                  "removed (Operation not permitted) and is left empty\n"
                  "xferwat: the request was not stored: the run ends with 4, not with 13 as shown\n")
        << c.what;
    std::set<std::string> names = expected::Entries(netmail);
    ASSERT_EQ(names.size(), 1u) << c.what;
    EXPECT_EQ(MaskTemporaryName(*names.begin()), "XXXXXXXX.$$$") << c.what;
    EXPECT_EQ(fixtures::ReadFile(netmail + "/" + *names.begin()), "") << c.what;
    EXPECT_EQ(FilesHolding(node.root, "SECRET"), std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
