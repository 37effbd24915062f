// The optional password file for file requests.
#include "sidefiles/password.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dos/text.h"
#include "platform/platform.h"
#include "toolkit/strings.h"

namespace {

// DOS's own text buffer; the file holds a few short lines.
constexpr std::size_t kReadBuffer = 128;
// The file's lines as DOS reads them, and also as a Linux editor writes them:
// CR, CR LF and LF alone each end a line; only 40 characters of one count.
constexpr dos::LineRules kPasswordLines{.capacity = 40, .lineFeedEnds = true};
// The first line may carry an editor's UTF-8 byte order mark before its 40.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr dos::LineRules kFirstPasswordLine{.capacity = 40 + kByteOrderMark.size(), .lineFeedEnds = true};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The open password file, and the status of its last read: the text rules
// hand on only the number, the failure line wants the rest.
struct PasswordFile {
  platform::File file;
  platform::Status lastRead;
};

int ReadFromFile(void* context, char* buffer, std::size_t size, std::size_t& got) {
  auto& source = *static_cast<PasswordFile*>(context);
  source.lastRead = platform::ReadBlock(source.file, buffer, size, got);
  return source.lastRead.error();
}

// Every failure the text rules return is the last read's.
platform::Status ReadFailure(int error, const PasswordFile& source) {
  return error != 0 ? source.lastRead : platform::Status::Ok();
}

// The address must stand at the start and end there: 2:241/10.0 is not the
// tail of 12:241/10.0, and 2:241/10.1 is not the start of 2:241/10.10.
bool StartsWithAddress(std::string_view line, std::string_view address, bool pointMayFollow) {
  if (!line.starts_with(address)) return false;
  if (line.size() == address.size()) return true;
  char next = line[address.size()];
  return !IsDigit(next) && (pointMayFollow || next != '.');
}

constexpr std::size_t kNoMatch = std::string_view::npos;

// How many characters of the line name the node; kNoMatch for another node's.
// Point 0 may also be written without its point: 2:246/1 is 2:246/1.0, but
// neither 2:246/10.0 nor 2:246/1.5.
std::size_t AddressLength(std::string_view line, std::string_view addressText) {
  if (StartsWithAddress(line, addressText, true)) return addressText.size();
  if (!addressText.ends_with(".0")) return kNoMatch;
  std::string_view node = addressText.substr(0, addressText.size() - 2);
  if (!node.empty() && StartsWithAddress(line, node, false)) return node.size();
  return kNoMatch;
}

// Hands every line of the open file to take, in order, numbered from 1; the
// body runs once also for an empty file, which gives one empty line. Returns
// the first failure of a read, 0 when there is none.
template <typename Take>
int EachLine(PasswordFile& file, Take take) {
  dos::TextLines lines = dos::StartText(kReadBuffer);
  dos::ByteSource source{ReadFromFile, &file};
  int error = 0;
  int number = 0;
  do {
    std::string line;
    ++number;
    error = dos::ReadLine(lines, source, number == 1 ? kFirstPasswordLine : kPasswordLines, line);
    if (error != 0) return error;
    if (number == 1) {
      if (line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
      if (line.size() > kPasswordLines.capacity) line.resize(kPasswordLines.capacity);
    }
    take(line, number);
  } while (!dos::Ended(lines, source, error) && error == 0);
  return error;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Text PasswordFilePath(const PathText& passwordPath, const PathText& systemDir) {
  return passwordPath.Empty() ? JoinDosPath(systemDir, "xferwat.pwd") : Text(passwordPath);
}

platform::Status ReadPassword(Text& passwordText, const PathText& passwordPath, const PathText& systemDir,
                              const PathText& addressText, platform::FileAccess* access, platform::Status* notOpened,
                              Text* filePath) {
  Text path = PasswordFilePath(passwordPath, systemDir);
  if (filePath != nullptr) *filePath = path;
  PasswordFile file;
  if (platform::Status opened = platform::OpenReadOnly(path.View(), file.file); !opened.ok()) {
    if (notOpened != nullptr) *notOpened = opened;
    return platform::Status::Ok();
  }
  if (access != nullptr) {
    if (platform::Status looked = platform::AccessOf(file.file, *access); !looked.ok()) return looked;
  }
  int error = EachLine(file, [&](std::string& line, int) {
    std::size_t length = AddressLength(line, addressText.View());
    if (length != kNoMatch) {
      // A TAB separates like a blank: an editor may put one there.
      std::replace(line.begin(), line.end(), '\t', ' ');
      passwordText = RemoveChar(Text(std::string_view(line).substr(length)), ' ');
    }
  });
  if (platform::Status read = ReadFailure(error, file); !read.ok()) return read;
  return platform::CloseFile(file.file);
}

PasswordFileLook LookAtPasswordFile(std::string_view path, const PathText& addressText) {
  PasswordFileLook look;
  PasswordFile file;
  if (!platform::OpenReadOnly(path, file.file).ok()) return look;
  look.opened = true;
  bool utf16 = false;
  std::vector<std::string> nearly;
  (void)EachLine(file, [&](const std::string& line, int number) {
    if (AddressLength(line, addressText.View()) != kNoMatch) look.nodeLine = true;
    // Every other byte NUL: text saved as "Unicode".
    if (line.find('\0') != std::string::npos ||
        (number == 1 && (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")))) {
      utf16 = true;
    }
    std::string_view rest = line;
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (rest.size() != line.size() && AddressLength(rest, addressText.View()) != kNoMatch) {
      nearly.push_back("line " + std::to_string(number) + " starts with a blank");
    }
    if (line.starts_with(kByteOrderMark) &&
        AddressLength(std::string_view(line).substr(kByteOrderMark.size()), addressText.View()) != kNoMatch) {
      nearly.push_back("line " + std::to_string(number) + " starts with a byte order mark");
    }
  });
  (void)platform::CloseFile(file.file);
  if (look.nodeLine) return look;
  if (utf16) look.hints.push_back("the file is in UTF-16, where the address is not as text: save it as plain text");
  look.hints.insert(look.hints.end(), nearly.begin(), nearly.end());
  return look;
}
