// The optional password file for file requests.
#include "sidefiles/password.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "toolkit/exit_status.h"
#include "toolkit/console.h"
#include "toolkit/strings.h"

namespace {

// DOS's own text buffer; the file holds a few short lines.
constexpr std::size_t kReadBuffer = 128;
constexpr std::size_t kLineCapacity = 40;

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kEndOfText = 0x1A;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The file's lines as DOS reads them, and also as a Linux editor writes them:
// CR, CR LF and LF alone each end a line, and 0x1A ends the text.
class PasswordLines {
 public:
  explicit PasswordLines(platform::File& file) : file_(file) {}

  // The next line, cut to kLineCapacity characters; empty at the end.
  int Read(std::string& line) {
    line.clear();
    int error = 0;
    while (Fill(error)) {
      SkipLineFeedAfterCr();
      const char* start = buffer_.data() + position_;
      const char* end = buffer_.data() + filled_;
      const char* stop = std::find_if(start, end, IsLineStop);
      std::size_t room = kLineCapacity - std::min(kLineCapacity, line.size());
      line.append(start, std::min(room, static_cast<std::size_t>(stop - start)));
      position_ = static_cast<std::size_t>(stop - buffer_.data());
      if (stop == end) continue;
      if (*stop == kEndOfText) {
        EndText();
        return 0;
      }
      afterCr_ = *stop == kCr;
      ++position_;
      return 0;
    }
    return error;
  }

  // True when no further character can be read.
  bool Ended(int& error) {
    while (Fill(error)) {
      SkipLineFeedAfterCr();
      if (position_ == filled_) continue;
      if (buffer_[position_] != kEndOfText) return false;
      EndText();
    }
    return true;
  }

 private:
  static bool IsLineStop(char c) { return c == kCr || c == kLf || c == kEndOfText; }

  bool Fill(int& error) {
    error = 0;
    if (position_ < filled_) return true;
    if (ended_) return false;
    position_ = 0;
    filled_ = 0;
    error = platform::ReadBlock(file_, buffer_.data(), buffer_.size(), filled_);
    if (error) return false;
    ended_ = filled_ == 0;
    return !ended_;
  }

  void SkipLineFeedAfterCr() {
    if (!afterCr_) return;
    afterCr_ = false;
    if (buffer_[position_] == kLf) ++position_;
  }

  void EndText() {
    ended_ = true;
    position_ = filled_;
  }

  platform::File& file_;
  std::array<char, kReadBuffer> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  bool afterCr_ = false;
};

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

}  // namespace

Text PasswordFilePath(const PathText& passwordPath, const PathText& systemDir) {
  return passwordPath.Empty() ? JoinDosPath(systemDir, "xferwat.pwd") : Text(passwordPath);
}

void ReadPassword(Text& passwordText, const PathText& passwordPath,
                  const PathText& systemDir, const PathText& addressText,
                  platform::FileAccess* access) {
  Text path = PasswordFilePath(passwordPath, systemDir);
  platform::TextReader reader;
  if (platform::OpenTextRead(path.View(), reader, kReadBuffer) != 0) {
    // A file named on the command line is meant to be there.
    if (!passwordPath.Empty()) {
      platform::ErrorLine("cannot open the password file " + path.String() + ": " + platform::LastFailure().reason +
                          "; the request goes without a password");
    }
    ConsoleLine("PWD-file not found");
    return;
  }
  if (access != nullptr) CheckIo(platform::AccessOf(reader.file, *access));
  PasswordLines lines(reader.file);
  // The body runs once also for an empty file, which gives one empty line.
  int error = 0;
  do {
    std::string line;
    CheckIo(lines.Read(line));
    std::size_t length = AddressLength(line, addressText.View());
    if (length != kNoMatch) {
      // A TAB separates like a blank: an editor may put one there.
      std::replace(line.begin(), line.end(), '\t', ' ');
      passwordText = StripChar(Text(std::string_view(line).substr(length)), ' ', 'A');
    }
  } while (!lines.Ended(error) && error == 0);
  CheckIo(error);
  CheckIo(platform::CloseText(reader));
}
