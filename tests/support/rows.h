// Tables of cases run as the rows of one parameterized test: each row is
// named by its own words, "SETUP.FD of zero bytes" as SetupFdOfZeroBytes, so
// that ctest and every gtest listing name it alike and it runs on its own.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace rows {

// The words as one name of letters and digits: each word begins with a
// capital, a word of capitals only goes on in small letters, an apostrophe
// is left out ("the node's" is TheNodes).
inline bool InWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '\''; }

inline std::string NameOf(std::string_view words) {
  std::string name;
  std::size_t at = 0;
  while (at < words.size()) {
    while (at < words.size() && !InWord(words[at])) ++at;
    std::size_t end = at;
    bool capitals = true;
    while (end < words.size() && InWord(words[end])) {
      if (std::islower(static_cast<unsigned char>(words[end])) != 0) capitals = false;
      ++end;
    }
    for (std::size_t i = at; i < end; ++i) {
      auto c = static_cast<unsigned char>(words[i]);
      if (c == '\'') continue;
      name += static_cast<char>(i == at ? std::toupper(c) : capitals ? std::tolower(c) : c);
    }
    at = end;
  }
  return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for rows that hold their
// words in Field: INSTANTIATE_TEST_SUITE_P(..., rows::NamedBy<&Case::what>()).
template <auto Field>
struct NamedBy {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return NameOf(info.param.*Field);
  }
};

}  // namespace rows
