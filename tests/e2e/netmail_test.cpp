// Stored netmail messages as the mailer finds them: their bytes, their
// numbers, and what a run leaves in the netmail directory when it fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/expected.h"
#include "tests/support/harness.h"

namespace {

using expected::Entries;
using expected::Entry;

const std::string kPacketLine = "Rcvd 0000FFFF.MO0 incomplete";

// A poll of the default node: what comes before the writer's own lines.
std::string PollConsole() {
  return expected::OutboundStart() +
         "Incomplete file 0000FFFF.MO0 received!\n"
         "Semaphore-file C:\\FD\\XW0002EA.NOT set!\n"
         "Oh, its a mailpacket, You should poll again!\n"
         "exiting with errorlevel 15\n\r\n";
}

std::string PollLog() {
  return expected::LogStart() + Entry('!', "Semaphore-file C:\\FD\\XW0002EA.NOT set!") +
         Entry('!', "Mailpacket from 2:246/1.0 incomplete received");
}

struct NumberCase {
  const char* what;
  std::vector<std::string> files;
  std::vector<std::string> directories;
  std::string message;    // the new message's name; empty when the run fails
  std::string failedAs;   // the number text of the failure
};

TEST(NetmailNumbers, TheMessageTakesTheNextFreeNumber) {
  const NumberCase cases[] = {
      {"an empty directory", {}, {}, "2.MSG", ""},
      {"17 the highest", {"5.MSG", "17.MSG"}, {}, "18.MSG", ""},
      {"names that are no numbers", {"ABC.MSG", "0017.MSG", "NOTE.TXT"}, {}, "18.MSG", ""},
      {"small letters count", {"17.MSG", "18.msg"}, {}, "19.MSG", ""},
      {"9999 the highest", {"9999.MSG"}, {}, "10000.MSG", ""},
      {"10000 the highest", {"10000.MSG"}, {}, "10001.MSG", ""},
      {"65534 the highest", {"65534.MSG"}, {}, "65535.MSG", ""},
      // Other programs' names are no message numbers: they neither block nor shift the next one.
      {"hexadecimal", {"$10.MSG"}, {}, "2.MSG", ""},
      {"a negative name", {"-5.MSG"}, {}, "2.MSG", ""},
      {"-1", {"-1.MSG"}, {}, "2.MSG", ""},
      {"$FFFF", {"$FFFF.MSG"}, {}, "2.MSG", ""},
      {"a plus sign", {"+65535.MSG"}, {}, "2.MSG", ""},
      {"a leading blank", {" 65535.MSG"}, {}, "2.MSG", ""},
      {"131071", {"131071.MSG"}, {}, "2.MSG", ""},
      {"70000", {"70000.MSG"}, {}, "2.MSG", ""},
      {"all of them beside 17", {"-1.MSG", "$FFFF.MSG", "+65535.MSG", " 65535.MSG", "131071.MSG", "70000.MSG", "17.MSG"},
       {}, "18.MSG", ""},
      {"a subdirectory", {"12.MSG"}, {"300.MSG"}, "301.MSG", ""},
      {"65535 taken: no number is left", {"65535.MSG"}, {}, "", "65536"},
      {"65535 taken in small letters", {"17.MSG", "65535.msg"}, {}, "", "65536"},
      {"65535 held by a subdirectory", {"12.MSG"}, {"65535.MSG"}, "", "65536"},
  };
  for (const NumberCase& c : cases) {
    harness::Node node;
    node.mailerLog = harness::CallEndingWith(kPacketLine);
    node.Write();
    std::string netmail = node.Host("FD/NETMAIL");
    for (const std::string& name : c.files) fixtures::WriteFile(netmail + "/" + name, "old " + name);
    for (const std::string& name : c.directories) fixtures::MakeDirectories(netmail + "/" + name);
    std::set<std::string> before = Entries(netmail);

    harness::RunResult r = node.Run({"/A"});
    std::set<std::string> after = before;
    if (c.message.empty()) {
      EXPECT_EQ(r.exitCode, 4) << c.what;
      EXPECT_EQ(r.console, PollConsole() + "Error writing Netmail " + c.failedAs + " aborting!\n") << c.what;
      EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), PollLog()) << c.what;
    } else {
      EXPECT_EQ(r.exitCode, 15) << c.what;
      EXPECT_EQ(r.console, PollConsole() + "Poll-Message to 2:246/1.0 initiated!\n") << c.what;
      after.insert(c.message);
      EXPECT_EQ(fixtures::ReadFile(netmail + "/" + c.message), expected::MessageFile({})) << c.what;
    }
    // Nothing else appears, and no earlier entry is touched.
    EXPECT_EQ(Entries(netmail), after) << c.what;
    for (const std::string& name : c.files) {
      EXPECT_EQ(fixtures::ReadFile(netmail + "/" + name), "old " + name) << c.what;
    }
  }
}

