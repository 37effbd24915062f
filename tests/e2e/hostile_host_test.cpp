// A busy or hostile host, a row a fault, run through the binary: other
// programs storing messages meanwhile, calls the host refuses, modes,
// terminals, links and names laid by others, descriptors closed at start.
// Each row lays out a node, may act while the run runs, and checks the exit
// code, what the run said and the files it left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

// A log that its readers share, and the size from which the run shares one:
// the threshold is the held program's, so the log stays small.
constexpr unsigned long kSharedFrom = 64u << 10;
constexpr std::size_t kLargeLog = 16 * kSharedFrom;

// Mailer-log lines of many received files, at least bytes long.
std::string ManyLines(std::size_t bytes) {
  std::string log;
  for (int i = 0; log.size() < bytes; ++i) log += fixtures::MailerLogLine("Rcvd FILE" + std::to_string(i) + ".ZIP");
  return log;
}

struct HostileRow {
  std::string name;
  // Whether the row also holds for the Windows build under Wine.
  bool underWine = false;
  // Lays out the node and returns how to run it.
  std::function<harness::RunOptions(harness::Node&)> arrange;
  // Where the run is held, natively (harness::Hold's rules); empty: nowhere.
  std::string hold;
  // Started beside the run, for what another program does meanwhile; with
  // the hold of the run when it is held.
  std::function<void(const harness::Node&, harness::Hold*)> meanwhile;
  std::function<void(const harness::Node&, const harness::RunResult&)> check;
};
// A row shows as its name, not as the bytes of its functions.
void PrintTo(const HostileRow& row, std::ostream* os) { *os << row.name; }

// ------------------------------------------------ stored messages

bool UnderWine() { return std::getenv("XFERWAT_WINE_EXE") != nullptr; }

const std::string kRequestedFile = "Rcvd NODELIST.Z51 incomplete";

// The console of a run that requests NODELIST.Z51 again, with or without a
// password file, with the semaphore pass's lines.
std::string RequestConsole(bool passwordFile, const std::string& semaphoreLines = "") {
  return expected::OutboundStart() +
         "Incomplete file NODELIST.Z51 received!\n" + semaphoreLines +
         "Its a file, You should request again!\n\r\n"
         "exiting with errorlevel 13\n\r\n" +
         (passwordFile ? "" : "PWD-file not found\n") +
         "Request-Message for NODELIST.Z51 from 2:246/1.0 initiated!\n";
}

std::string RequestMessage(const std::string& password = "") {
  return expected::MessageFile({"NODELIST.Z51" + (password.empty() ? "" : " !" + password), 0x0901});
}

// strace holding every call of one kind, or refusing it: a slow disk, a
// file system without a call.
std::vector<std::string> Strace(std::vector<std::string> injections) {
  std::vector<std::string> wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null"};
  for (const std::string& injection : injections) {
    wrapper.push_back("-e");
    wrapper.push_back("inject=" + injection);
  }
  return wrapper;
}

// The run held once its temporary message file is made, and again at its flush.
const char* const kAtTheTemporaryFile = "CreateTemporaryFile#1+;FlushToDisk#1@.$$$";

// The first temporary message file the run makes, waited for; empty when none came.
std::string AwaitTemporaryFile(const harness::Node& node) {
  for (int i = 0; i < 5000; ++i) {
    for (const std::string& name : expected::Entries(node.Host("FD/NETMAIL"))) {
      if (name.ends_with(".$$$")) return node.Host("FD/NETMAIL/" + name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return "";
}

// The run's temporary file as it first shows (first) and once its bytes
// are in (written), looked at while the run is held right after making it
// and at its flush (kAtTheTemporaryFile); false when the run never got there.
bool LookAtTemporaryFile(const harness::Node& node, harness::Hold& hold, struct stat& first, struct stat& written) {
  bool looked = false;
  if (hold.Await()) {
    std::string path = AwaitTemporaryFile(node);
    looked = !path.empty() && stat(path.c_str(), &first) == 0;
    hold.Release();
    looked = hold.Await() && looked && stat(path.c_str(), &written) == 0 && written.st_size > 0;
  }
  hold.Release();
  return looked;
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 01000;
}

// Another program stores its message once the run's temporary file stands:
// the run must go on to the next free number, never fail, never replace it.
HostileRow MessageStoredMeanwhile() {
  HostileRow row;
  row.name = "AMessageStoredWhileTheRunFlushesMovesTheRequestOn";
  row.underWine = true;
  row.arrange = [](harness::Node& node) {
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    return node.Options({"/A"});
  };
  row.hold = "FlushToDisk#1@.$$$";
  row.meanwhile = [](const harness::Node& node, harness::Hold* hold) {
    bool held = hold != nullptr && hold->Await();
    if (held || (hold == nullptr && !AwaitTemporaryFile(node).empty())) {
      int other = open(node.Host("FD/NETMAIL/2.MSG").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (other >= 0) {
        EXPECT_EQ(write(other, "another program's", 17), 17);
        close(other);
      }
    }
    if (hold != nullptr) hold->Release();
  };
  row.check = [](const harness::Node& node, const harness::RunResult& r) {
    EXPECT_EQ(r.exitCode, 13) << r.errors;
    EXPECT_EQ(r.console, RequestConsole(false));
    EXPECT_EQ(r.errors, "");
    std::string netmail = node.Host("FD/NETMAIL");
    // Held at its flush, the run always meets the other message; under Wine
    // the other program may come second, and then takes the next number.
    std::set<std::string> names = expected::Entries(netmail);
    if (!UnderWine() || fixtures::ReadFile(netmail + "/2.MSG") == "another program's") {
      EXPECT_EQ(names, (std::set<std::string>{"2.MSG", "3.MSG"}));
      EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), "another program's");
      EXPECT_EQ(fixtures::ReadFile(netmail + "/3.MSG"), RequestMessage());
    } else {
      EXPECT_EQ(names, (std::set<std::string>{"2.MSG"}));
      EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), RequestMessage());
    }
  };
  return row;
}

