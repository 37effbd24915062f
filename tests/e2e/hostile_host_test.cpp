// A busy or hostile host, a row a fault, run through the binary: other
// programs storing messages meanwhile, calls the host refuses, modes,
// terminals, links and names laid by others, descriptors closed at start.
// Each row lays out a node, may act while the run runs, and checks the exit
// code, what the run said and the files it left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

struct HostileRow {
  std::string name;
  // Whether the row also holds for the Windows build under Wine.
  bool underWine = false;
  // Lays out the node and returns how to run it.
  std::function<harness::RunOptions(harness::Node&)> arrange;
  // Started beside the run, for what another program does meanwhile.
  std::function<void(const harness::Node&)> meanwhile;
  std::function<void(const harness::Node&, const harness::RunResult&)> check;
};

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
    harness::RunOptions options = node.Options({"/A"});
    if (!UnderWine()) options.wrapper = Strace({"fsync:delay_enter=1500000"});
    return options;
  };
  row.meanwhile = [](const harness::Node& node) {
    if (AwaitTemporaryFile(node).empty()) return;
    int other = open(node.Host("FD/NETMAIL/2.MSG").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (other >= 0) {
      EXPECT_EQ(write(other, "another program's", 17), 17);
      close(other);
    }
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

// A request that carries the node's password, and its temporary file from
// its creation on, are no wider than the password file and the umask allow;
// without a password the message keeps the mode of every new file.
HostileRow PasswordMessageMode(unsigned passwordMode, unsigned umask, bool matches, unsigned messageMode) {
  HostileRow row;
  char name[80];
  std::snprintf(name, sizeof name, "PasswordFile%04o%sUmask%03oGivesAMessage%04o", passwordMode,
                matches ? "" : "WithoutTheNode", umask, messageMode);
  row.name = name;
  auto temporaryMode = std::make_shared<unsigned>(01000);
  row.arrange = [=](harness::Node& node) {
    node.mailerLog = harness::CallEndingWith(kRequestedFile);
    node.Write();
    std::string passwords = node.Host("FD/XFERWAT.PWD");
    fixtures::WriteFile(passwords, matches ? "2:246/1 SECRET\r\n" : "2:246/7 OTHER\r\n");
    chmod(passwords.c_str(), passwordMode);
    harness::RunOptions options = node.Options({"/A"});
    options.umask = static_cast<int>(umask);
    // Held at the flush, so that the temporary file can be looked at.
    options.wrapper = Strace({"fsync:delay_enter=300000"});
    return options;
  };
  row.meanwhile = [=](const harness::Node& node) {
    std::string temporary = AwaitTemporaryFile(node);
    if (!temporary.empty()) *temporaryMode = ModeOf(temporary);
  };
  row.check = [=](const harness::Node& node, const harness::RunResult& r) {
    EXPECT_EQ(r.exitCode, 13) << r.errors;
    EXPECT_EQ(r.console, RequestConsole(true));
    EXPECT_EQ(r.errors, "");
    std::string netmail = node.Host("FD/NETMAIL");
    EXPECT_EQ(expected::Entries(netmail), (std::set<std::string>{"2.MSG"}));
    EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), RequestMessage(matches ? "SECRET" : ""));
    EXPECT_EQ(ModeOf(netmail + "/2.MSG"), messageMode);
    EXPECT_EQ(*temporaryMode, messageMode);
    EXPECT_EQ(ModeOf(node.Host("FD/XFERWAT.PWD")), passwordMode);
  };
  return row;
}

std::vector<HostileRow> Rows() {
  std::vector<HostileRow> rows;
  // ------------------------------------------------ stored messages
  rows.push_back(MessageStoredMeanwhile());
  rows.push_back(NoRenameWithoutReplacingAndNoLinks());
  rows.push_back(PasswordMessageMode(0600, 022, true, 0600));
  rows.push_back(PasswordMessageMode(0640, 022, true, 0640));
  rows.push_back(PasswordMessageMode(0600, 077, true, 0600));
  rows.push_back(PasswordMessageMode(0640, 077, true, 0600));
  rows.push_back(PasswordMessageMode(0600, 022, false, 0644));
  // ------------------------------------------------ the limited host
  // ------------------------------------------------ semaphores and the mailer's paths
  return rows;
}

class HostileHost : public testing::TestWithParam<HostileRow> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostileHost);

TEST_P(HostileHost, EndsAsASoundRunWould) {
  const HostileRow& row = GetParam();
  if (std::getenv("XFERWAT_WINE_EXE") != nullptr && !row.underWine) GTEST_SKIP() << "a POSIX host's row";
  harness::Node node;
  harness::RunOptions options = row.arrange(node);
  std::thread other;
  if (row.meanwhile) other = std::thread([&] { row.meanwhile(node); });
  harness::RunResult result = harness::Run(options);
  if (other.joinable()) other.join();
  ASSERT_FALSE(result.timedOut);
  row.check(node, result);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileHost, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<HostileRow>& info) { return info.param.name; });

}  // namespace
