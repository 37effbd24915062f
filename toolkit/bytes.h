// Bytes compared and looked for in place, for readers of large logs whose
// lines are a few words long: a call to the C library's own costs more than
// the work on so few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Whether the N bytes at text are those of constant, eight at a time.
template <std::size_t N>
inline bool SameBytes(const char* text, const char* constant) {
  if constexpr (N < 8) {
    return std::memcmp(text, constant, N) == 0;
  } else {
    std::uint64_t a = 0, b = 0, differ = 0;
    for (std::size_t at = 0; at + 8 <= N; at += 8) {
      std::memcpy(&a, text + at, 8);
      std::memcpy(&b, constant + at, 8);
      differ |= a ^ b;
    }
    // The last eight bytes, over some compared already where N is no multiple of eight.
    std::memcpy(&a, text + N - 8, 8);
    std::memcpy(&b, constant + N - 8, 8);
    return (differ | (a ^ b)) == 0;
  }
}

// Two short texts the same, eight bytes at a time.
inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::size_t size = a.size();
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  std::uint64_t x = 0, y = 0, differ = 0;
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    std::memcpy(&x, a.data() + at, 8);
    std::memcpy(&y, b.data() + at, 8);
    differ |= x ^ y;
  }
  std::memcpy(&x, a.data() + size - 8, 8);
  std::memcpy(&y, b.data() + size - 8, 8);
  return (differ | (x ^ y)) == 0;
}

// The first c in the size bytes at data, or nullptr: as memchr, sixteen
// bytes at a time where the processor has SSE2, the end left to memchr.
inline const char* FindByte(const char* data, std::size_t size, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; size >= 16; data += 16, size -= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    if (found != 0) return data + __builtin_ctz(found);
  }
#endif
  return size == 0 ? nullptr : static_cast<const char*>(std::memchr(data, c, size));
}
