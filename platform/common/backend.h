// What every backend of the seam shares that needs no host call, and the
// few host answers it asks of the backend. Only platform/ includes this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// ---------------------------------------------------------------- given by the backend

// The host path that a DOS path text names (the backend's mapping).
int HostPath(std::string_view dosPath, std::string& hostPath);

// The reason to record for a missing entry at hostPath (error 2 or 3), given
// the host's words: the first directory on its way that is missing, or a
// drive whose directory does not exist, where the host can tell.
std::string ExplainMissing(std::string_view dosPath, const std::string& hostPath, const std::string& words);

// ---------------------------------------------------------------- shared, in platform/common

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
