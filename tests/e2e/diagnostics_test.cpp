// The one line on standard error that tells why a run failed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rows.h"

namespace {

// Runs the program once per row against a freshly built node, usually with one thing broken, and
// compares the exit code and the whole of standard error with the row. Failures supplies the rows.
// The test writes a good node first, then lets the row's prepare spoil the tree or the run
// options, so the order of those steps matters. The two texts meet halfway: Expand puts this run's
// host paths into the expected one, and MaskTemporaryName takes the random digits out of the
// actual one. The last row breaks nothing and expects an empty standard error.
const std::string kFileLine = "Rcvd NODELIST.Z51 incomplete";
const char* const kRunUser = "/usr/sbin/runuser";

// The rows use designated initializers, so their fields must keep the order declared here, and a
// field left out takes its default.
struct DiagnosticCase {
  const char* what;
  // Called without a null check, so each row must set it. It is a plain function pointer, which
  // only a lambda without captures converts to.
  void (*prepare)(harness::Node& node, harness::RunOptions& options) = nullptr;
  bool unprivileged = false;  // root may read anything: the run is made as nobody
  int exitCode = 0;
  // "@" stands for the host directory of drive C:, "#" for the node's own.
  std::string errors;
};
void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.what; }

// For the row that breaks nothing, since prepare may not stay null.
void Nothing(harness::Node&, harness::RunOptions&) {}

// Makes one pass per mark, "@" before "#". With a root of /tmp/n/c, "@/FD/setup.fd" becomes
// "/tmp/n/c/FD/setup.fd". The second pass also reads what the first put in, so the root's path
// must hold no "#".
std::string Expand(std::string text, const harness::Node& node) {
  for (auto [mark, value] : {std::pair{'@', node.root}, std::pair{'#', node.dir.path}}) {
    // The search goes on behind the inserted value; a path that held the mark itself would
    // otherwise be expanded without end.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, 1, value);
    }
  }
  return text;
}

// The temporary message's name is random; its eight digits are masked.
std::string MaskTemporaryName(const std::string& text) {
  std::string masked = text;
  // One line can name the file twice, as a DOS path and as a host path, so every occurrence is
  // visited. The mask is as long as the digits, which keeps the later positions valid.
  for (std::size_t at = masked.find(".$$$"); at != std::string::npos; at = masked.find(".$$$", at + 4)) {
    // With fewer than eight characters in front, the view below would begin before the text does.
    if (at < 8) continue;
    std::string_view digits(masked.data() + at - 8, 8);
    // Only capital hex digits are masked: "0012ABCD.$$$" becomes "XXXXXXXX.$$$", while a name in
    // small letters stays and fails the comparison.
    if (digits.find_first_not_of("0123456789ABCDEF") == std::string_view::npos) masked.replace(at - 8, 8, "XXXXXXXX");
  }
  return masked;
}

// Lets nobody walk to every file, so that only the mode of the file at
// fault keeps the run out.
void OpenForNobody(const harness::Node& node) {
  // The recursive chmod below starts at the root of drive C:, so the node's own directory needs
  // its mode set here.
  chmod(node.dir.path.c_str(), 0755);
  // The capital X gives the search bit to directories without making plain data files executable.
  std::string command = "chmod -R a+rwX '" + node.root + "'";
  // A failed assertion leaves only this helper; the row's prepare and the test go on, with the
  // failure recorded.
  ASSERT_EQ(std::system(command.c_str()), 0);
}

