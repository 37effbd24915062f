// Writes the first inputs of every fuzz target, made by our own fixture
// writers: a few ordinary files and command lines of each kind.
// Usage: make_fuzz_seeds <directory>; each target gets <directory>/<target>/.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

using Seeds = std::vector<std::string>;

// Numbering the lines from 1 makes each one distinct, so a line dropped or read twice shows up as
// a difference.
std::string LogLines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += fixtures::MailerLogLine("line " + std::to_string(i));
  return bytes;
}

// The transfer line stands between a call line and an end line, so each seed built here holds one
// whole finished call for the search for the last transfer.
std::string Call(const std::string& transfer) {
  return fixtures::MailerLogLine("Calling 2:246/1") + fixtures::MailerLogLine(transfer) +
         fixtures::MailerLogLine("Mail transfer completed");
}

Seeds LogSeeds() {
  // The fourth seed adds 120 numbered lines to a call and an open tail, more than the 100 that the
  // log target keeps. The last one mixes CR, LF and both, a line of 100 letters against a width of
  // 78, and text after 0x1A. The literal is closed after \x1A because the "a" of "after" is a hex
  // digit and would join the escape.
  return {
      Call("Rcvd NODELIST.Z51 incomplete"),
      Call("Sent 00F60001.SU9 incomplete"),
      Call("Sent /FD/OUT/00F60001.PKT"),
      LogLines(120) + Call("Rcvd FILE.ZIP incomplete") + "tail without an end",
      "a\rb\r\n\nc\n\r" + std::string(100, 'L') + "\r\n\x1A" + "after the end\r\n",
  };
}

Seeds SwitchSeeds() {
  using namespace std::string_literals;
  // NUL separates the argument words. The s suffix keeps the NULs in the text; a plain literal
  // would end at the first one.
  return {
      "/A"s,
      "/A\0CRASH\0IMM\0KILL"s,
      "/l:d:\\logs\\watch.log\0/S:C:\\FD\\LAST.FD\0/N:C:\\SEM\0/P:C:\\FD\\PWD"s,
      "help"s,
      "/AUTO\0CRASHED\0/?"s,
      "/L:\0/A"s,
      "/L:A\0/L:B"s,
  };
}

fixtures::SetupFields NodeSetup() { return fixtures::ExampleSetup(); }

Seeds SetupSeeds() {
  fixtures::SetupFields full = NodeSetup();
  full.mailerLogPath = std::string(71, 'L');
  // The length of 10 is given because a plain literal would stop at its first NUL and leave the
  // field empty. The NUL before X is an inner one, which a directory must keep while the outer
  // ones go.
  full.systemDir = std::string("\0\0C:\\FD\\\0X", 10);
  full.sysopName = std::string(37, 'S');
  return {fixtures::SetupBytes(NodeSetup()), fixtures::SetupBytes(full)};
}

Seeds LastCallSeeds() {
  fixtures::LastCallFields outbound;
  outbound.inbound = {"Inbound Node", -1, {2, 246, 2, 0}, 1000};
  outbound.outbound = {"Remote Node", -1, {2, 246, 1, 0}, 2000};
  fixtures::LastCallFields inbound = outbound;
  // A stamp of 3000 against 2000 turns the same record into an inbound call; the first seed, 2000
  // against 1000, is outbound.
  inbound.inbound.stamp = 3000;
  fixtures::LastCallFields odd = outbound;
  // The stamp -1 is compared as a signed number with the inbound 1000, so this record counts as
  // inbound.
  odd.outbound = {std::string(71, 'N'), 255, {65535, 65535, 65535, 65535}, -1};
  return {fixtures::LastCallBytes(outbound), fixtures::LastCallBytes(inbound), fixtures::LastCallBytes(odd)};
}

Seeds PasswordSeeds() {
  using namespace std::string_literals;
  // The address and the file are separate literals, since \0 followed by the digit 2 would read as
  // one octal escape. In the second seed 12:246/1.0 must not match, "two words" gives "twowords",
  // and LATE stands after the end of the text. The third has an empty file, which keeps the old
  // password.
  return {
      "2:246/1.0\0"s + "2:246/1.0 SECRET\r\n2:246/10.0 OTHER\r\n",
      "2:246/1.0\0"s + "12:246/1.0 TWELVE\r2:246/1.0  two words \r\n\x1A" + "2:246/1.0 LATE\r\n",
      "2:246/1.0\0"s,
  };
}

Seeds AddressSeeds() { return {"2:246/1.0", "246/1", "65535:65535/65535.65535", "x:246/abc.3", " 2:246/1 "}; }

Seeds ToolkitSeeds() {
  using namespace std::string_literals;
  // The first byte, modulo 6, picks the operation and the next ones are its arguments. In the
  // "banana" seed, 3 picks the occurrence check, 2 the second match and 1 the length of "a", so
  // the answer is position 4. Literals are split after an escape where the next character could be
  // taken as a hex digit.
  return {
      "\x00\x00"
      "\x01"s +
          "\0\0C:\\FD\\\0\0"s,  // TrimChar
      "\x00"
      " \x00"s +
          "  a  b  ",  // RemoveChar, runs
      "\x01"
      "  -$7FFF"s,  // TextToInt
      "\x01"
      "2147483647"s,
      "\x02\xFF\xFF"s,  // WordToText
      "\x03\x02\x01"
      "a"s +
          "banana",                // occurrences
      "\x04\x02:"s + "2:246/1.0",  // NthField
      "\x05"
      "help /a"s,  // UpperCaseText
  };
}

Seeds HistorySeeds() {
  std::string block = "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n"
                      "! 23:59:59  File NODELIST.Z51 from 2:246/1.0 incomplete received\r\n"
                      "R 00:00:01  New Request from 2:246/1.0 initiated\r\n";
  return {block,
          "\r\n----------  Tue 126 Dec 22, XFERWATCH 2.8 \xE1\r\n! 10.00.00  Mailpacket from 1:2/3.4 incomplete received\r\n"
          "P 10.00.00  New poll to 1:2/3.4 initiated\r\n> 10.00.01  No problem, received/sent Files OK!\r\n",
          block + "foreign\n\x1A\r\n! 10:00:00  File to 2:246/1.0 incomplete sent\rT 10:0"};
}

// Nothing is deleted first, so seeds with higher numbers from an earlier run stay in the
// directory.
void WriteSeeds(const std::filesystem::path& directory, const Seeds& seeds) {
  std::filesystem::create_directories(directory);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    fixtures::WriteFile((directory / ("seed-" + std::to_string(i + 1))).string(), seeds[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <directory>\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  WriteSeeds(root / "log_scan", LogSeeds());
  WriteSeeds(root / "switches", SwitchSeeds());
  WriteSeeds(root / "setup", SetupSeeds());
  WriteSeeds(root / "last_call", LastCallSeeds());
  WriteSeeds(root / "password", PasswordSeeds());
  WriteSeeds(root / "address", AddressSeeds());
  WriteSeeds(root / "toolkit", ToolkitSeeds());
  WriteSeeds(root / "history", HistorySeeds());
  return 0;
}