// A file system that can neither rename without replacing nor link (shared
// folders of virtual machines): the name is claimed first, and still neither
// another message nor a semaphore is replaced, and no claim stays behind.
HostileRow NoRenameWithoutReplacingAndNoLinks() {
  HostileRow row;
  row.name = "WithoutNoReplaceRenameAndLinksTheRequestIsStored";
  row.arrange = [](harness::Node& node) {
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    fixtures::WriteFile(node.Host("FD/NETMAIL/2.MSG"), "another program's");
    fixtures::WriteFile(node.Host("FD/XW000001.NOT"), "");
    harness::SetFileTime(node.Host("FD/XW000001.NOT"), "2026-12-19 10:00:00");
    harness::RunOptions options = node.Options({"/A"});
    options.wrapper = Strace({"renameat2:error=EINVAL", "link:error=EPERM"});
    return options;
  };
  row.check = [](const harness::Node& node, const harness::RunResult& r) {
    EXPECT_EQ(r.exitCode, 13) << r.errors;
    EXPECT_EQ(r.console, RequestConsole(false, "Semaphore-file C:\\FD\\XW000001.NOT removed!\n"));
    EXPECT_EQ(r.errors, "");
    std::string netmail = node.Host("FD/NETMAIL");
    EXPECT_EQ(expected::Entries(netmail), (std::set<std::string>{"2.MSG", "3.MSG"}));
    EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), "another program's");
    EXPECT_EQ(fixtures::ReadFile(netmail + "/3.MSG"), RequestMessage());
    // The stale semaphore went through the same moves; nothing hidden stays.
    for (const std::string& name : expected::Entries(node.Host("FD"))) {
      EXPECT_FALSE(name.starts_with(".") || name.ends_with(".NOT")) << name;
    }
  };
  return row;
}

// SIGTERM while the name is claimed: it waits until the claim holds the
// whole message, and then, the request stored, until the run has told it,
// so no empty message stays, the request is not lost and no script stores
// it again.
HostileRow SignalWhileTheNameIsClaimed() {
  HostileRow row;
  row.name = "ASignalWhileTheNameIsClaimedEndsWithTheVerdictAndTheWholeMessage";
  row.arrange = [](harness::Node& node) {
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    harness::RunOptions options = node.Options({"/A"});
    // The signal arrives with the claim, the one open of 2.MSG, on a host
    // whose calls to rename without replacing and to link are refused.
    options.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", node.Host("FD/NETMAIL/2.MSG"),
                       "-e", "inject=renameat2:error=EINVAL", "-e", "inject=link:error=EPERM",
                       "-e", "inject=openat:signal=SIGTERM:when=1"};
    return options;
  };
  row.check = [](const harness::Node& node, const harness::RunResult& r) {
    EXPECT_EQ(r.exitCode, 13) << r.errors;
    EXPECT_EQ(r.console, RequestConsole(false));
    EXPECT_EQ(r.errors, "");
    std::string log = fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"));
    EXPECT_TRUE(log.ends_with(expected::Entry('R', "New Request from 2:246/1.0 initiated"))) << log;
    std::string netmail = node.Host("FD/NETMAIL");
    EXPECT_EQ(expected::Entries(netmail), (std::set<std::string>{"2.MSG"}));
    EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), RequestMessage());
  };
  return row;
}

// A request that carries the node's password, and its temporary file from
// its creation on, are no wider than the password file and the umask allow;
// without a password the message keeps the mode of every new file.
HostileRow PasswordMessageMode(unsigned passwordMode, unsigned umask, bool matches, unsigned messageMode) {
  HostileRow row;
  char name[80];
  std::snprintf(name, sizeof name, "PasswordFile%04o%sUmask%03oGivesAMessage%04o", passwordMode,
                matches ? "" : "WithoutTheNode", umask, messageMode);
  row.name = name;
  auto first = std::make_shared<struct stat>();
  auto written = std::make_shared<struct stat>();
  row.arrange = [=](harness::Node& node) {
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    std::string passwords = node.Host("FD/XFERWAT.PWD");
    fixtures::WriteFile(passwords, matches ? "2:246/1 SECRET\r\n" : "2:246/7 OTHER\r\n");
    chmod(passwords.c_str(), passwordMode);
    harness::RunOptions options = node.Options({"/A"});
    options.umask = static_cast<int>(umask);
    return options;
  };
  row.hold = kAtTheTemporaryFile;
  row.meanwhile = [=](const harness::Node& node, harness::Hold* hold) {
    EXPECT_TRUE(LookAtTemporaryFile(node, *hold, *first, *written));
  };
  row.check = [=](const harness::Node& node, const harness::RunResult& r) {
    EXPECT_EQ(r.exitCode, 13) << r.errors;
    EXPECT_EQ(r.console, RequestConsole(true));
    EXPECT_EQ(r.errors, "");
    std::string netmail = node.Host("FD/NETMAIL");
    EXPECT_EQ(expected::Entries(netmail), (std::set<std::string>{"2.MSG"}));
    EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), RequestMessage(matches ? "SECRET" : ""));
    EXPECT_EQ(ModeOf(netmail + "/2.MSG"), messageMode);
    EXPECT_EQ(written->st_mode & 07777, messageMode);
    EXPECT_EQ(first->st_mode & ~messageMode & 07777, 0u);
    EXPECT_EQ(ModeOf(node.Host("FD/XFERWAT.PWD")), passwordMode);
  };
  return row;
}