std::vector<DiagnosticCase> Failures() {
  return {
      {.what = "no FD",
       .prepare = [](harness::Node&, harness::RunOptions& o) { o.unset = {"FD"}; },
       .exitCode = 25,
       // The line points to the help, which tells what FD names.
       .errors = "xferwat: environment variable FD is not set: it names the FD mailer's system directory "
                 "(see xferwat --help)\n"},
      {.what = "FD empty",
       .prepare = [](harness::Node&, harness::RunOptions& o) { o.env.push_back({"FD", ""}); },
       .exitCode = 25,
       .errors = "xferwat: environment variable FD is empty: it names the FD mailer's system directory "
                 "(see xferwat --help)\n"},
      {.what = "drive C: unmapped",
       .prepare = [](harness::Node&, harness::RunOptions& o) { o.unset = {"XFERWAT_DRIVE_C"}; },
       .exitCode = 24,
       .errors = "xferwat: cannot open SETUP.FD for reading and writing: C:\\FD\\setup.fd (no host path): "
                 "XFERWAT_DRIVE_C is not set\n"},
      {.what = "FD names a missing directory",
       .prepare = [](harness::Node&, harness::RunOptions& o) { o.env.push_back({"FD", "C:\\NOWHERE"}); },
       .exitCode = 24,
       .errors = "xferwat: cannot open SETUP.FD for reading and writing: C:\\NOWHERE\\setup.fd "
                 "(@/NOWHERE/setup.fd): No such file or directory (@/NOWHERE is missing)\n"},
      {.what = "the drive's directory is missing",
       .prepare = [](harness::Node& n, harness::RunOptions& o) {
         // The expected text uses "#" here because the variable no longer names the root that "@"
         // stands for.
         o.env.push_back({"XFERWAT_DRIVE_C", n.dir.path + "/gone"});
       },
       .exitCode = 24,
       .errors = "xferwat: cannot open SETUP.FD for reading and writing: C:\\FD\\setup.fd (#/gone/FD/setup.fd): "
                 "XFERWAT_DRIVE_C names #/gone, which does not exist\n"},
      {.what = "SETUP.FD missing",
       .prepare = [](harness::Node& n, harness::RunOptions&) { unlink(n.Host("FD/SETUP.FD").c_str()); },
       .exitCode = 24,
       .errors = "xferwat: cannot open SETUP.FD for reading and writing: C:\\FD\\setup.fd (@/FD/setup.fd): "
                 "No such file or directory\n"},
      {.what = "the system directory cannot be listed",
       .prepare = [](harness::Node&, harness::RunOptions& o) {
         // SETUP.FD is looked up as setup.fd, so its directory's listing is read.
         o.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=getdents64:error=EIO"};
       },
       .exitCode = 24,
       .errors = "xferwat: cannot open SETUP.FD for reading and writing: C:\\FD\\setup.fd (@/FD/setup.fd): "
                 "Input/output error (reading the directory @/FD)\n"},
      {.what = "SETUP.FD read-only",
       .prepare = [](harness::Node& n, harness::RunOptions&) { chmod(n.Host("FD/SETUP.FD").c_str(), 0444); },
       .exitCode = 24,
       .errors = "xferwat: cannot open SETUP.FD for reading and writing: C:\\FD\\setup.fd (@/FD/SETUP.FD): "
                 "read-only (nobody has write permission)\n"},
      {.what = "SETUP.FD a directory",
       .prepare = [](harness::Node& n, harness::RunOptions&) {
         // The file has to go first, as a directory cannot be made under a name that is taken.
         unlink(n.Host("FD/SETUP.FD").c_str());
         fixtures::MakeDirectories(n.Host("FD/SETUP.FD"));
       },
       .exitCode = 24,
       .errors = "xferwat: cannot open SETUP.FD for reading and writing: C:\\FD\\setup.fd (@/FD/SETUP.FD): "
                 "Is a directory\n"},
      {.what = "SETUP.FD not readable",
       .prepare = [](harness::Node& n, harness::RunOptions&) {
         // This must come before the chmod of the file, because the recursive a+rwX would give the
         // read permission back.
         OpenForNobody(n);
         // Others keep write permission and lose only read, so the expected reason is "Permission
         // denied" and not the "read-only" of the 0444 row.
         chmod(n.Host("FD/SETUP.FD").c_str(), 0622);
       },
       .unprivileged = true,
       .exitCode = 24,
       .errors = "xferwat: cannot open SETUP.FD for reading and writing: C:\\FD\\setup.fd (@/FD/SETUP.FD): "
                 "Permission denied\n"},
      {.what = "SETUP.FD of another version",
       .prepare = [](harness::Node& n, harness::RunOptions&) {
         // The high byte is the major version and the low byte the minor: 0200h is reported as
         // 2.00.
         n.setup.version = 0x0200;
         // The test wrote SETUP.FD before prepare ran, so a changed setup reaches the disk only by
         // writing again.
         n.Write();
       },
       .exitCode = 23,
       // The line names the version found, so that a sysop sees which mailer wrote it.
       .errors = "xferwat: SETUP.FD is corrupted: C:\\FD\\setup.fd (@/FD/SETUP.FD): "
                 "SETUP.FD version 2.00 (word 0200h), but only 1.00 is read\n"},
      {.what = "SETUP.FD shorter than a record",
       .prepare = [](harness::Node& n, harness::RunOptions&) {
         n.setup.size = 100;
         n.Write();
       },
       .exitCode = 100,
       .errors = "xferwat: runtime error 100 while reading: C:\\FD\\setup.fd (@/FD/SETUP.FD): "
                 "the file ends before the record does\n"},
      {.what = "the activity log on an unmapped drive",
       .prepare = [](harness::Node&, harness::RunOptions& o) { o.args = {"/L:E:\\XW.LOG"}; },
       .exitCode = 3,
       .errors = "xferwat: runtime error 3 while creating: E:\\XW.LOG (no host path): XFERWAT_DRIVE_E is not set\n"},
      {.what = "the activity log read-only",
       .prepare = [](harness::Node& n, harness::RunOptions&) {
         // The log must already exist for its mode to stand in the way.
         fixtures::WriteFile(n.Host("FD/XFERWAT.LOG"), "");
         // The row is not marked unprivileged although root may write to a 0444 file: the program
         // is expected to refuse by the permission bits, whoever runs it.
         chmod(n.Host("FD/XFERWAT.LOG").c_str(), 0444);
       },
       .exitCode = 105,
       .errors = "xferwat: runtime error 105, the activity log could not be opened: C:\\FD\\XFERWAT.LOG (@/FD/XFERWAT.LOG): "
                 "read-only (nobody has write permission)\n"},
      {.what = "LASTCALL.FD missing",
       .prepare = [](harness::Node& n, harness::RunOptions&) { unlink(n.Host("FD/LASTCALL.FD").c_str()); },
       .exitCode = 22,
       .errors = "xferwat: cannot open LASTCALL.FD for reading and writing: C:\\FD\\LASTCALL.FD "
                 "(@/FD/LASTCALL.FD): No such file or directory\n"},
      {.what = "the mailer log missing",
       .prepare = [](harness::Node& n, harness::RunOptions&) { unlink(n.Host("FD/FD.LOG").c_str()); },
       .exitCode = 2,
       .errors = "xferwat: cannot read the mailer log: C:\\FD\\FD.LOG (@/FD/FD.LOG): No such file or directory\n"},
      {.what = "the mailer log not readable",
       .prepare = [](harness::Node& n, harness::RunOptions&) {
         OpenForNobody(n);
         // Only the owner's write bit is left, so nobody can neither read nor write the log.
         chmod(n.Host("FD/FD.LOG").c_str(), 0200);
       },
       .unprivileged = true,
       .exitCode = 2,
       .errors = "xferwat: cannot read the mailer log: C:\\FD\\FD.LOG (@/FD/FD.LOG): Permission denied\n"},
      {.what = "the netmail directory missing",
       .prepare = [](harness::Node& n, harness::RunOptions& o) {
         // rmdir removes only an empty directory, so this relies on the node starting without
         // messages.
         rmdir(n.Host("FD/NETMAIL").c_str());
         o.args = {"/A"};
       },
       .exitCode = 5,
       .errors = "xferwat: cannot create a message in the netmail directory: C:\\FD\\NETMAIL\\XXXXXXXX.$$$ "
                 "(@/FD/NETMAIL/XXXXXXXX.$$$): No such file or directory (@/FD/NETMAIL is missing)\n"
                 // The console showed "exiting with errorlevel 13" before.
                 "xferwat: the request was not stored: the run ends with 5, not with 13 as shown\n"},
      {.what = "no message number left",
       .prepare = [](harness::Node& n, harness::RunOptions& o) {
         // The highest number that fits 16 bits is taken, so the next one, 65536, must be refused.
         fixtures::WriteFile(n.Host("FD/NETMAIL/65535.MSG"), "old");
         o.args = {"/A"};
       },
       .exitCode = 4,
       .errors = "xferwat: cannot store the message as 65536.MSG: C:\\FD\\NETMAIL\\65536.MSG "
                 "(@/FD/NETMAIL/65536.MSG): no message number is left\n"
                 "xferwat: the request was not stored: the run ends with 4, not with 13 as shown\n"},
      {.what = "a healthy run",
       .prepare = Nothing,
       .exitCode = 13,
       .errors = ""},
  };
}