// The date field is FTS-0001's own in every country, English month and all,
// while the activity log keeps the country's form and its own month names.
TEST(NetmailWriter, TheDateFieldIsTheSameInEveryCountry) {
  const std::string date = "04 May 27  09:05:07";
  const std::string expectedDate = date + std::string(1, '\0');
  const std::string message = expected::MessageFile({});
  // "de_DE.UTF-8" is not installed: the country service fails, day first and ";".
  for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8"}) {
    harness::Node node;
    node.mailerLog = harness::CallEndingWith(kPacketLine);
    node.Write();
    harness::RunOptions options = node.Options({"/A"});
    options.env.emplace_back("LC_ALL", locale);
    options.fakeTime = "2027-05-04 09:05:07";
    harness::RunResult r = harness::Run(options);
    EXPECT_EQ(r.exitCode, 15) << locale;
    std::string stored = fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG"));
    ASSERT_EQ(stored.size(), message.size()) << locale;
    EXPECT_EQ(stored.substr(144, 20), expectedDate) << locale;
    EXPECT_EQ(stored.substr(0, 144) + stored.substr(164), message.substr(0, 144) + message.substr(164)) << locale;
    std::string log = fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"));
    std::string header = log.substr(0, log.find(", XFERWATCH"));
    EXPECT_TRUE(header.find(" Mai ") != std::string::npos && header.ends_with(" 127")) << locale << ": " << header;
  }
}

TEST(NetmailWriter, NoNetmailDirectoryEndsWithFive) {
  harness::Node node;
  node.setup.netmailDir = "C:\\FD\\NOMAIL\\";
  node.mailerLog = harness::CallEndingWith(kPacketLine);
  node.Write();
  harness::RunResult r = node.Run({"/A"});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.console, PollConsole() + "Error writing Tempfile - aborting!\n");
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), PollLog());
  EXPECT_FALSE(fixtures::FileExists(node.Host("FD/NOMAIL")));
}

// A message path cut to 71 characters would no longer end in ".MSG", so the
// mailer would never see the request that the run announces.
TEST(NetmailWriter, AMessagePathThatDoesNotFitIsNotWritten) {
  struct PathCase {
    std::size_t directoryLength;  // the netmail directory, its last "\" included
    bool fits;                    // with "2.MSG" behind it, at most 71 characters
  };
  const std::string parent = "C:\\FD\\NETMAIL\\";
  for (const PathCase& c : {PathCase{66, true}, PathCase{67, false}, PathCase{71, false}}) {
    SCOPED_TRACE(c.directoryLength);
    const std::string sub(c.directoryLength - parent.size() - 1, 'M');
    harness::Node node;
    node.setup.netmailDir = parent + sub + "\\";
    ASSERT_EQ(node.setup.netmailDir.size(), c.directoryLength);
    node.mailerLog = harness::CallEndingWith(kPacketLine);
    node.Write();
    std::string netmail = node.Host("FD/NETMAIL/" + sub);
    fixtures::MakeDirectories(netmail);

    harness::RunResult r = node.Run({"/A"});
    if (c.fits) {
      EXPECT_EQ(r.exitCode, 15);
      EXPECT_EQ(r.console, PollConsole() + "Poll-Message to 2:246/1.0 initiated!\n");
      EXPECT_EQ(Entries(netmail), (std::set<std::string>{"2.MSG"}));
      EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), expected::MessageFile({}));
    } else {
      EXPECT_EQ(r.exitCode, 4);
      EXPECT_EQ(r.console, PollConsole() + "Error writing Netmail 2 aborting!\n");
      EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), PollLog());
      EXPECT_EQ(Entries(netmail), std::set<std::string>{});
    }
  }
}

