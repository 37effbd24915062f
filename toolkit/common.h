// Types that every subsystem of a run shares.
#pragma once

#include <string_view>

// "2.8 " and the code page 437 byte 0xE1; written as stored, never translated.
inline constexpr std::string_view versionText{"2.8 \xE1", 5};
