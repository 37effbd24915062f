// Code page 437 as the characters it draws, and its bytes for the console.
#include "dos/codepage.h"

#include "dos/charset_tables.h"

namespace dos {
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

// Two bytes from U+0080 and three from U+0800: U+00E9 becomes C3 A9, U+2502 becomes E2 94 82.
// There is no four-byte form, since a char16_t holds no more and the tables here have no
// surrogates.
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

}  // namespace

char16_t DrawnCharacter(unsigned char byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  // Tested before the ASCII range below, which would otherwise return 0x7F as itself.
  if (byte == 0x7F) return kDeleteGlyph;
  if (byte < 0x80) return byte;
  return kUpperHalf[byte - 0x80];
}

std::string ConsoleBytes(std::string_view text, bool utf8) {
  std::string out;
  // Three bytes is the longest form AppendUtf8 writes, so the string never has to grow.
  out.reserve(utf8 ? text.size() * 3 : text.size());
  for (char c : text) {
    // Where char is signed, 0xB3 would compare as a negative number and pass for a control byte.
    auto byte = static_cast<unsigned char>(c);
    bool control = byte < 0x20 || byte == 0x7F;
    if (!utf8) {
      out += control ? '?' : c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // Byte 0x00 draws a space and so takes the one-byte form; the other bytes that come here
      // need two or three.
      AppendUtf8(out, DrawnCharacter(byte));
    }
  }
  return out;
}

std::string ConsoleBytesIn(std::string_view text, const CharacterEncoder& encode) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // In the next condition the test below 0x80 must come first: it keeps control bytes from
    // indexing kUpperHalf before its start. The encoder appends to out itself, so one that returns
    // false must have appended nothing, or its bytes would stand before the "?".
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else if (byte < 0x80 || !encode(kUpperHalf[byte - 0x80], out)) {
      out += '?';
    }
  }
  return out;
}

namespace {

// Both "iso8859-1" and "ISO_8859-1" give "ISO88591". Letters are raised by hand, so the result
// does not depend on the locale in force.
std::string CharsetKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return key;
}

}  // namespace

const CharsetTable* CarriedCharset(std::string_view name) {
  std::string key = CharsetKey(name);
  for (const CharsetTable& table : kCharsetTables) {
    // The table's own name is reduced too, so it may be spelled with dashes or in any case.
    if (CharsetKey(table.name) == key) return &table;
  }
  return nullptr;
}

std::string ConsoleBytesIn(std::string_view text, const CharsetTable* table) {
  return ConsoleBytesIn(text, [table](char16_t character, std::string& out) {
    if (table == nullptr) return false;
    // The encoder gets a character, so its byte is searched for again: U+00E9 is found at 0x82,
    // which picks glyphs[2]. The glyphs must therefore keep the order of kUpperHalf. The counter
    // is wider than a byte, because an 8-bit one would never pass 0xFF.
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      if (kUpperHalf[byte - 0x80] != character) continue;
      const char* glyph = table->glyphs[byte - 0x80];
      // An empty glyph marks a character the set lacks, and the caller then writes "?".
      if (*glyph == '\0') return false;
      out += glyph;
      return true;
    }
    return false;
  });
}

bool IsUtf8Charset(std::string_view name) {
  std::string upper;
  for (char c : name) {
    // Unlike CharsetKey this keeps underscores: "utf-8" matches, "UTF_8" does not.
    if (c != '-') upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return upper == "UTF8";
}

std::string LocaleCharset(std::string_view localeName) {
  std::size_t dot = localeName.find('.');
  if (dot == std::string_view::npos) return "";
  std::string_view charset = localeName.substr(dot + 1);
  // Without an "@" find gives npos, and substr then takes all the rest: "xx_YY.ISO-8859-15@euro"
  // and "xx_YY.ISO-8859-15" both give "ISO-8859-15".
  return std::string(charset.substr(0, charset.find('@')));
}

}  // namespace dos
