/*
 * Exercises the writing of a netmail message from its parts up to the whole: parsing the address,
 * choosing the number, laying out the bytes, creating the temporary file and renaming it to its
 * .MSG name. The early tests call the single functions; the NetmailWriter tests run everything
 * through EndOfWrite, which turns the end of a run into a status. Most of the directories are held
 * in a MemoryHost, put in the system's place by UsingHost for the rest of its scope. WriterNode
 * and MemoryWriterNode set FD for the process, so only one node may live at a time.
 */
#include "netmail/netmail.h"
#include "run/exit_status.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "netmail/numbers.h"
#include "run/failures.h"
#include "run/outcome.h"
#include "tests/support/fault_host.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/memory_host.h"
#include "tests/support/rows.h"

namespace {

// ---------------------------------------------------------------- addresses

struct AddressCase {
  const char* what;
  const char* text;
  NodeAddress expected;  // the zone starts at 9 in every case
};
void PrintTo(const AddressCase& row, std::ostream* os) { *os << row.what; }

// Parameterised by row, so that each text is reported as a test of its own.
class TakesTheTextApart : public testing::TestWithParam<AddressCase> {};

TEST_P(TakesTheTextApart, Row) {
  const AddressCase& c = GetParam();
  // Four distinct values are put in first: a 9 left in the zone shows that it was kept, while an
  // 8, 7 or 6 left over would show that net, node or point was not reset.
  NodeAddress address{9, 8, 7, 6};
  ParseNodeAddress(Text(c.text), address);
  EXPECT_EQ(address.zone, c.expected.zone) << c.text;
  EXPECT_EQ(address.net, c.expected.net) << c.text;
  EXPECT_EQ(address.node, c.expected.node) << c.text;
  EXPECT_EQ(address.point, c.expected.point) << c.text;
}

// A text without a colon leaves the zone as it was; absent net, node and point become 0. A part
// that is no number becomes 0 without spoiling the others, as in 2:246/abc.3, which keeps its
// point 3. A blank before the number is accepted, one after it is not, so "1 " gives node 0. With
// two colons, 246 still is the net but 7/1 is lost.
INSTANTIATE_TEST_SUITE_P(
    ParseNodeAddress, TakesTheTextApart,
    testing::ValuesIn(std::vector<AddressCase>{
        {"all four parts", "2:246/1.5", {2, 246, 1, 5}},
        {"no point", "2:246/1", {2, 246, 1, 0}},
        {"point 0", "2:246/1.0", {2, 246, 1, 0}},
        {"no zone", "246/1.5", {9, 246, 1, 5}},
        {"a net alone", "246", {9, 246, 0, 0}},
        {"empty", "", {9, 0, 0, 0}},
        {"a part after the point", "2:246/1.5.7", {2, 246, 1, 5}},
        {"a blank first", " 2:246/1", {2, 246, 1, 0}},
        {"a blank last", "2:246/1 ", {2, 246, 0, 0}},
        {"the largest numbers", "65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
        {"zeros", "0:0/0.0", {0, 0, 0, 0}},
        {"two colons", "2:246:7/1", {2, 246, 0, 0}},
        {"a zone that is no number", "x:246/1", {0, 246, 1, 0}},
        {"a node that is no number", "2:246/abc.3", {2, 246, 0, 3}},
    }),
    rows::NamedBy<&AddressCase::what>());

// ---------------------------------------------------------------- message numbers

struct NumberCase {
  const char* what;
  std::vector<std::string> files;
  std::vector<std::string> directories;
  // Wider than 16 bits, because the number after 65535 is 65536 and must not wrap to 0.
  std::uint32_t expected;
};

void PrintTo(const NumberCase& row, std::ostream* os) { *os << row.what; }

// The netmail directory's entries laid out in memory: only its listing counts.
class OneMoreThanTheHighestNumberedEntry : public testing::TestWithParam<NumberCase> {};

TEST_P(OneMoreThanTheHighestNumberedEntry, Row) {
  const NumberCase& c = GetParam();
  // The host's /C/NETMAIL is the directory that the function is asked for as C:\NETMAIL\.
  fixtures::MemoryHost host;
  host.MakeDirectory("/C/NETMAIL");
  for (const std::string& name : c.files) host.WriteFile("/C/NETMAIL/" + name, "");
  for (const std::string& name : c.directories) host.MakeDirectory("/C/NETMAIL/" + name);
  fixtures::UsingHost using_(host);
  // The search starts from 1, so the smallest answer is 2, even when 0.MSG or 1.MSG is the highest
  // entry.
  std::uint16_t highest = 1;
  EXPECT_EQ(NextMessageNumber(Text("C:\\NETMAIL\\"), highest), c.expected) << c.what;
}

// A name counts if it is all digits before .MSG, in either case of letters, with a value up to
// 65535; directories count as well as files. Names outside this are passed over, not wrapped:
// 131071 would be 65535 in 16 bits and -1 would be too, and either would use up the last number.
// Zeros in front do not matter, so 0000000000065535.MSG still gives 65536.
INSTANTIATE_TEST_SUITE_P(NextMessageNumber, OneMoreThanTheHighestNumberedEntry, testing::ValuesIn(std::vector<NumberCase>{
      {"no entry", {}, {}, 2},
      {"no .MSG entry", {"17.TXT", "5.MSG.BAK", "0000ABCD.$$$"}, {}, 2},
      {"only 1.MSG", {"1.MSG"}, {}, 2},
      {"5 and 17", {"5.MSG", "17.MSG"}, {}, 18},
      {"17 and 5", {"17.MSG", "05.MSG"}, {}, 18},
      {"a name that is no number", {"ABC.MSG"}, {}, 2},
      {"no number beside a number", {"ABC.MSG", "5.MSG"}, {}, 6},
      {"leading zeros", {"0017.MSG"}, {}, 18},
      {"hexadecimal is no number", {"$10.MSG"}, {}, 2},
      {"a subdirectory", {"3.MSG"}, {"300.MSG"}, 301},
      {"a hidden name", {".MSG", "2.MSG"}, {}, 3},
      {"small letters", {"17.MSG", "18.msg"}, {}, 19},
      {"a negative name is no number", {"-5.MSG"}, {}, 2},
      {"beyond four digits", {"10000.MSG"}, {}, 10001},
      {"the last number", {"65535.MSG"}, {}, 65536},
      {"many leading zeros", {"0000000000065535.MSG"}, {}, 65536},
      // Other programs' names that a parse wrapped to 16 bits would read as numbers.
      {"minus one", {"-1.MSG"}, {}, 2},
      {"FFFF in hexadecimal", {"$FFFF.MSG"}, {}, 2},
      {"a plus sign", {"+65535.MSG"}, {}, 2},
      {"a leading blank", {" 65535.MSG"}, {}, 2},
      {"a trailing blank", {"40 .MSG"}, {}, 2},
      {"131071, 65535 in 16 bits", {"131071.MSG"}, {}, 2},
      {"a number that does not fit 16 bits", {"70000.MSG"}, {}, 2},
      {"a number beyond 32 bits", {"99999999999.MSG"}, {}, 2},
      {"two dots", {"65535.1.MSG", "1.65535.MSG"}, {}, 2},
      {"zero", {"0.MSG"}, {}, 2},
      {"no number beside numbers", {"-1.MSG", "17.MSG", "70000.MSG"}, {}, 18},
}), rows::NamedBy<&NumberCase::what>());

// A directory that cannot be listed counts as one without messages and is no error at this point.
TEST(NextMessageNumber, AMissingDirectoryGivesTwo) {
  fixtures::MemoryHost host;
  fixtures::UsingHost using_(host);
  std::uint16_t highest = 1;
  EXPECT_EQ(NextMessageNumber(Text("C:\\NOMAIL\\"), highest), 2);
}

TEST(NextMessageNumber, NeverFallsBackWithinARun) {
  fixtures::MemoryHost host;
  host.WriteFile("/C/FULL/40.MSG", "");
  host.MakeDirectory("/C/EMPTY");
  fixtures::UsingHost using_(host);
  // The same variable goes through all the calls and carries the highest number seen from one
  // directory to the next.
  std::uint16_t highest = 1;
  EXPECT_EQ(NextMessageNumber(Text("C:\\FULL\\"), highest), 41);
  EXPECT_EQ(NextMessageNumber(Text("C:\\EMPTY\\"), highest), 41);
  // 7 lies below the 40 already seen, so it changes nothing.
  host.WriteFile("/C/EMPTY/7.MSG", "");
  EXPECT_EQ(NextMessageNumber(Text("C:\\EMPTY\\"), highest), 41);
  // The call records the highest entry found, not the number it hands out: 40 stays although 41
  // was returned three times.
  EXPECT_EQ(highest, 40);
}

// ---------------------------------------------------------------- message bytes

const NodeAddress kOrigin{2, 2490, 1000, 0};
// Same zone as the origin and no point on either side, so neither point line is due.
const NodeAddress kDestination{2, 246, 1, 0};

// The base request that tests alter in one place. The sender is 35 bytes with its NULs, the form
// in which SetupFromRecord gives the sysop's name.
NetmailRequest Request() {
  NetmailRequest request;
  request.fromName.Assign(std::string("Joe Sysop") + std::string(26, '\0'));
  request.toName = "Sysop";
  request.subject = "POLL";
  request.pidText = "ABC 1.0";
  request.destAddress = "2:246/1";
  request.attributes = 0x0101;
  return request;
}

// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count, at which std::string throws.
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), '\0');
}

