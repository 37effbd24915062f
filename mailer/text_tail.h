// The newest lines of a long DOS text that only grows, read fast: one pass
// forward for the end of the text, then only the tail, backwards. What the
// lines mean is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/text.h"
#include "platform/platform.h"

// Where the text's bytes come from. readAt puts up to size bytes from offset
// into buffer and sets got, 0 at the end; it returns a DOS error number. It
// may be called from several threads at once when nextData tells of a long
// data region. nextData, when given, tells where the data lie at or after
// offset as platform::NextDataRegion does; without it every byte is data.
struct TailSource {
  void* context = nullptr;
  int (*readAt)(void* context, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) = nullptr;
  int (*nextData)(void* context, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) = nullptr;
};

// A data region below this many bytes is searched by one reader, so that an
// ordinary log starts no thread; above it the readers that the host's cores
// allow each take a share.
inline constexpr std::uint64_t kSharedSearchFrom = 32u << 20;

// The size from which a run shares the mailer's log among readers:
// kSharedSearchFrom, or what a test build of the program set before main,
// so that its tests reach the readers with a small log.
std::uint64_t SharedSearchFrom();
void SetSharedSearchFrom(std::uint64_t bytes);

// Takes the lines of the tail, oldest first.
struct TailLines {
  void* context = nullptr;
  void (*take)(void* context, std::string_view line) = nullptr;
};

// Hands to lines the last count lines that reading the source from its start
// as a DOS text file under rules gives (dos/text.h): a 0x1A ends the text, a
// last line without an end counts when it holds a character, and a final
// line end is followed by no line. Neither pass reads the holes that
// nextData tells of, which are zero bytes, however many there are; a long
// data region is searched for the end by as many threads as the host
// grants. buffer (bufferSize >= 1 bytes) is the working space, shared among those readers; nothing else
// grows with the text. Returns 0 or the first read error; 100 when the
// source is shorter on the second look than on the first. sharedFrom is
// the size of a region that the readers share (kSharedSearchFrom; tests
// make it small).
int ReadTextTail(const TailSource& source, char* buffer, std::size_t bufferSize, std::size_t count,
                 const dos::LineRules& rules, const TailLines& lines, std::uint64_t sharedFrom = kSharedSearchFrom);

// ReadTextTail of an open file, holes and all, through a working buffer of
// its own; a failed read returns with its detail.
platform::Status ReadFileTail(platform::File& file, std::size_t count, const dos::LineRules& rules,
                              const TailLines& lines, std::uint64_t sharedFrom = kSharedSearchFrom);
