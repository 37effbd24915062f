// What every fuzz target shares: a scratch directory of its own for the
// files a reader opens, the console sent to /dev/null, and an end of the run
// that counts as a crash, since no input may reach one from a target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Call once from LLVMFuzzerInitialize: makes the scratch directory (inside
// XFERWAT_FUZZ_SCRATCH when that is set, else /dev/shm or /tmp), sends
// standard output to /dev/null and makes platform::Terminate a crash.
void Prepare();

// The host path of the scratch directory; short enough for a PathText.
const std::string& ScratchDir();

// Writes bytes as the file name in the scratch directory; returns its path.
std::string WriteScratchFile(std::string_view name, std::string_view bytes);

// The input as bytes.
std::string_view Bytes(const std::uint8_t* data, std::size_t size);

// The input split at every NUL, as a command line can never hold one.
std::vector<std::string> SplitAtNul(std::string_view bytes);

// The lines of a DOS text file, oldest first: a CR ends a line, an LF right
// after a CR is skipped, an LF elsewhere is a character, 0x1A ends the text,
// each line cut to width, a last line without an end counts, and a final CR
// or CR LF is followed by no line. Read byte by byte, as plainly as it goes.
std::vector<std::string> DosTextLines(std::string_view bytes, std::size_t width);

// Writes what went wrong and the input's size, then aborts: a crash for
// libFuzzer, which keeps the input.
[[noreturn]] void Fail(std::string_view what);

}  // namespace fuzz
