// The activity log's file read for --history: cut into shares at block
// headers, each share read by its own scanner on as many threads as pay, the
// holes of a sparse file unread, the counts added up in order.
#include "history/log_history.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/shared_work.h"

namespace {

constexpr std::size_t kReadSize = 256 * 1024;
constexpr unsigned kMostReaders = 16;
constexpr std::string_view kBlockStart = "\n----------  ";

// Feeds [from, to) of the file to scanner, the holes as zeros, unread; a
// file that ends before to ends the range.
platform::Status ScanRange(platform::File& file, std::uint64_t from, std::uint64_t to, std::vector<char>& buffer,
                           HistoryScanner& scanner) {
  return ReadDataRegions(
      file, from, to, buffer,
      [&scanner](std::uint64_t offset, std::uint64_t dataStart) {
        scanner.FeedZeros(dataStart - std::min(dataStart, offset));
      },
      [&scanner](std::string_view bytes) { scanner.Feed(bytes); });
}

// The first offset in [from, to) that starts a block's header line (right
// after an LF), or to. Holes hold no header and are passed over.
platform::Status NextBlockStart(platform::File& file, std::uint64_t from, std::uint64_t to, std::vector<char>& buffer,
                                std::uint64_t& start) {
  start = to;
  std::uint64_t offset = from - 1;  // the LF before it
  while (offset < to) {
    std::uint64_t dataStart = 0, dataEnd = 0;
    platform::Status status = platform::NextDataRegion(file, offset, dataStart, dataEnd);
    if (!status.ok()) return status;
    offset = std::max(offset, dataStart);
    std::uint64_t end = std::min(dataEnd, to + kBlockStart.size());
    if (offset >= to) return platform::Status::Ok();
    while (offset < end && offset < to) {
      std::size_t got = 0;
      status = platform::ReadAt(file, offset, buffer.data(),
                                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - offset)), got);
      if (!status.ok()) return status;
      if (got == 0) return platform::Status::Ok();
      std::size_t found = std::string_view(buffer.data(), got).find(kBlockStart);
      if (found != std::string_view::npos) {
        start = std::min(to, offset + found + 1);
        return platform::Status::Ok();
      }
      // A start cut by the piece's end is found again in the next.
      offset += got > kBlockStart.size() ? got - kBlockStart.size() + 1 : got;
    }
  }
  return platform::Status::Ok();
}

struct Share {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  platform::Status status;
  LogHistory history;
};

void ReadShare(platform::File& file, const HistoryFilter& filter, Share& share) {
  HistoryScanner scanner(filter);
  std::vector<char> buffer(kReadSize);
  share.status = ScanRange(file, share.from, share.to, buffer, scanner);
  scanner.Finish();
  share.history = scanner.History();
}

}  // namespace

platform::Status DataLength(platform::File& file, std::optional<std::uint64_t>& length) {
  std::uint64_t offset = 0;
  for (;;) {
    std::uint64_t dataStart = 0, dataEnd = 0;
    platform::Status status = platform::NextDataRegion(file, offset, dataStart, dataEnd);
    if (!status.ok()) return status;
    if (dataEnd == UINT64_MAX) {
      length.reset();
      return platform::Status::Ok();
    }
    if (dataEnd <= offset || dataStart >= dataEnd) {
      length = std::max(offset, dataEnd);
      return platform::Status::Ok();
    }
    offset = dataEnd;
  }
}

platform::Status ReadDataRegions(platform::File& file, std::uint64_t from, std::uint64_t to, std::vector<char>& buffer,
                                 const std::function<void(std::uint64_t, std::uint64_t)>& hole,
                                 const std::function<void(std::string_view)>& bytes) {
  std::uint64_t offset = from;
  while (offset < to) {
    std::uint64_t dataStart = 0, dataEnd = 0;
    platform::Status status = platform::NextDataRegion(file, offset, dataStart, dataEnd);
    if (!status.ok()) return status;
    dataStart = std::min(dataStart, to);
    hole(offset, dataStart);
    offset = std::max(offset, dataStart);
    std::uint64_t end = std::min(dataEnd, to);
    if (end <= offset) return platform::Status::Ok();
    while (offset < end) {
      std::size_t got = 0;
      status = platform::ReadAt(file, offset, buffer.data(),
                                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - offset)), got);
      if (!status.ok()) return status;
      if (got == 0) return platform::Status::Ok();
      bytes(std::string_view(buffer.data(), got));
      offset += got;
    }
  }
  return platform::Status::Ok();
}

platform::Status ReadActivityHistory(std::string_view dosPath, const HistoryFilter& filter, LogHistory& history,
                                     std::uint64_t shareSize) {
  platform::File file;
  platform::Status status = platform::OpenReadOnly(dosPath, file);
  if (!status.ok()) return status;
  std::optional<std::uint64_t> length;
  status = DataLength(file, length);
  // Shares begin where blocks begin, so that each share's blocks are whole,
  // at the first block start after each multiple of shareSize: the same
  // shares on every host, whatever its cores, and so the same report.
  std::vector<Share> shares(1);
  shares[0].to = length.value_or(UINT64_MAX);
  if (status.ok() && length) {
    std::vector<char> buffer(64 * 1024);
    for (std::uint64_t from = shareSize; from < *length && status.ok(); from += shareSize) {
      if (from <= shares.back().from) continue;
      std::uint64_t start = 0;
      status = NextBlockStart(file, from, *length, buffer, start);
      if (start >= *length) break;
      from = std::max(from, start - start % shareSize);
      shares.back().to = start;
      shares.push_back(Share{start, *length, platform::Status::Ok(), {}});
    }
  }
  // Each reader takes the next share; whoever finishes one adds every share
  // done, in the order of the text, to the rest. Only so many shares are
  // ahead of the added ones, so that memory does not grow with the text.
  LogHistory all;
  if (status.ok()) {
    SharedWork shared;
    shared.items = shares.size();
    shared.threads = WorkThreads(kMostReaders);
    shared.ahead = 2 * shared.threads;
    shared.work = [&](std::size_t i) { ReadShare(file, filter, shares[i]); };
    shared.inOrder = [&](std::size_t i) {
      MergeHistory(all, shares[i].history);
      shares[i].history = LogHistory{};
    };
    ShareWork(shared);
    for (const Share& share : shares) {
      if (!share.status.ok()) {
        status = share.status;
        break;
      }
    }
  }
  platform::Status closed = platform::CloseFile(file);
  if (!status.ok()) return status;
  if (!closed.ok()) return closed;
  history = std::move(all);
  return platform::Status::Ok();
}
