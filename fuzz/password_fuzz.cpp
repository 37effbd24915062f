// The password file of arbitrary bytes: the input up to its first NUL is the
// node's address text, the rest the file. The password found must be the one
// a plain reading gives: lines by the DOS rules, 40 characters each, the last
// line that starts with the address and has no digit after it, its blanks
// dropped; no match keeps the value.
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
    if (c != ' ') result += c;
  }
  return result;
}

std::string ExpectedPassword(std::string_view file, std::string_view address, std::string_view before) {
  std::vector<std::string> lines = fuzz::DosTextLines(file, kLineWidth);
  // Even an empty text is read as one line.
  if (lines.empty()) lines.emplace_back();
  std::string password(before);
  for (const std::string& line : lines) {
    if (!line.starts_with(address)) continue;
    if (line.size() > address.size() && IsDigit(line[address.size()])) continue;
    password = WithoutBlanks(std::string_view(line).substr(address.size()));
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
  ReadPassword(password, PathText(path), PathText(), address);
  if (password.String() != ExpectedPassword(file, address.View(), "before")) {
    fuzz::Fail("the password differs from the plain reading");
  }
  return 0;
}