// A netmail directory shared with a tosser, setgid to its group "mail":
// a message that carries the password takes the password file's group
// where the run may give it, else keeps no access for its group, and its
// temporary file is so from its creation on. Others keep only what the
// password file gives both its group and others.
struct SharedNetmailCase {
  std::string name;
  unsigned passwordMode = 0640;
  bool asNobody = false;      // the run's user, else root
  bool inPasswordGroup = false;  // the run's user also in the password file's group
  bool groupRefused = false;  // the host refuses every change of a file's group
  unsigned messageMode = 0;
  const char* messageGroup = "mail";
};

HostileRow PasswordMessageInASharedDirectory(const SharedNetmailCase& c) {
  HostileRow row;
  row.name = c.name;
  auto first = std::make_shared<struct stat>();
  auto written = std::make_shared<struct stat>();
  row.arrange = [=](harness::Node& node) {
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    std::string passwords = node.Host("FD/XFERWAT.PWD");
    fixtures::WriteFile(passwords, "2:246/1 SECRET\r\n");
    // Everything of the node open to the run's user but the password file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(node.dir.path)) {
      chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    }
    chmod(node.dir.path.c_str(), 0755);
    std::string netmail = node.Host("FD/NETMAIL");
    EXPECT_EQ(chown(netmail.c_str(), 0, getgrnam("mail")->gr_gid), 0);
    chmod(netmail.c_str(), 02777);
    EXPECT_EQ(chown(passwords.c_str(), 0, getgrnam("daemon")->gr_gid), 0);
    chmod(passwords.c_str(), c.passwordMode);
    harness::RunOptions options = node.Options({"/A"});
    options.umask = 022;
    if (c.groupRefused) options.wrapper = Strace({"fchown,fchownat:error=EPERM"});
    if (c.asNobody) {
      struct passwd* nobody = getpwnam("nobody");
      for (const std::string& word : std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                               "--regid=" + std::to_string(nobody->pw_gid),
                               c.inPasswordGroup ? "--groups=" + std::to_string(getgrnam("daemon")->gr_gid)
                                                 : std::string("--clear-groups"),
                               "--"}) {
        options.wrapper.push_back(word);
      }
    }
    return options;
  };
  row.hold = kAtTheTemporaryFile;
  row.meanwhile = [=](const harness::Node& node, harness::Hold* hold) {
    EXPECT_TRUE(LookAtTemporaryFile(node, *hold, *first, *written));
  };
  row.check = [=](const harness::Node& node, const harness::RunResult& r) {
    EXPECT_EQ(r.exitCode, 13) << r.errors;
    EXPECT_EQ(r.console, RequestConsole(true));
    EXPECT_EQ(r.errors, "");
    std::string netmail = node.Host("FD/NETMAIL");
    EXPECT_EQ(expected::Entries(netmail), (std::set<std::string>{"2.MSG"}));
    EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), RequestMessage("SECRET"));
    struct stat message {};
    ASSERT_EQ(stat((netmail + "/2.MSG").c_str(), &message), 0);
    EXPECT_EQ(message.st_mode & 07777, c.messageMode);
    EXPECT_EQ(message.st_gid, getgrnam(c.messageGroup)->gr_gid);
    EXPECT_EQ(written->st_mode & 07777, c.messageMode);
    EXPECT_EQ(written->st_gid, message.st_gid);
    // Before its group is known the file opens to nobody of a group.
    EXPECT_EQ(first->st_mode & ~c.messageMode & 07777, 0u);
    EXPECT_TRUE(first->st_gid == message.st_gid || (first->st_mode & 0070) == 0);
  };
  return row;
}