// Low byte first. The casts to unsigned char matter where char is signed: a byte such as 0x83
// would otherwise be extended with ones and overwrite the high byte.
std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

TEST(MessageBytes, HeaderFieldsAtTheirOffsets) {
  std::string bytes = MessageBytes(Request(), kOrigin, kDestination, Text("20 Dec 26  10:00:00"));
  // Stops the test here if the message is short, since the reads below index into the header
  // without a check.
  ASSERT_GE(bytes.size(), kMessageHeaderSize);
  EXPECT_EQ(bytes.substr(0, 36), Padded("Joe Sysop", 36));
  EXPECT_EQ(bytes.substr(36, 36), Padded("Sysop", 36));
  EXPECT_EQ(bytes.substr(72, 72), Padded("POLL", 72));
  EXPECT_EQ(bytes.substr(144, 20), Padded("20 Dec 26  10:00:00", 20));
  // The four text fields take 36 + 36 + 72 + 20 bytes, which puts the first word at 164.
  EXPECT_EQ(WordAt(bytes, 164), 0);     // timesRead
  EXPECT_EQ(WordAt(bytes, 166), 1);     // destNode
  EXPECT_EQ(WordAt(bytes, 168), 1000);  // origNode
  EXPECT_EQ(WordAt(bytes, 170), 0);     // cost
  EXPECT_EQ(WordAt(bytes, 172), 2490);  // origNet
  EXPECT_EQ(WordAt(bytes, 174), 246);   // destNet
  EXPECT_EQ(bytes.substr(176, 8), std::string(8, '\0'));
  EXPECT_EQ(WordAt(bytes, 184), 0);     // replyTo
  EXPECT_EQ(bytes.substr(186, 2), std::string("\x01\x01", 2));
  EXPECT_EQ(WordAt(bytes, 188), 0);     // nextReply
  // The text starts right after the header. The INTL line names the destination first and the
  // origin second, and nothing follows the last line, not even a NUL.
  EXPECT_EQ(bytes.substr(kMessageHeaderSize), "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: ABC 1.0\r\n");
}