TEST(NetmailWriter, ALeftoverTemporaryFileOfAnotherProgramStaysUntouched) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith(kPacketLine);
  node.Write();
  std::string netmail = node.Host("FD/NETMAIL");
  std::string outside = node.Host("OUTSIDE");
  fixtures::WriteFile(netmail + "/TEMP.$$$", "another program's work");
  std::filesystem::create_symlink(outside, netmail + "/TEMP.BAK");

  harness::RunResult r = node.Run({"/A"});
  EXPECT_EQ(r.exitCode, 15);
  EXPECT_EQ(Entries(netmail), (std::set<std::string>{"2.MSG", "TEMP.$$$", "TEMP.BAK"}));
  EXPECT_EQ(fixtures::ReadFile(netmail + "/TEMP.$$$"), "another program's work");
  EXPECT_EQ(fixtures::ReadFile(netmail + "/2.MSG"), expected::MessageFile({}));
  EXPECT_FALSE(fixtures::FileExists(outside));
}

// Just past midnight another run's message, closed at 23:59:58 and about to
// be renamed, and an entry another run holds at its hidden name while it
// judges it, carry yesterday's stamps: neither is taken for a leftover.
TEST(NetmailWriter, AnotherRunsFilesOfYesterdayStayPastMidnight) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith(kPacketLine);
  node.Write();
  std::string netmail = node.Host("FD/NETMAIL");
  std::string other = expected::MessageFile({});
  fixtures::WriteFile(netmail + "/0000ABCD.$$$", other);
  harness::SetFileTime(netmail + "/0000ABCD.$$$", "2026-12-20 23:59:58");
  fixtures::WriteFile(node.Host("FD/.xferwat-0123456789abcdef.del"), "");
  harness::SetFileTime(node.Host("FD/.xferwat-0123456789abcdef.del"), "2026-12-20 23:59:59");
  harness::RunOptions options = node.Options({"/A"});
  options.fakeTime = "2026-12-21 00:00:02";

  harness::RunResult r = node.Run(options);
  EXPECT_EQ(r.exitCode, 15) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(Entries(netmail), (std::set<std::string>{"0000ABCD.$$$", "2.MSG"}));
  EXPECT_EQ(fixtures::ReadFile(netmail + "/0000ABCD.$$$"), other);
  EXPECT_TRUE(fixtures::FileExists(node.Host("FD/.xferwat-0123456789abcdef.del")));
}

TEST(NetmailWriter, TheSenderIsTheSysopNameAsStored) {
  harness::Node node;
  node.setup.sysopName = std::string(37, 'N');
  node.mailerLog = harness::CallEndingWith(kPacketLine);
  node.Write();
  ASSERT_EQ(node.Run({"/A"}).exitCode, 15);
  std::string message = fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG"));
  EXPECT_EQ(message.substr(0, 36), std::string(35, 'N') + '\0');
  EXPECT_EQ(message.substr(36), expected::MessageFile({}).substr(36));
}

struct AddressCase {
  const char* what;
  fixtures::Address own;
  fixtures::Address other;
  std::string addressText;
  expected::MessageFields message;
};