// No number left, with a password file that nobody may write: the run ends
// with 4, and its temporary file, as narrow as the password file, still goes.
HostileRow ReadOnlyPasswordFileAndNoNumberLeft() {
  HostileRow row;
  row.name = "AFailedMessageOfAReadOnlyPasswordFileLeavesNoTemporaryFile";
  row.underWine = true;
  row.arrange = [](harness::Node& node) {
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    fixtures::WriteFile(node.Host("FD/NETMAIL/65535.MSG"), "the last number");
    std::string passwords = node.Host("FD/XFERWAT.PWD");
    fixtures::WriteFile(passwords, "2:246/1 SECRET\r\n");
    chmod(passwords.c_str(), 0400);
    return node.Options({"/A"});
  };
  row.check = [](const harness::Node& node, const harness::RunResult& r) {
    EXPECT_EQ(r.exitCode, 4) << r.errors;
    std::string console = RequestConsole(true);
    EXPECT_EQ(r.console, console.substr(0, console.find("Request-Message")) + "Error writing Netmail 65536 aborting!\n");
    if (!UnderWine()) {
      EXPECT_EQ(r.errors, "xferwat: cannot store the message as 65536.MSG: C:\\FD\\NETMAIL\\65536.MSG (" +
                              node.Host("FD/NETMAIL/65536.MSG") + "): no message number is left\n"
                              "xferwat: the request was not stored: the run ends with 4, not with 13 as shown\n");
    }
    std::string netmail = node.Host("FD/NETMAIL");
    EXPECT_EQ(expected::Entries(netmail), (std::set<std::string>{"65535.MSG"}));
    EXPECT_EQ(fixtures::ReadFile(netmail + "/65535.MSG"), "the last number");
  };
  return row;
}

// Temporary files that may be a run's about to rename its message, or
// another program's (a renumberer's, which holds a request of ours under
// such a name), whatever their name, bytes, mode or stamp: all stay as
// they were, since nothing proves one abandoned.
HostileRow TemporaryFilesStay() {
  HostileRow row;
  row.name = "TemporaryFilesOfOtherRunsAndProgramsStay";
  row.underWine = true;
  struct Leftover {
    std::string name;
    std::string bytes;
    const char* time;
  };
  auto leftovers = std::make_shared<std::vector<Leftover>>();
  row.arrange = [leftovers](harness::Node& node) {
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    std::string own = RequestMessage("SECRET");
    expected::MessageFields older{"NODELIST.Z51", 0x0901};
    older.lines = "\x01INTL 2:246/1 2:2490/1000\r\n\x01TOPT 3\r\n\x01PID: XFERWATCH 2.7\r\n\x01" "FLAGS IMM\r\n";
    *leftovers = {
        {"0000ABCD.$$$", own, "08:00:00"},
        {"FFFFFFFF.$$$", expected::MessageFile(older), "2026-12-01 23:00:00"},
        {"00000001.$$$", own, "2026-12-19 08:00:00"},
        {"12345678.$$$", own, "09:59:00"},
        {"0000ABCE.$$$", own.substr(0, own.size() - 1), "08:00:00"},
        {"0000ABCF.$$$", own + "\r\n", "08:00:00"},
        {"0000ABD0.$$$", "half a message", "08:00:00"},
        {"0000abd1.$$$", own, "08:00:00"},
        {"TEMP.$$$", own, "08:00:00"},
        {"0000ABD2.TMP", own, "08:00:00"},
        {"0000ABD3.$$$", RequestMessage("SECRET").replace(190, 5, "\x01TOPT"), "08:00:00"},
    };
    for (const Leftover& leftover : *leftovers) {
      std::string path = node.Host("FD/NETMAIL/" + leftover.name);
      fixtures::WriteFile(path, leftover.bytes);
      std::string time = leftover.time;
      harness::SetFileTime(path, time.size() > 8 ? time : "2026-12-20 " + time);
    }
    if (!UnderWine()) {
      // As narrow as a password file that nobody may write (a Windows-made file is never so).
      chmod(node.Host("FD/NETMAIL/0000ABCD.$$$").c_str(), 0400);
      // A link to a leftover elsewhere and a directory so named are no leftovers.
      std::string target = node.dir.path + "/0000ABD4.$$$";
      fixtures::WriteFile(target, own);
      harness::SetFileTime(target, "2026-12-20 08:00:00");
      std::string link = node.Host("FD/NETMAIL/0000ABD4.$$$");
      EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
      harness::SetFileTime(link, "2026-12-20 08:00:00");
      leftovers->push_back({"0000ABD4.$$$", own, "08:00:00"});
      fixtures::MakeDirectories(node.Host("FD/NETMAIL/0000ABD5.$$$"));
      harness::SetFileTime(node.Host("FD/NETMAIL/0000ABD5.$$$"), "2026-12-20 08:00:00");
    }
    return node.Options({"/A"});
  };
  row.check = [leftovers](const harness::Node& node, const harness::RunResult& r) {
    EXPECT_EQ(r.exitCode, 13) << r.errors;
    EXPECT_EQ(r.console, RequestConsole(false));
    EXPECT_EQ(r.errors, "");
    std::string netmail = node.Host("FD/NETMAIL");
    std::set<std::string> staying = {"2.MSG"};
    if (!UnderWine()) staying.insert("0000ABD5.$$$");
    for (const Leftover& leftover : *leftovers) {
      staying.insert(leftover.name);
      EXPECT_EQ(fixtures::ReadFile(netmail + "/" + leftover.name), leftover.bytes) << leftover.name;
    }
    EXPECT_EQ(expected::Entries(netmail), staying);
    EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), RequestMessage());
  };
  return row;
}

