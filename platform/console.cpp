// The console on Linux: standard output, code page 437 text, the PC text
// attribute shown through ANSI sequences.
#include <unistd.h>

#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/system_internal.h"

namespace platform {

namespace {

// The characters that code page 437 draws for the bytes 0x80 to 0xFF.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The characters that code page 437 draws for the control bytes 0x00 to
// 0x1F; 0x7F draws U+2302.
constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char16_t kDeleteGlyph = 0x2302;

// The ANSI colour numbers (less 30) of the PC palette's eight base colours.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

detail::ConsoleMode mode;
std::uint8_t attribute = 7;
bool coloursWritten = false;
bool consoleFailed = false;

void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// Writes all bytes, or records the failure and returns its DOS number. A
// console that failed once takes nothing more, so that the caller's
// "Runtime error" line cannot fail again.
int WriteOut(std::string_view bytes) {
  while (!bytes.empty() && !consoleFailed) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      consoleFailed = true;
      // An I/O error while writing is a write fault, as it is for files.
      int error = written == 0 ? kDiskWriteFailure : errno == EIO ? kWriteFault : DosErrorFromErrno(errno);
      return Failed(error, "writing to standard output", "", "");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return kOk;
}

int ShowAttribute(std::uint8_t next) {
  if (next == attribute) return kOk;
  attribute = next;
  if (!mode.colours) return kOk;
  coloursWritten = true;
  return WriteOut(detail::SgrSequence(attribute));
}

}  // namespace

namespace detail {

void SetConsoleMode(ConsoleMode newMode) { mode = newMode; }

void FinishConsole() {
  // The shell gets its own colours back; a failure now has no one to tell.
  if (coloursWritten && !consoleFailed) {
    consoleFailed = true;
    static constexpr std::string_view kReset = "\x1b[0m";
    (void)!write(STDOUT_FILENO, kReset.data(), kReset.size());
  }
}

std::string ConsoleBytes(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(utf8 ? text.size() * 3 : text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    bool control = byte < 0x20 || byte == 0x7F;
    if (!utf8) {
      out += control ? '?' : c;
    } else if (byte < 0x20) {
      AppendUtf8(out, kControlGlyphs[byte]);
    } else if (byte == 0x7F) {
      AppendUtf8(out, kDeleteGlyph);
    } else if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, kUpperHalf[byte - 0x80]);
    }
  }
  return out;
}

std::uint8_t WithForeground(std::uint8_t attribute, std::uint8_t colour) {
  std::uint8_t bits = colour < 16 ? colour : static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
  return static_cast<std::uint8_t>((attribute & 0x70) | bits);
}

std::uint8_t WithBackground(std::uint8_t attribute, std::uint8_t colour) {
  return static_cast<std::uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

std::string SgrSequence(std::uint8_t attribute) {
  int foreground = kAnsiColour[attribute & 0x07] + ((attribute & 0x08) != 0 ? 90 : 30);
  int background = kAnsiColour[(attribute >> 4) & 0x07] + 40;
  std::string sequence = "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background);
  if ((attribute & 0x80) != 0) sequence += ";5";
  return sequence + "m";
}

}  // namespace detail

int ConsoleWrite(std::string_view text) { return WriteOut(detail::ConsoleBytes(text, mode.utf8)); }

int ConsoleLineEnd() { return WriteOut("\n"); }

int ConsoleLineFeedReturn() { return WriteOut("\n\r"); }

int ConsoleLine(std::string_view text) {
  std::string bytes = detail::ConsoleBytes(text, mode.utf8);
  bytes += '\n';
  return WriteOut(bytes);
}

int SetForeground(std::uint8_t colour) { return ShowAttribute(detail::WithForeground(attribute, colour)); }

int SetBackground(std::uint8_t colour) { return ShowAttribute(detail::WithBackground(attribute, colour)); }

std::uint8_t TextAttribute() { return attribute; }

int ClearScreen() { return mode.colours ? WriteOut("\x1b[2J\x1b[H") : kOk; }

}  // namespace platform
