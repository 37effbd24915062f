// What every fuzz target shares: a scratch directory of its own for the
// files a reader opens, the console sent to /dev/null, and an end of the run
// that counts as a crash, since no input may reach one from a target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixtures.h"

namespace fuzz {

// Call once from LLVMFuzzerInitialize: makes the scratch directory (inside
// XFERWAT_FUZZ_SCRATCH when that is set, else /dev/shm or /tmp), sends
// standard output to /dev/null; a run ended inside a target is a crash.
void Prepare();

// The host path of the scratch directory; short enough for a PathText.
const std::string& ScratchDir();

// Writes bytes as the file name in the scratch directory; returns its path.
std::string WriteScratchFile(std::string_view name, std::string_view bytes);

// The input as bytes.
std::string_view Bytes(const std::uint8_t* data, std::size_t size);

// The input split at every NUL, as a command line can never hold one.
std::vector<std::string> SplitAtNul(std::string_view bytes);

// The lines of a DOS text file read plainly (the tests' reference reader).
using fixtures::DosTextLines;
using fixtures::MailerLogLines;

// Writes what went wrong and the input's size, then aborts: a crash for
// libFuzzer, which keeps the input.
[[noreturn]] void Fail(std::string_view what);

}  // namespace fuzz
