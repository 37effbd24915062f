// A text of single-byte characters with a fixed capacity, as the mailer's
// files and the DOS console know them. Assigning or appending more than the
// capacity keeps only the first characters; that cut is relied on everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

template <std::size_t Capacity>
struct BoundedText {
  static_assert(Capacity >= 1 && Capacity <= 255, "capacity is 1 to 255");

  std::uint8_t length = 0;
  std::array<char, Capacity> chars{};

  BoundedText() = default;
  BoundedText(std::string_view text) { Assign(text); }
  BoundedText(const char* text) { Assign(text); }
  template <std::size_t Other>
  BoundedText(const BoundedText<Other>& text) {
    Assign(text.View());
  }

  // Keeps the first Capacity characters of text.
  void Assign(std::string_view text) {
    length = static_cast<std::uint8_t>(text.size() < Capacity ? text.size() : Capacity);
    for (std::size_t i = 0; i < length; ++i) chars[i] = text[i];
  }

  // Appends as much of text as still fits.
  void Append(std::string_view text) {
    std::size_t room = Capacity - length;
    std::size_t n = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < n; ++i) chars[length + i] = text[i];
    length = static_cast<std::uint8_t>(length + n);
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }

  std::string_view View() const { return std::string_view(chars.data(), length); }
  std::string String() const { return std::string(View()); }
  bool Empty() const { return length == 0; }

  // Position 1 is the first character.
  char At(std::size_t position) const { return chars[position - 1]; }

  BoundedText& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }
  template <std::size_t Other>
  BoundedText& operator+=(const BoundedText<Other>& text) {
    Append(text.View());
    return *this;
  }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.View() == b; }
  template <std::size_t Other>
  friend bool operator==(const BoundedText& a, const BoundedText<Other>& b) {
    return a.View() == b.View();
  }
};

// The toolkit's working text.
using Text = BoundedText<255>;
inline constexpr std::size_t kPathRoom = 71;
using PathText = BoundedText<kPathRoom>;

template <std::size_t A, std::size_t B>
BoundedText<255> operator+(const BoundedText<A>& a, const BoundedText<B>& b) {
  BoundedText<255> r(a.View());
  r.Append(b.View());
  return r;
}
template <std::size_t A>
BoundedText<255> operator+(const BoundedText<A>& a, std::string_view b) {
  BoundedText<255> r(a.View());
  r.Append(b);
  return r;
}
template <std::size_t A>
BoundedText<255> operator+(std::string_view a, const BoundedText<A>& b) {
  BoundedText<255> r(a);
  r.Append(b.View());
  return r;
}

// The text as a BoundedText when it fits whole; nothing when a cut would
// make it name something else, as a cut path would.
template <std::size_t Capacity>
std::optional<BoundedText<Capacity>> Fit(std::string_view text) {
  if (text.size() > Capacity) return std::nullopt;
  return BoundedText<Capacity>(text);
}
