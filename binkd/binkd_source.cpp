// The bytes of one of binkd's logs, plain or packed by gzip.
#include "binkd/binkd_source.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "history/log_history.h"

#ifdef XFERWAT_GZIP
#include <zlib.h>
#endif

namespace {

// Serves the plain reader's buffer and both of zlib's buffers. It fits zlib's uInt counters, so
// the casts in Unpack lose nothing.
constexpr std::size_t kReadSize = 256 * 1024;
constexpr int kInvalidData = 13;

// A file named just ".gz" is read as plain text, and so is a mixed-case ending such as ".Gz".
bool Packed(const std::string& path) { return path.size() > 3 && (path.ends_with(".gz") || path.ends_with(".GZ")); }

platform::Status Damaged(const std::string& path, const char* reason) {
  return platform::Status::Failure(kInvalidData, {"unpacking", path, platform::Probe(path).hostPath, reason});
}

#ifdef XFERWAT_GZIP
// One member after another, as gzip writes them and as cat of two packed files gives.
platform::Status Unpack(platform::File& file, const std::string& path, TextSink& sink) {
  std::vector<unsigned char> in(kReadSize), out(kReadSize);
  z_stream z{};
  // Adding 16 to the window bits makes zlib take a gzip header and nothing else, and check the
  // trailer.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Damaged(path, "zlib cannot start");
  platform::Status status;
  // Kept across reads: a member may end exactly with a block, and only further bytes show that
  // another follows.
  int result = Z_OK;
  bool any = false;
  for (;;) {
    std::size_t got = 0;
    status = platform::ReadBlock(file, in.data(), in.size(), got);
    if (!status.ok() || got == 0) break;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    while (z.avail_in > 0) {
      if (result == Z_STREAM_END) {
        inflateReset(&z);
        result = Z_OK;
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      result = inflate(&z, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        inflateEnd(&z);
        return Damaged(path, "not a whole gzip file");
      }
      std::size_t made = out.size() - z.avail_out;
      if (made > 0) any = true;
      sink.Feed(std::string_view(reinterpret_cast<const char*>(out.data()), made));
      // No progress is no damage here: zlib wants more input, so the next block is read.
      if (result == Z_BUF_ERROR && made == 0) break;
    }
  }
  inflateEnd(&z);
  // An empty file passes with nothing fed. One that ends inside a member fails, and total_in
  // catches a cut in the header, before any text was made. By then the sink has already taken the
  // text unpacked so far.
  if (status.ok() && result != Z_STREAM_END && (any || z.total_in > 0)) return Damaged(path, "a gzip file cut short");
  return status;
}
#else
platform::Status Unpack(platform::File&, const std::string& path, TextSink&) {
  return Damaged(path, "this build unpacks no gzip file");
}
#endif

}  // namespace

platform::Status FeedRange(platform::File& file, std::uint64_t from, std::uint64_t to, TextSink& sink) {
  std::vector<char> buffer(kReadSize);
  return ReadDataRegions(
      file, from, to, buffer,
      [&sink](std::uint64_t offset, std::uint64_t dataStart) {
        // Skip is given the offset where data begins again, not the length of the hole.
        if (dataStart > offset) sink.Skip(dataStart);
      },
      [&sink](std::string_view bytes) { sink.Feed(bytes); });
}

platform::Status ReadLogSource(const std::string& path, TextSink& sink) {
  platform::File file;
  platform::Status status = platform::OpenReadOnly(path, file);
  if (!status.ok()) return status;
  status = Packed(path) ? Unpack(file, path, sink) : FeedRange(file, 0, UINT64_MAX, sink);
  // Closed even after a failed read, whose failure is then the one returned.
  platform::Status closed = platform::CloseFile(file);
  return status.ok() ? closed : status;
}

platform::Status LogSourceStamp(const std::string& path, int& year, int& month) {
  std::vector<platform::DirectoryEntry> entries = platform::SearchDirectory(path, 0x3F);
  if (entries.empty()) return platform::Status::Failure(platform::kFileNotFound, {"looking at", path, "", "missing"});
  // The high word is a DOS date: day in bits 0 to 4, month in 5 to 8, years since 1980 from 9 up.
  // So 0x5A6F gives 45 and 3, March 2025.
  std::uint32_t date = entries.front().stamp >> 16;
  year = 1980 + static_cast<int>(date >> 9);
  month = static_cast<int>((date >> 5) & 15);
  return platform::Status::Ok();
}
