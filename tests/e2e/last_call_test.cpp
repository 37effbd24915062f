// LASTCALL.FD: the direction of the last call and the node shown for it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

const std::vector<std::string> kNoArgs;
const std::string kBlock = "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n";
const std::string kLogLine = "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n";
const std::string kNoMailerLog = "Checking: C:\\FD\\FD.LOG\nNo valid Logfile found, aborting!\n";

std::string Line(const std::string& text) { return text + "\n"; }

// The lines of the last-call step: direction, LF CR, name, address.
std::string CallLines(const std::string& direction, const std::string& name,
                      const std::string& address) {
  return Line("Lastcall was an " + direction + " call") + "\n\r" + Line(name) + Line(address);
}

// Runs without a mailer log, so that the run ends with 2 right after the
// last-call step.
harness::RunResult RunToTheScan(const harness::Node& node) {
  node.Write();
  std::remove(node.Host("FD/FD.LOG").c_str());
  return node.Run(kNoArgs);
}

void ExpectShown(const harness::Node& node, const std::string& callLines) {
  harness::RunResult r = RunToTheScan(node);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.console, harness::Banner() + kLogLine + callLines + kNoMailerLog);
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), kBlock);
}

void ExpectEndedWith22(const harness::Node& node, const std::string& shownPath) {
  harness::RunResult r = node.Run(kNoArgs);
  EXPECT_EQ(r.exitCode, 22);
  EXPECT_EQ(r.console, harness::Banner() + kLogLine +
                           Line("Information-file " + shownPath + " not found - aborting!"));
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), kBlock);
}

TEST(LastCall, MissingFileEndsWith22AfterTheHeader) {
  harness::Node node;
  node.Write();
  std::remove(node.Host("FD/LASTCALL.FD").c_str());
  ExpectEndedWith22(node, "C:\\FD\\LASTCALL.FD");
}

// The record is opened for reading and writing: read-only counts as missing.
TEST(LastCall, ReadOnlyFileEndsWith22) {
  harness::Node node;
  node.Write();
  ASSERT_EQ(chmod(node.Host("FD/LASTCALL.FD").c_str(), 0444), 0);
  ExpectEndedWith22(node, "C:\\FD\\LASTCALL.FD");
}

TEST(LastCall, SwitchPathIsShownInTheMessage) {
  harness::Node node;
  node.Write();
  harness::RunResult r = node.Run({"/S:C:\\FD\\none.fd"});
  EXPECT_EQ(r.exitCode, 22);
  EXPECT_EQ(r.console, harness::Banner() + kLogLine +
                           Line("Information-file C:\\FD\\NONE.FD not found - aborting!"));
}

TEST(LastCall, ShortFileEndsWithRuntimeError100AfterTheHeader) {
  harness::Node node;
  node.lastCall.size = 223;
  node.Write();
  harness::RunResult r = node.Run(kNoArgs);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_EQ(r.console, harness::Banner() + kLogLine + Line("Runtime error 100"));
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), kBlock);
}

TEST(LastCall, OutboundCallShowsTheOutboundNode) {
  harness::Node node;
  ExpectShown(node, CallLines("outbound", "Remote Node", "2:246/1.0"));
}

TEST(LastCall, InboundCallShowsTheInboundNode) {
  harness::Node node;
  node.lastCall.inbound.stamp = 3000;
  ExpectShown(node, CallLines("inbound", "Caller Node", "2:240/5.0"));
}

struct StampCase {
  const char* what;
  std::int32_t inbound;
  std::int32_t outbound;
  bool outboundCall;
};

// Only a greater outbound stamp makes an outbound call; they compare signed.
TEST(LastCall, StampsCompareSigned) {
  const StampCase cases[] = {
      {"equal", 5000, 5000, false},
      {"equal at zero", 0, 0, false},
      {"outbound one greater", 5000, 5001, true},
      {"outbound top bit set", 0, INT32_MIN, false},
      {"inbound top bit set", -5, 0, true},
      {"both negative", -2, -1, true},
      {"greatest against least", INT32_MIN, INT32_MAX, true},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::Node node;
    node.lastCall.inbound.stamp = c.inbound;
    node.lastCall.outbound.stamp = c.outbound;
    ExpectShown(node, c.outboundCall ? CallLines("outbound", "Remote Node", "2:246/1.0")
                                     : CallLines("inbound", "Caller Node", "2:240/5.0"));
  }
}