// What the layout writes it reads back, as the check shows a message.
TEST(MessageBytes, TheHeaderReadsBackWhatItWrote) {
  std::string bytes = MessageBytes(Request(), kOrigin, kDestination, Text("20 Dec 26  10:00:00"));
  // The text comes back without the NULs that fill its field, so the 26 that the request carried
  // are gone too.
  EXPECT_EQ(HeaderText(bytes, HeaderField::kFrom), "Joe Sysop");
  EXPECT_EQ(HeaderText(bytes, HeaderField::kTo), "Sysop");
  EXPECT_EQ(HeaderText(bytes, HeaderField::kSubject), "POLL");
  EXPECT_EQ(HeaderText(bytes, HeaderField::kDate), "20 Dec 26  10:00:00");
  EXPECT_EQ(HeaderWord(bytes, HeaderField::kDestNode), 1);
  EXPECT_EQ(HeaderWord(bytes, HeaderField::kOrigNode), 1000);
  EXPECT_EQ(HeaderWord(bytes, HeaderField::kOrigNet), 2490);
  EXPECT_EQ(HeaderWord(bytes, HeaderField::kDestNet), 246);
  EXPECT_EQ(HeaderWord(bytes, HeaderField::kAttributes), 0x0101);
}

// Each text may fill its field but for one byte: 35 of 36, 71 of 72 and 19 of 20. The 25 letters
// of the date are therefore cut to 19.
TEST(MessageBytes, FullTextFieldsKeepTheirClosingNul) {
  NetmailRequest request = Request();
  request.fromName.Assign(std::string(35, 'F'));
  request.toName.Assign(std::string(35, 'T'));
  request.subject.Assign(std::string(71, 'S'));
  std::string bytes = MessageBytes(request, kOrigin, kDestination, Text(std::string(25, 'D')));
  EXPECT_EQ(bytes.substr(0, 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(bytes.substr(36, 36), std::string(35, 'T') + '\0');
  EXPECT_EQ(bytes.substr(72, 72), std::string(71, 'S') + '\0');
  EXPECT_EQ(bytes.substr(144, 20), std::string(19, 'D') + '\0');
}

TEST(MessageBytes, AttributesLittleEndian) {
  // 0x0101 reads the same either way round, so the other rows are what prove the order: 0x0983
  // must be stored as 83 09.
  const std::pair<std::uint16_t, std::string> cases[] = {
      {0x0101, std::string("\x01\x01", 2)},
      {0x0983, std::string("\x83\x09", 2)},
      {0x0193, std::string("\x93\x01", 2)},
      {0x0111, std::string("\x11\x01", 2)},
  };
  for (const auto& [attributes, expected] : cases) {
    NetmailRequest request = Request();
    request.attributes = attributes;
    EXPECT_EQ(MessageBytes(request, kOrigin, kDestination, Text("x")).substr(186, 2), expected)
        << attributes;
  }
}

// Both addresses and both texts vary, since these four decide which lines appear.
struct KludgeCase {
  const char* what;
  NodeAddress origin;
  NodeAddress destination;
  std::string pidText;
  std::string flagsText;
  std::string lines;
};

void PrintTo(const KludgeCase& row, std::ostream* os) { *os << row.what; }

const std::string full71(71, 'x');

// INTL and PID are written in every row, PID even with an empty text. FMPT appears when the origin
// has a point, TOPT when the destination has one, and FLAGS when the flags text is not empty.
// Their order is INTL, FMPT, TOPT, PID, FLAGS.
class KludgeLinesByTheirConditions : public testing::TestWithParam<KludgeCase> {};

TEST_P(KludgeLinesByTheirConditions, Row) {
  const KludgeCase& c = GetParam();
  NetmailRequest request = Request();
  request.pidText.Assign(c.pidText);
  request.flagsText.Assign(c.flagsText);
  std::string bytes = MessageBytes(request, c.origin, c.destination, Text("x"));
  EXPECT_EQ(bytes.substr(kMessageHeaderSize), c.lines) << c.what;
  EXPECT_EQ(bytes.size(), kMessageHeaderSize + c.lines.size()) << c.what;
}

// A line is cut to 71 characters, its CR LF included. The byte 01 and "FLAGS " take 7, so 62
// letters leave room for both ends, 63 lose the LF, and of 71 only 64 letters remain. "PID: " with
// its 01 takes 6, which leaves 65. The literals are split after \x01 before FMPT and FLAGS because
// F is a hexadecimal digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(MessageBytes, KludgeLinesByTheirConditions, testing::ValuesIn(std::vector<KludgeCase>{
      {"node to node", {2, 2490, 1000, 0}, {2, 246, 1, 0}, "ABC 1.0", "",
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: ABC 1.0\r\n"},
      {"own point and flags", {2, 2490, 1000, 5}, {2, 2490, 1020, 0}, "ABC 1.0", "IMM",
       "\x01INTL 2:2490/1020 2:2490/1000\r\n\x01" "FMPT 5\r\n\x01PID: ABC 1.0\r\n\x01" "FLAGS IMM\r\n"},
      {"own point 7", {2, 2490, 1000, 7}, {2, 246, 1, 0}, "P", "",
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01" "FMPT 7\r\n\x01PID: P\r\n"},
      {"destination without zone, with point", {2, 2490, 1000, 0}, {0, 246, 1, 5}, "P", "",
       "\x01INTL 0:246/1 2:2490/1000\r\n\x01TOPT 5\r\n\x01PID: P\r\n"},
      {"both points", {2, 2490, 1000, 7}, {2, 246, 1, 5}, "P", "",
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01" "FMPT 7\r\n\x01TOPT 5\r\n\x01PID: P\r\n"},
      {"empty PID text", {2, 2490, 1000, 0}, {2, 246, 1, 0}, "", "",
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: \r\n"},
      {"largest numbers", {65535, 65535, 65535, 65535}, {65535, 65535, 65535, 65535}, "P", "",
       "\x01INTL 65535:65535/65535 65535:65535/65535\r\n\x01" "FMPT 65535\r\n\x01TOPT 65535\r\n"
       "\x01PID: P\r\n"},
      {"longest flags that fit", {2, 2490, 1000, 0}, {2, 246, 1, 0}, "P", std::string(62, 'f'),
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: P\r\n\x01" "FLAGS " + std::string(62, 'f') + "\r\n"},
      {"flags one too long lose the LF", {2, 2490, 1000, 0}, {2, 246, 1, 0}, "P", std::string(63, 'f'),
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: P\r\n\x01" "FLAGS " + std::string(63, 'f') + "\r"},
      {"full flags lose CR LF and their end", {2, 2490, 1000, 0}, {2, 246, 1, 0}, "P", full71,
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: P\r\n\x01" "FLAGS " + std::string(64, 'x')},
      {"full PID text", {2, 2490, 1000, 0}, {2, 246, 1, 0}, full71, "",
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: " + std::string(65, 'x')},
      {"the program's own PID", {2, 2490, 1000, 0}, {2, 246, 1, 0}, "XFERWATCH 2.8 \xE1", "IMM",
       "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: XFERWATCH 2.8 \xE1\r\n\x01" "FLAGS IMM\r\n"},
  }), rows::NamedBy<&KludgeCase::what>());

// ---------------------------------------------------------------- the temporary file

// Eight digits and no letter: the name has no case to choose.
TEST(TemporaryFileName, DecimalNameBesideTheMessages) {
  // The second number is an offset added to the first: 6699 + 1 gives 00006700.
  EXPECT_EQ(TemporaryFileName(Text("C:\\FD\\NETMAIL\\"), 6699, 0), "C:\\FD\\NETMAIL\\00006699.$$$");
  EXPECT_EQ(TemporaryFileName(Text("C:\\FD\\NETMAIL\\"), 6699, 1), "C:\\FD\\NETMAIL\\00006700.$$$");
  // The last eight digits, and no wrap of 32 bits on the way.
  EXPECT_EQ(TemporaryFileName(Text(""), 123456789, 0), "23456789.$$$");
  // The sum is 100000000, nine digits, of which the leading 1 falls away.
  EXPECT_EQ(TemporaryFileName(Text(""), 99999999, 1), "00000000.$$$");
  // 4294967295 ends in 94967295. One more is 4294967296, where a 32-bit sum would have come to 0.
  EXPECT_EQ(TemporaryFileName(Text(""), 0xFFFFFFFF, 0), "94967295.$$$");
  EXPECT_EQ(TemporaryFileName(Text(""), 0xFFFFFFFF, 1), "94967296.$$$");
}

// Uses real directories, because the symbolic link has to be one of the file system's own.
TEST(CreateTemporaryMessageFile, PassesOverTakenNamesAndLinks) {
  harness::TempDir dir;
  harness::TempDir outside;
  Text directory(dir.path + "/");
  std::string taken = TemporaryFileName(directory, 0x4000, 0).String();
  std::string link = TemporaryFileName(directory, 0x4000, 1).String();
  // The target is never created, so the link dangles. A check that follows links would take the
  // name for free, and creating through it would make a file in the other directory.
  std::string target = outside.path + "/target";
  fixtures::WriteFile(taken, "another run's message");
  std::filesystem::create_symlink(target, link);

  platform::File file;
  Text path;
  ASSERT_EQ(CreateTemporaryMessageFile(directory, 0x4000, {}, file, path).error(), 0);
  // Offsets 0 and 1 are taken by the file and the link, so the first free name is at offset 2.
  EXPECT_EQ(path, TemporaryFileName(directory, 0x4000, 2));
  EXPECT_EQ(platform::WriteBytes(file, "mine").error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);

  // The other run's file keeps its content, nothing has appeared behind the link, and the bytes
  // went into the file whose path was returned.
  EXPECT_EQ(fixtures::ReadFile(taken), "another run's message");
  EXPECT_FALSE(fixtures::FileExists(target));
  EXPECT_EQ(fixtures::ReadFile(path.String()), "mine");
}

// The error must come back as it is. Treated like a taken name, it would send the search on to
// further names in a directory where none can be created.
TEST(CreateTemporaryMessageFile, MissingDirectoryIsNoTakenName) {
  harness::TempDir dir;
  platform::File file;
  Text path;
  EXPECT_EQ(CreateTemporaryMessageFile(Text(dir.path + "/NOMAIL/"), 1, {}, file, path).error(), platform::kPathNotFound);
}

// ---------------------------------------------------------------- writing a message

// A node whose SETUP.FD names a netmail directory on the host.
struct WriterNode {
  // Declared before netmail, whose initialiser reads dir.path; members are initialised in the
  // order of their declaration.
  harness::TempDir dir;
  std::string netmail = dir.path + "/NETMAIL";

  WriterNode() {
    fixtures::MakeDirectories(netmail);
    fixtures::SetupFields setup;
    setup.mailerLogPath = dir.path + "/FD.LOG";
    setup.systemDir = dir.path + "/";
    setup.netmailDir = netmail + "/";
    // The same address as kOrigin, which is the one expected in the INTL lines.
    setup.ownAddress = {2, 2490, 1000, 0};
    setup.sysopName = "Joe Sysop";
    fixtures::WriteFile(dir.path + "/SETUP.FD", fixtures::SetupBytes(setup));
    // This FD has no drive, so the paths in the record are used as they stand.
    setenv("FD", dir.path.c_str(), 1);
  }
  ~WriterNode() { unsetenv("FD"); }

  // A set, because directory_iterator promises no order; it also compares directly with the
  // expected names.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(netmail)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// The same node held in memory: C:\FD\SETUP.FD names C:\FD\NETMAIL\. A
// test puts the host, or a wrapper of it, in the system's place.
struct MemoryWriterNode {
  fixtures::MemoryHost host;
  std::string netmail = "/C/FD/NETMAIL";

  MemoryWriterNode() {
    host.MakeDirectory(netmail);
    fixtures::SetupFields setup;
    setup.mailerLogPath = "C:\\FD\\FD.LOG";
    setup.systemDir = "C:\\FD\\";
    setup.netmailDir = "C:\\FD\\NETMAIL\\";
    setup.ownAddress = {2, 2490, 1000, 0};
    setup.sysopName = "Joe Sysop";
    host.WriteFile("/C/FD/SETUP.FD", fixtures::SetupBytes(setup));
    // FD points at the directory in the host's memory where SETUP.FD was just written. The host
    // itself takes effect only once a test makes a UsingHost.
    setenv("FD", "C:\\FD", 1);
  }
  ~MemoryWriterNode() { unsetenv("FD"); }

  std::set<std::string> Entries() const {
    std::vector<std::string> names = host.Names(netmail);
    return {names.begin(), names.end()};
  }
  // A file that does not exist reads as "(none)", which keeps it apart from an empty one in a
  // failed comparison.
  std::string Read(const std::string& name) const { return host.Read(netmail + "/" + name).value_or("(none)"); }
};

// The status the write ends the run with; 0 when it returns.
int EndOfWrite(NetmailWriter& writer, const NetmailRequest& request) {
  try {
    NetmailResult written;
    // Failures come by two ways: an I/O error is the call's return value and goes through CheckIo,
    // while any other failure is held in written and goes through EndWith. Both are caught below
    // as a RunEnd.
    CheckIo(writer.WriteNetmail(request, written));
    if (!written.ok()) EndWith(NetmailFailureOf(written));
  } catch (const RunEnd& end) {
    return ExitCode(end.status);
  }
  return 0;
}

TEST(NetmailWriter, ADestinationWithoutZoneKeepsThePreviousOne) {
  MemoryWriterNode node;
  fixtures::UsingHost using_(node.host);
  // One writer must serve both requests, since the zone of the first is what the second falls back
  // on.
  NetmailWriter writer;
  NetmailRequest first = Request();
  // This name must not get into the message; the sender is the sysop's name from SETUP.FD, as the
  // check of the first 36 bytes shows.
  first.fromName = "Not the sysop";
  EXPECT_EQ(EndOfWrite(writer, first), 0);
  NetmailRequest second = Request();
  // No zone in front, so the INTL line must show the 2 of the previous destination; the point 3
  // calls for a TOPT line.
  second.destAddress = "246/7.3";
  EXPECT_EQ(EndOfWrite(writer, second), 0);

  // An empty directory starts at 2, and no temporary file stays beside the two messages.
  EXPECT_EQ(node.Entries(), (std::set<std::string>{"2.MSG", "3.MSG"}));
  std::string one = node.Read("2.MSG");
  std::string two = node.Read("3.MSG");
  EXPECT_EQ(one.substr(0, 36), Padded("Joe Sysop", 36));
  EXPECT_EQ(one.substr(kMessageHeaderSize), "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: ABC 1.0\r\n");
  EXPECT_EQ(two.substr(kMessageHeaderSize),
            "\x01INTL 2:246/7 2:2490/1000\r\n\x01TOPT 3\r\n\x01PID: ABC 1.0\r\n");
}

// The limit makes the write of the message come up short, as a full disk
// does; the signal it raises would otherwise end the process first. Only the
// soft limit moves, so that it can be given back.
int WriteWithFileSizeLimit(rlim_t bytes) {
  // With the signal ignored, a write past the limit returns an error to the program instead of
  // ending the process.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit previous {};
  getrlimit(RLIMIT_FSIZE, &previous);
  struct rlimit limit {bytes, previous.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  NetmailWriter writer;
  int status = EndOfWrite(writer, Request());
  // The limit holds for the whole process, so it is lifted before the test goes on to write files
  // of its own.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  return status;
}

TEST(NetmailWriter, AFailingWriteLeavesNothingBehind) {
  WriterNode node;
  // Written before the limit is set, so it is complete and must still be there at the end.
  fixtures::WriteFile(node.netmail + "/5.MSG", "an older message");
  // 64 bytes end inside the second text field, well before the header is complete, so the message
  // cannot be written whole.
  EXPECT_EQ(WriteWithFileSizeLimit(64), platform::kDiskWriteFailure);
  EXPECT_EQ(node.Entries(), (std::set<std::string>{"5.MSG"}));
}

// One call of the host fails while the message is made: the run ends with
// that call's number and leaves no temporary file behind.
struct FailedCallRow {
  const char* name;
  // Says which host call fails and with what error; status is the number expected as the end of
  // the run.
  fixtures::FaultHost::Rule rule;
  int status;
};
void PrintTo(const FailedCallRow& row, std::ostream* os) { *os << row.name; }

class AFailedFlushOrCloseLeavesNothingBehind : public testing::TestWithParam<FailedCallRow> {};

TEST_P(AFailedFlushOrCloseLeavesNothingBehind, Row) {
  const FailedCallRow& row = GetParam();
  MemoryWriterNode node;
  node.host.WriteFile(node.netmail + "/5.MSG", "an older message");
  // Wraps the node's host: calls that match no rule go on to the memory host, where the directory
  // is checked afterwards.
  fixtures::FaultHost host(node.host);
  host.Add(row.rule);
  fixtures::UsingHost using_(host);
  NetmailWriter writer;
  EXPECT_EQ(EndOfWrite(writer, Request()), row.status);
  EXPECT_EQ(node.Entries(), (std::set<std::string>{"5.MSG"}));
}

// Each row expects the number of the failure it injects, 29 or 5, as the status. The close rule
// also names .$$$, the ending of the temporary file, so that it is this file's close that fails
// and not another's.
INSTANTIATE_TEST_SUITE_P(
    NetmailWriter, AFailedFlushOrCloseLeavesNothingBehind,
    testing::Values(
        FailedCallRow{"flush", fixtures::FaultHost::Failing("FlushToDisk", platform::HostFailure(29, "Input/output error")),
                      29},
        FailedCallRow{"close",
                      fixtures::FaultHost::Failing("CloseFile", platform::HostFailure(5, "Permission denied"), ".$$$"),
                      5}),
    rows::NamedBy<&FailedCallRow::name>());

// Another program takes the number at the very moment of the rename (80):
// the message goes on to the next number above it, and nothing is replaced.
TEST(NetmailWriter, ANumberTakenAtTheRenameMovesTheMessageOn) {
  MemoryWriterNode node;
  // With 5 as the highest entry, the message first tries for 6.
  node.host.WriteFile(node.netmail + "/5.MSG", "an older message");
  fixtures::FaultHost host(node.host);
  int taken = 0;
  // Each name gets a rule of its own, so the message is refused at 6 and again at 7.
  for (const char* name : {"/6.MSG", "/7.MSG"}) {
    fixtures::FaultHost::Rule rule =
        fixtures::FaultHost::Failing("RenameNoReplace", platform::HostFailure(80, "File exists"), name);
    // Runs while the rename is failing and puts the other program's file there, so the directory
    // agrees with the error. The name is captured by value, as the loop variable is gone by the
    // time this runs; node and taken outlive the host's use of it.
    rule.meanwhile = [&node, &taken, name] {
      ++taken;
      node.host.WriteFile(node.netmail + name, "another program's");
    };
    host.Add(rule);
  }
  {
    // The inner block ends the use of the fault host before the results are checked.
    fixtures::UsingHost using_(host);
    NetmailWriter writer;
    EXPECT_EQ(EndOfWrite(writer, Request()), 0);
  }
  EXPECT_EQ(taken, 2);
  // Two refused renames and the one to 8.MSG that succeeds.
  EXPECT_EQ(host.Calls("RenameNoReplace"), 3);
  EXPECT_EQ(node.Entries(), (std::set<std::string>{"5.MSG", "6.MSG", "7.MSG", "8.MSG"}));
  // The file that came in between keeps its own content, which a rename that replaces would have
  // destroyed.
  EXPECT_EQ(node.Read("7.MSG"), "another program's");
  EXPECT_EQ(node.Read("8.MSG").substr(0, 36), Padded("Joe Sysop", 36));
}

TEST(NetmailWriter, NoNumberLeftLeavesNothingBehind) {
  MemoryWriterNode node;
  // The highest number is in use, so the next would be 65536, which is beyond 16 bits.
  node.host.WriteFile(node.netmail + "/65535.MSG", "");
  node.host.WriteFile(node.netmail + "/1000.msg", "someone else's");
  fixtures::UsingHost using_(node.host);
  NetmailWriter writer;
  // Ends with status 4 rather than wrapping round to a low number; the listing below shows that
  // the temporary file is gone as well.
  EXPECT_EQ(EndOfWrite(writer, Request()), 4);
  EXPECT_EQ(node.Entries(), (std::set<std::string>{"1000.msg", "65535.MSG"}));
  EXPECT_EQ(node.Read("1000.msg"), "someone else's");
  // The message gives the number that could not be used, 65536 in full and not wrapped to 0.
  EXPECT_EQ(node.host.ConsoleText(), "Error writing Netmail 65536 aborting!\n");
}

}  // namespace