std::vector<HostileRow> Rows() {
  std::vector<HostileRow> rows;
  // ------------------------------------------------ stored messages
  rows.push_back(MessageStoredMeanwhile());
  rows.push_back(NoRenameWithoutReplacingAndNoLinks());
  rows.push_back(SignalWhileTheNameIsClaimed());
  rows.push_back(ReadOnlyPasswordFileAndNoNumberLeft());
  rows.push_back(TemporaryFilesStay());
  rows.push_back(PasswordMessageMode(0600, 022, true, 0600));
  rows.push_back(PasswordMessageMode(0640, 022, true, 0640));
  rows.push_back(PasswordMessageMode(0600, 077, true, 0600));
  rows.push_back(PasswordMessageMode(0640, 077, true, 0600));
  rows.push_back(PasswordMessageMode(0600, 022, false, 0644));
  for (const SharedNetmailCase& c : std::vector<SharedNetmailCase>{
           {.name = "APasswordMessageTakesThePasswordFilesGroupInASetgidDirectory", .messageMode = 0640,
            .messageGroup = "daemon"},
           {.name = "APasswordMessageTakesTheGroupOfWhichTheRunsUserIsAMember", .asNobody = true,
            .inPasswordGroup = true, .messageMode = 0640, .messageGroup = "daemon"},
           {.name = "APasswordMessageOfAnotherGroupKeepsNoAccessForItsGroup", .passwordMode = 0644,
            .asNobody = true, .messageMode = 0604},
           {.name = "APasswordMessageWhoseGroupTheHostKeepsKeepsNoAccessForItsGroup", .groupRefused = true,
            .messageMode = 0600},
           {.name = "APasswordMessageOfAnotherGroupIsClosedToOthersTheGroupWasClosedTo", .passwordMode = 0604,
            .asNobody = true, .messageMode = 0600},
       }) {
    rows.push_back(PasswordMessageInASharedDirectory(c));
  }
  // ------------------------------------------------ the limited host
  {
    // Thread creation refused while a large log is searched: the search goes
    // on with the readers it has, and the verdict is the unrefused run's.
    rows.push_back({
        .name = "ThreadsRefusedOnALargeLog",
        .arrange =
            [](harness::Node& node) {
              node.mailerLog =
                  ManyLines(kLargeLog) + harness::CallEndingWith("Rcvd /FD/IN/FILE.ZIP incomplete");
              node.Write();
              harness::RunOptions options = node.Options({});
              options.sharedSearchFrom = kSharedFrom;
              options.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=clone3:error=EAGAIN",
                                 "-e", "inject=clone:error=EAGAIN"};
              return options;
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [](const harness::Node& node, const harness::RunResult& refused) {
              harness::RunOptions unrefused = node.Options({});
              unrefused.sharedSearchFrom = kSharedFrom;
              harness::RunResult free = node.Run(unrefused);
              EXPECT_EQ(refused.exitCode, 13) << refused.errors;
              EXPECT_EQ(refused.exitCode, free.exitCode);
              EXPECT_EQ(refused.console, free.console);
              EXPECT_EQ(refused.errors, "");
              EXPECT_NE(refused.console.find("Incomplete file /FD/IN/FILE.ZIP received!\n"), std::string::npos);
            },
    });
  }
  {
    // Every read of a large log fails from the second on, while its readers
    // search it at once: each failure keeps its own words, and the run ends
    // with the read fault, named whole.
    rows.push_back({
        .name = "ReadsOfALargeLogFailingWhileItsReadersRunAtOnce",
        .arrange =
            [](harness::Node& node) {
              node.mailerLog =
                  ManyLines(kLargeLog) + harness::CallEndingWith("Rcvd /FD/IN/FILE.ZIP incomplete");
              node.Write();
              harness::RunOptions options = node.Options({});
              options.sharedSearchFrom = kSharedFrom;
              options.wrapper = Strace({"pread64:error=EIO:when=2+"});
              options.wrapper.insert(options.wrapper.end() - 2, {"-P", node.Host("FD/FD.LOG")});
              return options;
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 30);
              EXPECT_EQ(r.console, expected::OutboundStart().substr(0, expected::OutboundStart().find("Searching")) +
                                       "Runtime error 30\n");
              EXPECT_EQ(r.errors, "xferwat: runtime error 30 while reading: C:\\FD\\FD.LOG (" + node.Host("FD/FD.LOG") +
                                      "): Input/output error\n");
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), expected::LogStart());
            },
    });
  }
#ifdef XFERWAT_FAILING_MALLOC
  // An allocation that fails ends the run as run-time error 8, one line on
  // standard error, the activity log closed; no abort.
  rows.push_back({
      .name = "AnAllocationFailureIsRuntimeError8",
      .arrange =
          [](harness::Node& node) {
            node.Write();
            harness::RunOptions options = node.Options({});
            options.env.emplace_back("XFERWAT_TEST_FAIL_MALLOC_FROM", std::to_string(256 * 1024));
            options.preload = XFERWAT_FAILING_MALLOC;
            return options;
          },
      .hold = {},
      .meanwhile = {},
      .check =
          [](const harness::Node& node, const harness::RunResult& r) {
            EXPECT_EQ(r.exitCode, 8);
            EXPECT_EQ(r.console, expected::OutboundStart().substr(0, expected::OutboundStart().find("Searching")) +
                                     "Runtime error 8\n");
            EXPECT_EQ(r.errors, "xferwat: runtime error 8, not enough memory\n");
            EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), expected::LogStart());
          },
  });
