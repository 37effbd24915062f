/*
 * Gives fuzz targets a temporary directory for input files and one way to report a failure.
 * Prepare must run first, since it sets the directory path that WriteScratchFile builds on. A
 * normal exit removes the directory, while Fail aborts, which skips exit handlers and leaves the
 * files in place.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"

namespace fuzz {
namespace {

std::string scratchDir;

void RemoveScratch() {
  std::error_code ignored;
  if (!scratchDir.empty()) std::filesystem::remove_all(scratchDir, ignored);
}

}  // namespace

void Prepare() {
  // A file per input: in memory where the machine has /dev/shm.
  const char* base = std::getenv("XFERWAT_FUZZ_SCRATCH");
  std::error_code ignored;
  std::string dir = base != nullptr && *base != '\0'                     ? base
                    : std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm"
                                                                         : "/tmp";
  std::string pattern = dir + "/xferwat-fuzz-XXXXXX";
  // Paths of the readers are PathTexts of 71 characters; the longest name added is 12.
  if (pattern.size() > 55) Fail("the scratch directory's path is too long: " + pattern);
  // mkdtemp replaces the six X's in place, so pattern then holds the directory's real name.
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make the scratch directory " + pattern);
  scratchDir = pattern;
  std::atexit(RemoveScratch);

  int null = open("/dev/null", O_WRONLY);
  // Only standard output is redirected; standard error stays open for the message Fail prints.
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) Fail("cannot send the console to /dev/null");
  close(null);
}

const std::string& ScratchDir() { return scratchDir; }

std::string WriteScratchFile(std::string_view name, std::string_view bytes) {
  std::string path = scratchDir + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, because buffered bytes may fail to reach the disk only then.
  if (!out) Fail("cannot write the scratch file " + path);
  return path;
}

std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Empty pieces are kept: "a\0b\0" gives "a", "b" and "", and an empty input gives one empty word.
std::vector<std::string> SplitAtNul(std::string_view bytes) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    std::size_t nul = bytes.find('\0', start);
    words.emplace_back(
        bytes.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) return words;
    start = nul + 1;
  }
}


void Fail(std::string_view what) {
  // The precision bounds the print, as a string_view need not end in NUL.
  std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace fuzz
