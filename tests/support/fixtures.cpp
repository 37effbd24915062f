/*
 * Makes the input files of a test and reads back what a run left. The record builders fill a
 * zeroed buffer at fixed offsets through the Put helpers, which never grow it, and cut it to the
 * wanted size last. Text is split by one shared routine under two line-end rules. File helpers
 * throw when a file cannot be opened, while the locale makers run localedef and answer false when
 * no locale came out.
 */
#include "tests/support/fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fixtures {
namespace {

// Text longer than width is cut, and text that fills it gets no closing NUL. Shorter text leaves
// the rest of the field as it was, zero in a new buffer.
void PutText(std::string& bytes, std::size_t offset, std::size_t width, const std::string& text) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) bytes[offset + i] = text[i];
}

void PutWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutLong(std::string& bytes, std::size_t offset, std::int32_t value) {
  // Unsigned, so that a negative value shifts in plain bits: -1 becomes four FF bytes, 2000
  // becomes D0 07 00 00.
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

void PutAddress(std::string& bytes, std::size_t offset, const Address& a) {
  PutWord(bytes, offset, a.zone);
  PutWord(bytes, offset + 2, a.net);
  PutWord(bytes, offset + 4, a.node);
  PutWord(bytes, offset + 6, a.point);
}

void PutCallPart(std::string& bytes, std::size_t offset, const CallPart& part) {
  // A nameLength of zero or more is written even if it disagrees with the name, so a test can
  // store a wrong length; a negative one means the real length. The part takes 1 + 71 + 8 + 4 = 84
  // bytes, which is why the outbound part starts at 84.
  int length = part.nameLength >= 0 ? part.nameLength : static_cast<int>(part.name.size());
  bytes[offset] = static_cast<char>(length);
  PutText(bytes, offset + 1, 71, part.name);
  PutAddress(bytes, offset + 72, part.address);
  PutLong(bytes, offset + 80, part.stamp);
}

}  // namespace

std::string SetupBytes(const SetupFields& f) {
  // At least the full record is allocated, so every Put stays inside the buffer even when f.size
  // asks for a short file. The resize at the end then cuts the record, or keeps the zero tail of a
  // longer one.
  std::string bytes(std::max<std::size_t>(f.size, 14699), '\0');
  PutText(bytes, 0, 5, f.signature);
  PutWord(bytes, 5, f.version);
  PutText(bytes, 11, 71, f.mailerLogPath);
  PutText(bytes, 9406, 71, f.systemDir);
  PutText(bytes, 9477, 71, f.netmailDir);
  PutAddress(bytes, 9976, f.ownAddress);
  PutText(bytes, 10069, 37, f.sysopName);
  bytes.resize(f.size);
  return bytes;
}

std::string LastCallBytes(const LastCallFields& f) {
  std::string bytes(std::max<std::size_t>(f.size, 224), '\0');
  PutCallPart(bytes, 0, f.inbound);
  PutCallPart(bytes, 84, f.outbound);
  bytes.resize(f.size);
  return bytes;
}

SetupFields ExampleSetup() {
  SetupFields setup;
  setup.mailerLogPath = "C:\\FD\\FD.LOG";
  setup.systemDir = "C:\\FD\\";
  setup.netmailDir = "C:\\FD\\NETMAIL\\";
  setup.ownAddress = {2, 2490, 1000, 0};
  setup.sysopName = "Joe Sysop";
  return setup;
}

LastCallFields ExampleLastCall() {
  LastCallFields lastCall;
  lastCall.inbound = {"Caller Node", -1, {2, 240, 5, 0}, 1000};
  // The larger stamp makes the outbound call the later of the two.
  lastCall.outbound = {"Remote Node", -1, {2, 246, 1, 0}, 2000};
  return lastCall;
}

namespace {

// With lineFeedEnds false a lone LF is an ordinary character: "a\r\nb\nc" gives "a" and "b\nc",
// otherwise "a", "b" and "c".
std::vector<std::string> TextLines(std::string_view bytes, std::size_t width, bool lineFeedEnds) {
  std::vector<std::string> lines;
  std::string line;
  bool inLine = false;
  bool afterCr = false;
  for (char c : bytes) {
    // The DOS end-of-file character stops the reading, but a line begun before it is still added
    // below.
    if (c == '\x1A') break;
    // Only an LF directly after a CR belongs to that line end, so "\r\r\n" is two empty lines, not
    // three.
    bool skip = afterCr && c == '\n';
    afterCr = false;
    if (skip) continue;
    if (c == '\r' || (lineFeedEnds && c == '\n')) {
      lines.push_back(line);
      line.clear();
      inLine = false;
      afterCr = c == '\r';
      continue;
    }
    inLine = true;
    // Characters past width are dropped up to the line end, not carried into a new line.
    if (line.size() < width) line += c;
  }
  if (inLine) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> DosTextLines(std::string_view bytes, std::size_t width) {
  return TextLines(bytes, width, false);
}

std::vector<std::string> MailerLogLines(std::string_view bytes, std::size_t width) {
  return TextLines(bytes, width, true);
}

std::string MailerLogLine(const std::string& text) {
  return "+ 20 Dec 10:00:00 FD  " + text + "\r\n";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at, so a dangling one counts as existing; a status that cannot be
  // read counts as absent.
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

void MakeDirectories(const std::string& path) { std::filesystem::create_directories(path); }

bool MakeTimeLocale(const std::string& directory, const std::string& dateFormat, const std::string& timeFormat) {
  std::string source = directory + "/source";
  // The temporary stream closes at the end of this statement, so the source is complete before
  // localedef reads it. The formats go between quotes unescaped.
  std::ofstream(source) << "LC_TIME\n"
                        << "abday \"Sun\";\"Mon\";\"Tue\";\"Wed\";\"Thu\";\"Fri\";\"Sat\"\n"
                        << "day \"Sun\";\"Mon\";\"Tue\";\"Wed\";\"Thu\";\"Fri\";\"Sat\"\n"
                        << "abmon \"Jan\";\"Feb\";\"Mar\";\"Apr\";\"May\";\"Jun\";\"Jul\";\"Aug\";"
                           "\"Sep\";\"Oct\";\"Nov\";\"Dec\"\n"
                        << "mon \"Jan\";\"Feb\";\"Mar\";\"Apr\";\"May\";\"Jun\";\"Jul\";\"Aug\";"
                           "\"Sep\";\"Oct\";\"Nov\";\"Dec\"\n"
                        << "am_pm \"AM\";\"PM\"\n"
                        << "d_t_fmt \"%a %b %e %H:%M:%S %Y\"\n"
                        << "d_fmt \"" << dateFormat << "\"\n"
                        << "t_fmt \"" << timeFormat << "\"\n"
                        << "t_fmt_ampm \"\"\n"
                        << "END LC_TIME\n";
  // -c: the other categories are missing on purpose.
  std::string command = "localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + directory + "/xx_XX' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return false;
  // localedef's exit status is not consulted; the compiled file decides.
  return std::filesystem::exists(directory + "/xx_XX/LC_TIME");
}

bool MakeCharsetLocale(const std::string& directory, const std::string& name, const std::string& charmap) {
  // Named after the locale, so several can be made in one directory.
  std::string source = directory + "/" + name + ".source";
  std::ofstream(source) << "LC_CTYPE\nEND LC_CTYPE\n";
  // -c: the other categories are missing on purpose.
  std::string command =
      "localedef -c -i '" + source + "' -f '" + charmap + "' '" + directory + "/" + name + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return false;
  return std::filesystem::exists(directory + "/" + name + "/LC_CTYPE");
}

}  // namespace fixtures
