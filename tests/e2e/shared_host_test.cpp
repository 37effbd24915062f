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