TEST(NetmailWriter, AddressesInTheHeaderAndTheKludgeLines) {
  const std::string pid = "\x01PID: XFERWATCH 2.8 \xE1\r\n";
  const AddressCase cases[] = {
      {"own point 7, other point 5", {2, 2490, 1000, 7}, {2, 246, 1, 5}, "2:246/1.5",
       {"NODELIST.Z51", 0x0901, 1, 246, 1000, 2490,
        "\x01INTL 2:246/1 2:2490/1000\r\n\x01" "FMPT 7\r\n\x01TOPT 5\r\n" + pid}},
      {"other zone", {2, 2490, 1000, 0}, {1, 104, 56, 0}, "1:104/56.0",
       {"NODELIST.Z51", 0x0901, 56, 104, 1000, 2490, "\x01INTL 1:104/56 2:2490/1000\r\n" + pid}},
      // A long address reaches the message whole, so the request goes to that node.
      {"the longest address", {2, 2490, 1000, 0}, {65535, 65535, 65535, 65535}, "65535:65535/65535.65535",
       {"NODELIST.Z51", 0x0901, 65535, 65535, 1000, 2490,
        "\x01INTL 65535:65535/65535 2:2490/1000\r\n\x01TOPT 65535\r\n" + pid}},
      {"an address of 16 characters", {2, 2490, 1000, 0}, {2, 24680, 13579, 12}, "2:24680/13579.12",
       {"NODELIST.Z51", 0x0901, 13579, 24680, 1000, 2490,
        "\x01INTL 2:24680/13579 2:2490/1000\r\n\x01TOPT 12\r\n" + pid}},
  };
  for (const AddressCase& c : cases) {
    harness::Node node;
    node.setup.ownAddress = c.own;
    node.lastCall.outbound.address = c.other;
    node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
    node.Write();
    harness::RunResult r = node.Run({"/A"});
    EXPECT_EQ(r.exitCode, 13) << c.what;
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile(c.message)) << c.what;
    std::string tail = "Request-Message for NODELIST.Z51 from " + c.addressText + " initiated!\n";
    EXPECT_TRUE(r.console.ends_with(tail)) << c.what << "\n" << r.console;
    EXPECT_TRUE(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"))
                    .ends_with(Entry('R', "New Request from " + c.addressText + " initiated")))
        << c.what;
  }
}

// A second run after the same session writes the same request again, as it
// always did; the run and the check say that the first one stands unsent,
// and a request the mailer has marked sent, or another one, is no such.
TEST(NetmailWriter, AnIdenticalUnsentRequestIsNamed) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  std::string netmail = node.Host("FD/NETMAIL");
  harness::RunResult first = node.Run({"/A"});
  ASSERT_EQ(first.exitCode, 13);
  EXPECT_EQ(first.errors, "");
  // Another minute: only the date differs.
  harness::RunOptions later = node.Options({"/A"});
  later.fakeTime = "2026-12-20 10:05:00";
  harness::RunResult second = node.Run(later);
  EXPECT_EQ(second.exitCode, 13);
  EXPECT_EQ(second.console, first.console);
  EXPECT_EQ(second.errors,
            "xferwat: an identical request stands unsent already: C:\\FD\\NETMAIL\\2.MSG (" +
                harness::ShownHostPath(netmail + "/2.MSG") + ")\n");
  EXPECT_EQ(Entries(netmail), (std::set<std::string>{"2.MSG", "3.MSG"}));
  std::string two = fixtures::ReadFile(netmail + "/2.MSG");
  std::string three = fixtures::ReadFile(netmail + "/3.MSG");
  EXPECT_EQ(two.substr(0, 144), three.substr(0, 144));
  EXPECT_EQ(two.substr(164), three.substr(164));
  EXPECT_NE(two.substr(144, 20), three.substr(144, 20));

  harness::RunResult check = node.Run({"--check", "/A"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.errors, "xferwat: an identical request stands unsent already: C:\\FD\\NETMAIL\\3.MSG (" +
                              harness::ShownHostPath(netmail + "/3.MSG") + "), and 1 more\n");

  // Marked sent (0x0008) by the mailer, or a request of another file: none stands.
  three[186] = static_cast<char>(three[186] | 0x08);
  fixtures::WriteFile(netmail + "/3.MSG", three);
  two.replace(72, 12, "NODELIST.Z52");
  fixtures::WriteFile(netmail + "/2.MSG", two);
  harness::RunResult none = node.Run({"/A"});
  EXPECT_EQ(none.exitCode, 13);
  EXPECT_EQ(none.errors, "");
  EXPECT_EQ(Entries(netmail), (std::set<std::string>{"2.MSG", "3.MSG", "4.MSG"}));
}

}  // namespace
