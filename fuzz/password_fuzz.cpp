// The password file of arbitrary bytes: the input up to its first NUL is the
// node's address text, the rest the file. The password found must be the one
// a plain reading gives: lines ended by CR, CR LF or LF, 40 characters each,
// the last line that starts with the address (or, for point 0, the address
// without ".0") and has no digit (nor a point) after it, its blanks and TABs dropped;
// no match keeps the value. A UTF-8 byte order mark that starts the file is
// no part of the first line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sidefiles/password.h"

namespace {

constexpr std::size_t kLineWidth = 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string WithoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != ' ' && c != '\t') result += c;
  }
  return result;
}

// CR, CR LF and LF alone end a line; 0x1A ends the text.
std::vector<std::string> PasswordLines(std::string_view file) {
  if (file.starts_with("\xEF\xBB\xBF")) file.remove_prefix(3);
  std::vector<std::string> lines;
  std::string line;
  bool inLine = false;
  for (std::size_t i = 0; i < file.size() && file[i] != '\x1A'; ++i) {
    char c = file[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      inLine = false;
      if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
      continue;
    }
    inLine = true;
    if (line.size() < kLineWidth) line += c;
  }
  if (inLine) lines.push_back(line);
  return lines;
}

bool Names(std::string_view line, std::string_view address, bool pointMayFollow) {
  if (!line.starts_with(address)) return false;
  if (line.size() == address.size()) return true;
  char next = line[address.size()];
  return !IsDigit(next) && (pointMayFollow || next != '.');
}

std::string ExpectedPassword(std::string_view file, std::string_view address, std::string_view before) {
  std::vector<std::string> lines = PasswordLines(file);
  // Even an empty text is read as one line.
  if (lines.empty()) lines.emplace_back();
  std::string password(before);
  // Point 0 may be written without its point.
  std::string_view node = address.ends_with(".0") ? address.substr(0, address.size() - 2) : "";
  for (const std::string& line : lines) {
    std::size_t length = 0;
    if (Names(line, address, true)) {
      length = address.size();
    } else if (!node.empty() && Names(line, node, false)) {
      length = node.size();
    } else {
      continue;
    }
    password = WithoutBlanks(std::string_view(line).substr(length));
  }
  return Text(password).String();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::Bytes(data, size);
  std::size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return 0;
  PathText address(bytes.substr(0, nul));
  std::string_view file = bytes.substr(nul + 1);
  std::string path = fuzz::WriteScratchFile("XFERWAT.PWD", file);

  Text password("before");
  if (!ReadPassword(password, PathText(path), PathText(), address).ok()) fuzz::Fail("the password file could not be read");
  if (password.String() != ExpectedPassword(file, address.View(), "before")) {
    fuzz::Fail("the password differs from the plain reading");
  }
  return 0;
}