class DiagnosticsRow : public testing::TestWithParam<DiagnosticCase> {};

TEST_P(DiagnosticsRow, EveryFailureNamesItsFileHostPathAndReason) {
  const DiagnosticCase& c = GetParam();
  // Switching to nobody takes both root and runuser; without either, the row is skipped before a
  // node is built.
  if (c.unprivileged && (geteuid() != 0 || access(kRunUser, X_OK) != 0)) {
    GTEST_SKIP() << "needs root and " << kRunUser << " to run as nobody";
  }
  // A node per row keeps the damage of one from reaching the next.
  harness::Node node;
  // Set before Write, which puts it on disk. This transfer is what gives the healthy run its 13,
  // and the "not with 13 as shown" of the two rows where the message is not stored.
  node.mailerLog = harness::CallEndingWith(kFileLine);
  node.Write();
  harness::RunOptions options;
  c.prepare(node, options);
  // Assigned after prepare, so it replaces a wrapper the row has set: a row cannot have its own
  // and be unprivileged too. The "--" ends runuser's options, leaving the program's arguments to
  // the program.
  if (c.unprivileged) options.wrapper = {kRunUser, "-u", "nobody", "--"};
  harness::RunResult r = node.Run(options);
  EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.console;
  EXPECT_EQ(MaskTemporaryName(r.errors), Expand(c.errors, node)) << c.what;
}

// GoogleTest refuses two equal names in a suite, so the what texts, from which the names are made,
// must stay distinct.
INSTANTIATE_TEST_SUITE_P(Failures, DiagnosticsRow, testing::ValuesIn(Failures()),
                         rows::NamedBy<&DiagnosticCase::what>());

}  // namespace