struct AddressCase {
  fixtures::Address address;
  std::string text;
};

// Unsigned decimal, no padding, the point always written; both directions.
TEST(LastCall, AddressesAreShownUnsignedWithThePoint) {
  const AddressCase cases[] = {
      {{0, 0, 0, 0}, "0:0/0.0"},
      {{65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
      {{1, 32768, 7, 12}, "1:32768/7.12"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    harness::Node outbound;
    outbound.lastCall.outbound.address = c.address;
    ExpectShown(outbound, CallLines("outbound", "Remote Node", c.text));

    harness::Node inbound;
    inbound.lastCall.inbound.address = c.address;
    inbound.lastCall.inbound.stamp = 9000;
    ExpectShown(inbound, CallLines("inbound", "Caller Node", c.text));
  }
}

TEST(LastCall, EmptyNameLeavesTwoEmptyLines) {
  harness::Node node;
  node.lastCall.outbound.name = "";
  ExpectShown(node, "Lastcall was an outbound call\n\n\r\n2:246/1.0\n");
}

// The count byte is the name's length; the field holds at most 71 of them,
// and what stands behind it (the address) is never shown as a name.
TEST(LastCall, NameShowsItsCountOfCharactersAtMost71) {
  harness::Node shorter;
  shorter.lastCall.outbound.name = "Remote Node";
  shorter.lastCall.outbound.nameLength = 6;
  ExpectShown(shorter, CallLines("outbound", "Remote", "2:246/1.0"));

  harness::Node full;
  full.lastCall.outbound.name = std::string(71, 'N');
  ExpectShown(full, CallLines("outbound", std::string(71, 'N'), "2:246/1.0"));

  harness::Node over;
  over.lastCall.outbound.name = std::string(71, 'N');
  over.lastCall.outbound.nameLength = 200;
  ExpectShown(over, CallLines("outbound", std::string(71, 'N'), "2:246/1.0"));
}

// Names are shown as stored, code page 437 bytes included.
TEST(LastCall, NameBytesAreShownAsStored) {
  harness::Node node;
  node.lastCall.inbound.name = "M\x81nchen \xE1 Node";
  node.lastCall.inbound.stamp = 9000;
  ExpectShown(node, CallLines("inbound", "M\x81nchen \xE1 Node", "2:240/5.0"));
}

TEST(LastCall, LongerFileIsAccepted) {
  harness::Node node;
  node.lastCall.size = 300;
  ExpectShown(node, CallLines("outbound", "Remote Node", "2:246/1.0"));
}

// The key of the call's node names its semaphore, wrapping in 16 bits:
// 2:30000/20000.0 gives 38932, hexadecimal 9814. An inbound call takes the
// key from the inbound node.
TEST(LastCall, SemaphoreKeyComesFromTheCallsNode) {
  for (bool outbound : {true, false}) {
    SCOPED_TRACE(outbound ? "outbound" : "inbound");
    harness::Node node;
    fixtures::CallPart& part = outbound ? node.lastCall.outbound : node.lastCall.inbound;
    part.address = {2, 30000, 20000, 0};
    if (!outbound) node.lastCall.inbound.stamp = 9000;
    node.mailerLog = harness::CallEndingWith("Rcvd /FD/IN/00F60001.MO0 incomplete");
    node.Write();
    harness::RunResult r = node.Run(kNoArgs);
    EXPECT_EQ(r.exitCode, outbound ? 15 : 0) << r.console;
    EXPECT_TRUE(fixtures::FileExists(node.Host("FD/XW009814.NOT"))) << r.console;
  }
}

}  // namespace