#endif
  {
    // A remote node's name reaches a terminal whose character set is ASCII:
    // every byte it cannot show, 0x9B (the 8-bit CSI) too, is "?".
    rows.push_back({
        .name = "ATerminalUnderTheCLocaleGetsNoEightBitControls",
        .arrange =
            [](harness::Node& node) {
              node.lastCall.outbound.name = "Remote \x9B" "2J\x9D" "0;x\x07 Node";
              node.Write();
              harness::RunOptions options = node.Options({});
              options.wrapper = {"/bin/sh", "-c",
                                 "cmd=; for a; do cmd=\"$cmd '$a'\"; done; exec script -qec \"$cmd\" /dev/null", "sh"};
              return options;
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [](const harness::Node&, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 0);
              EXPECT_NE(r.console.find("\r\n\rRemote ?2J?0;x? Node\r\n"), std::string::npos) << r.console;
              // The banner's blocks and its sharp s cannot be shown in ASCII either.
              EXPECT_EQ(r.console.find("??????"), 0u) << r.console;
              for (char c : r.console) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << r.console;
            },
    });
  }
  {
    // A remote-chosen file name with ESC and BEL: the log shows "?" there,
    // the stored request keeps the exact name the remote serves.
    const std::string name = "/FD/IN/A\x1B]0;x\x07" "B.ZIP";
    rows.push_back({
        .name = "ControlBytesOfAFileNameReachTheLogAsQuestionMarks",
        .underWine = true,
        .arrange =
            [name](harness::Node& node) {
              node.mailerLog = harness::CallEndingWith("Rcvd " + name + " incomplete");
              node.Write();
              return node.Options({"/A"});
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [name](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 13) << r.errors;
              std::string log = fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"));
              EXPECT_NE(log.find(expected::Entry('!', "File /FD/IN/A?]0;x?B.ZIP from 2:246/1.0 incomplete received")),
                        std::string::npos)
                  << log;
              for (std::size_t i = 0; i < log.size(); ++i) {
                auto byte = static_cast<unsigned char>(log[i]);
                bool lineEnd = (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') ||
                               (log[i] == '\n' && i > 0 && log[i - 1] == '\r');
                EXPECT_TRUE(lineEnd || (byte >= 0x20 && byte != 0x7F)) << "byte " << i << " of " << log;
              }
              std::string message = fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG"));
              EXPECT_NE(message.find(name), std::string::npos) << message;
              EXPECT_NE(r.console.find("Incomplete file /FD/IN/A?]0;x?B.ZIP received!\n"), std::string::npos)
                  << r.console;
            },
    });
  }
  {
    // XFERWAT.LOG as a symbolic link to another file: followed only when the
    // link belongs to the run's user or to the directory's owner.
    struct LinkCase {
      std::string name;
      const char* linkOwner;
      const char* directoryOwner;
      bool runAsNobody;
      bool followed;
    };
    for (const LinkCase& c : std::vector<LinkCase>{
             {"AForeignLinkAtTheActivityLogIsRefused", "nobody", "root", false, false},
             {"ALinkOfTheDirectoryOwnerIsFollowed", "nobody", "nobody", false, true},
             {"ALinkOfTheRunsUserIsFollowed", "nobody", "root", true, true},
             {"ALinkOfTheRunsUserAndOwnerIsFollowed", "root", "root", false, true},
         }) {
      rows.push_back({
          .name = c.name,
          .arrange =
              [c](harness::Node& node) {
                node.Write();
                const std::string target = node.dir.path + "/target";
                fixtures::WriteFile(target, "kept\x1A" "tail");
                const std::string link = node.Host("FD/XFERWAT.LOG");
                EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
                struct passwd* nobody = getpwnam("nobody");
                EXPECT_NE(nobody, nullptr);
                auto uidOf = [&](const char* who) { return std::string(who) == "root" ? 0u : nobody->pw_uid; };
                EXPECT_EQ(lchown(link.c_str(), uidOf(c.linkOwner), static_cast<gid_t>(-1)), 0);
                EXPECT_EQ(chown(node.Host("FD").c_str(), uidOf(c.directoryOwner), static_cast<gid_t>(-1)), 0);
                harness::RunOptions options = node.Options({});
                if (c.runAsNobody) {
                  // Everything of the node open to the run's user, the link's directory still root's.
                  for (const auto& entry : std::filesystem::recursive_directory_iterator(node.dir.path)) {
                    if (!entry.is_symlink()) chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
                  }
                  chmod(node.dir.path.c_str(), 0755);
                  options.wrapper = {"/usr/sbin/runuser", "-u", "nobody", "--"};
                }
                return options;
              },
          .hold = {},
          .meanwhile = {},
          .check =
              [c](const harness::Node& node, const harness::RunResult& r) {
                std::string target = fixtures::ReadFile(node.dir.path + "/target");
                if (c.followed) {
                  EXPECT_EQ(r.exitCode, 0) << r.errors;
                  EXPECT_EQ(r.errors, "");
                  EXPECT_EQ(target, "kept" + expected::LogStart() + expected::Entry('>', "No problem, received/sent Files OK!"));
                  return;
                }
                EXPECT_EQ(r.exitCode, 105);
                EXPECT_EQ(r.console, harness::Banner() +
                                         "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n"
                                         "Unable to write logfile C:\\FD\\XFERWAT.LOG !\n"
                                         "Runtime error 105\n");
                EXPECT_EQ(r.errors, "xferwat: runtime error 105, the activity log could not be opened: C:\\FD\\XFERWAT.LOG (" +
                                        node.Host("FD/XFERWAT.LOG") +
                                        "): a symbolic link that belongs to neither this user nor the directory's owner\n");
                EXPECT_EQ(target, "kept\x1A" "tail");
              },
      });
    }
  }
  {
    // Standard error closed at start: the files the run opens
    // never take its place, so no diagnostic lands inside the log.
    rows.push_back({
        .name = "ClosedStandardErrorKeepsDiagnosticsOutOfTheLog",
        .arrange =
            [](harness::Node& node) {
              node.Write();
              std::filesystem::remove(node.Host("FD/LASTCALL.FD"));
              harness::RunOptions options = node.Options({});
              options.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&-"};
              // libfaketime's own descriptors would fill the gap and hide the fault.
              options.fakeTime = "";
              return options;
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 22);
              EXPECT_EQ(r.console, harness::Banner() +
                                       "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n"
                                       "Information-file C:\\FD\\LASTCALL.FD not found - aborting!\n");
              EXPECT_EQ(r.errors, "");
              // The run header alone, dated by the real clock.
              std::string log = fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"));
              EXPECT_TRUE(log.starts_with("\r\n----------  ")) << log;
              EXPECT_TRUE(log.ends_with(", XFERWATCH 2.8 \xE1\r\n")) << log;
              EXPECT_EQ(expected::CrLfLines(log).size(), 2u) << log;
            },
    });
  }
  // Standard output and error closed: the null device taken for standard
  // error never becomes standard output, whose first write still fails (6).
  rows.push_back({
      .name = "ClosedStandardOutputStillEndsWithRuntimeError6",
      .arrange =
          [](harness::Node& node) {
            node.Write();
            harness::RunOptions options = node.Options({});
            options.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&- 2>&-"};
            options.fakeTime = "";
            return options;
          },
      .hold = {},
      .meanwhile = {},
      .check =
          [](const harness::Node& node, const harness::RunResult& r) {
            EXPECT_EQ(r.exitCode, 6);
            EXPECT_EQ(r.console, "");
            EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG")));
          },
  });
  // ------------------------------------------------ semaphores and the mailer's paths
  {
    const std::string complete = "No problem, received/sent Files OK!\n\r\n";
    const std::string packetLine = "Rcvd 0000FFFF.MO0 incomplete";
    auto touch = [](const std::string& path, const std::string& time) {
      fixtures::WriteFile(path, "");
      harness::SetFileTime(path, "2026-12-20 " + time);
    };
    auto leftAside = [](const std::string& directory) {
      std::set<std::string> names;
      for (const std::string& name : expected::Entries(directory)) {
        if (name.starts_with(".xferwat-")) names.insert(name);
      }
      return names;
    };

    // A DOS program under a drive redirection may set the node's semaphore
    // in small letters; names compare as DOS compares them.
    rows.push_back({
        .name = "SmallLetterOwnSemaphoreIsRemoved",
        .underWine = true,
        .arrange =
            [touch](harness::Node& node) {
              node.Write();
              touch(node.Host("FD/xw0002ea.not"), "09:59:58");
              return node.Options({});
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [complete](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 0);
              EXPECT_EQ(r.console,
                        expected::OutboundStart() + "Semaphore-file C:\\FD\\xw0002ea.not removed!\n" + complete);
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")),
                        expected::LogStart() + expected::Entry('!', "Semaphore-file C:\\FD\\xw0002ea.not removed!") +
                            expected::Entry('>', "No problem, received/sent Files OK!"));
              EXPECT_FALSE(fixtures::FileExists(node.Host("FD/xw0002ea.not")));
            },
    });

    // SIGTERM while a stale semaphore stands at its hidden name: the run
    // ends as the signal ends it, once the entry is gone.
    rows.push_back({
        .name = "SignalAtASemaphoresMoveAsideLeavesNoHiddenName",
        .arrange =
            [touch](harness::Node& node) {
              node.Write();
              touch(node.Host("FD/XW000001.NOT"), "08:00:00");
              return node.Options({});
            },
        // Held once the entry stands at its hidden name.
        .hold = "MoveToFreshName#1+@XW000001.NOT",
        .meanwhile =
            [leftAside](const harness::Node& node, harness::Hold* hold) {
              if (hold->Await()) {
                EXPECT_EQ(leftAside(node.Host("FD")).size(), 1u);
                kill(hold->pid(), SIGTERM);
              }
              hold->Release();
            },
        .check =
            [leftAside](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 128 + SIGTERM);
              EXPECT_EQ(r.console, expected::OutboundStart());
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), expected::LogStart());
              EXPECT_EQ(leftAside(node.Host("FD")), std::set<std::string>{});
              EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XW000001.NOT")));
            },
    });

    // What a removal left at its hidden name may be a live run's about to
    // put back: it stays at any age, and so do hidden names of other forms.
    rows.push_back({
        .name = "HiddenNamesOfRemovalsStayAtAnyAge",
        .underWine = true,
        .arrange =
            [touch](harness::Node& node) {
              node.Write();
              touch(node.Host("FD/.xferwat-0123456789abcdef.del"), "08:00:00");
              touch(node.Host("FD/.xferwat-fedcba9876543210.del"), "09:59:58");
              touch(node.Host("FD/.xferwat-0123.del"), "08:00:00");
              touch(node.Host("FD/.other.del"), "08:00:00");
              return node.Options({});
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [complete](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 0);
              EXPECT_EQ(r.console, expected::OutboundStart() + complete);
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")),
                        expected::LogStart() + expected::Entry('>', "No problem, received/sent Files OK!"));
              EXPECT_EQ(expected::Entries(node.Host("FD")),
                        (std::set<std::string>{".other.del", ".xferwat-0123.del", ".xferwat-0123456789abcdef.del",
                                               ".xferwat-fedcba9876543210.del", "FD.LOG", "LASTCALL.FD", "NETMAIL",
                                               "SETUP.FD", "XFERWAT.LOG"}));
            },
    });

    // An empty system directory is the root of the drive of FD, never the
    // host's "/": a stale semaphore there goes, the log and LASTCALL.FD are there.
    rows.push_back({
        .name = "EmptySystemDirectoryIsTheRootOfTheDriveOfFd",
        .underWine = true,
        .arrange =
            [touch](harness::Node& node) {
              node.setup.systemDir = "";
              node.Write();
              fixtures::WriteFile(node.Host("LASTCALL.FD"), fixtures::LastCallBytes(node.lastCall));
              touch(node.Host("XW000001.NOT"), "08:00:00");
              fixtures::MakeDirectories(node.dir.path + "/cwd");
              harness::RunOptions options = node.Options({});
              options.cwd = node.dir.path + "/cwd";
              return options;
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [complete](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 0);
              EXPECT_EQ(r.console, harness::Banner() +
                                       "Writing to Logfile: C:\\XFERWAT.LOG\n"
                                       "Lastcall was an outbound call\n\n\rRemote Node\n2:246/1.0\n"
                                       "Checking: C:\\FD\\FD.LOG\nSearching for last transfer\n"
                                       "Semaphore-file C:\\XW000001.NOT removed!\n" +
                                       complete);
              EXPECT_EQ(fixtures::ReadFile(node.Host("XFERWAT.LOG")),
                        expected::LogStart() + expected::Entry('!', "Semaphore-file C:\\XW000001.NOT removed!") +
                            expected::Entry('>', "No problem, received/sent Files OK!"));
              EXPECT_EQ(expected::Entries(node.root), (std::set<std::string>{"FD", "LASTCALL.FD", "XFERWAT.LOG"}));
              EXPECT_EQ(expected::Entries(node.dir.path + "/cwd"), std::set<std::string>{});
            },
    });

    // Paths of SETUP.FD without a drive, rooted or not, are on the drive of
    // FD, for the run and for the netmail writer's second read alike.
    rows.push_back({
        .name = "DrivelessPathsOfSetupAreOnTheDriveOfFd",
        .underWine = true,
        .arrange =
            [packetLine](harness::Node& node) {
              node.setup.mailerLogPath = "\\FD\\FD.LOG";
              node.setup.systemDir = "\\FD\\";
              node.setup.netmailDir = "FD\\NETMAIL\\";
              node.mailerLog = harness::CallEndingWith(packetLine);
              node.Write();
              fixtures::MakeDirectories(node.dir.path + "/cwd");
              harness::RunOptions options = node.Options({"/A"});
              options.cwd = node.dir.path + "/cwd";
              return options;
            },
        .hold = {},
        .meanwhile = {},
        .check =
            [](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 15);
              EXPECT_EQ(r.console, expected::OutboundStart() + "Incomplete file 0000FFFF.MO0 received!\n"
                                   "Semaphore-file C:\\FD\\XW0002EA.NOT set!\n"
                                   "Oh, its a mailpacket, You should poll again!\nexiting with errorlevel 15\n\r\n"
                                   "Poll-Message to 2:246/1.0 initiated!\n");
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")),
                        expected::LogStart() + expected::Entry('!', "Semaphore-file C:\\FD\\XW0002EA.NOT set!") +
                            expected::Entry('!', "Mailpacket from 2:246/1.0 incomplete received") +
                            expected::Entry('P', "New poll to 2:246/1.0 initiated"));
              EXPECT_EQ(expected::Entries(node.Host("FD/NETMAIL")), std::set<std::string>{"2.MSG"});
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile({}));
              EXPECT_EQ(expected::Entries(node.dir.path + "/cwd"), std::set<std::string>{});
            },
    });
  }
  return rows;
}

class HostileHost : public testing::TestWithParam<HostileRow> {};

TEST_P(HostileHost, EndsAsASoundRunWould) {
  const HostileRow& row = GetParam();
  if (std::getenv("XFERWAT_WINE_EXE") != nullptr && !row.underWine) GTEST_SKIP() << "a POSIX host's row";
  harness::Node node;
  harness::RunOptions options = row.arrange(node);
  std::unique_ptr<harness::Hold> hold;
  if (!row.hold.empty() && !UnderWine()) {
    hold = std::make_unique<harness::Hold>(row.hold);
    options.hold = hold.get();
  }
  std::thread other;
  if (row.meanwhile) other = std::thread([&] { row.meanwhile(node, hold.get()); });
  harness::RunResult result = harness::Run(options);
  if (other.joinable()) other.join();
  ASSERT_FALSE(result.timedOut);
  row.check(node, result);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileHost, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<HostileRow>& row) { return row.param.name; });

}  // namespace
