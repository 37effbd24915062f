// What every backend of the seam shares that needs no host call, and the
// few host answers it asks of the backend. Only platform/ includes this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The backend's view into a File: its host handle (a descriptor or a
// HANDLE, kNoHandle when closed) and how it was opened; and into a
// FileAccess, the host's bits of who may read and write.
struct HostFile {
  static std::intptr_t& handle(File& file) { return file.handle_; }
  static std::intptr_t handle(const File& file) { return file.handle_; }
  static bool& forInput(File& file) { return file.forInput_; }
  static bool& forOutput(File& file) { return file.forOutput_; }
  static bool& linkItself(File& file) { return file.linkItself_; }
  static bool& appending(File& file) { return file.appending_; }
  static bool forInput(const File& file) { return file.forInput_; }
  static bool forOutput(const File& file) { return file.forOutput_; }
  static bool linkItself(const File& file) { return file.linkItself_; }
  static bool appending(const File& file) { return file.appending_; }
  static std::uint32_t& accessBits(FileAccess& access) { return access.bits_; }
  static std::uint32_t accessBits(const FileAccess& access) { return access.bits_; }
};

// ---------------------------------------------------------------- given by the backend

// The host path that a DOS path text names (the backend's mapping).
int HostPath(std::string_view dosPath, std::string& hostPath);

// The reason to record for a missing entry at hostPath (error 2 or 3), given
// the host's words: the first directory on its way that is missing, or a
// drive whose directory does not exist, where the host can tell.
std::string ExplainMissing(std::string_view dosPath, const std::string& hostPath, const std::string& words);

// Names in hostDirectory that pattern matches, in the directory's own
// order; false when the directory could not be read to its end.
bool ReadNames(const std::string& hostDirectory, std::string_view pattern, std::vector<std::string>& names);

// A directory's host path without a trailing separator, so that every
// spelling of it compares alike.
std::string TrimmedDirectory(std::string_view hostDirectory);

// hostPath split into its directory (empty for none) and its last name.
void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name);

// Whether the host's file system takes the two names for one entry.
bool SameHostName(std::string_view a, std::string_view b);

// ---------------------------------------------------------------- shared, in platform/common

// The hidden name to which RemoveOpenedEntry moves an entry before it judges
// it: ".xferwat-", the random number as 16 small hexadecimal digits, ".del";
// no search for "*.NOT" matches it. IsAsideName tells that form exactly.
std::string AsideName(std::uint64_t random);
bool IsAsideName(std::string_view name);

// The held names of hostDirectory (read on the first call) when it is the
// directory that HoldDirectoryNames holds; nullptr for any other.
const std::vector<std::string>* HeldNames(const std::string& hostDirectory);

// Keeps the held names true to what the program itself did: the entry at
// hostPath is now there (present) or gone.
void NoteEntry(const std::string& hostPath, bool present);

// The host's words for the failure that the next Failed records (the
// backend's NoteReason(int) turns its error code into words).
void NoteReason(std::string_view words);

// The words noted last, taken away: a probe's, never a failure's.
std::string TakeNotedReason();

// Records a failed operation ("opening", "reading", ...) on dosPath, which
// resolved to hostPath (empty: to none), for LastFailure; returns error
// unchanged, and records nothing for 0. FailedOn takes the paths that
// NameHandle gave the open handle.
int Failed(int error, std::string_view operation, std::string_view dosPath, const std::string& hostPath);
int FailedOn(int error, std::string_view operation, std::intptr_t handle);
void NameHandle(std::intptr_t handle, std::string_view dosPath, const std::string& hostPath);
void ForgetHandle(std::intptr_t handle);

}  // namespace platform
