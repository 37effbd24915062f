// The program's two versions: the release of the build, and the version
// text the system writes into its banner, activity log and netmail.
#pragma once

#include <string_view>

#include "xferwat_release.h"

// The release, "2.8.0": the project version of CMakeLists.txt, written into
// xferwat_release.h as XFERWAT_VERSION. --version prints it, and the packages
// are named by it.
inline constexpr std::string_view releaseVersion = XFERWAT_VERSION;

// "2.8 " and the code page 437 byte 0xE1; written as stored, never translated.
// Scripts and tossers read it in the banner, the run header and the PID
// kludge, so it stays as it is whatever the release.
inline constexpr std::string_view versionText{"2.8 \xE1", 5};
