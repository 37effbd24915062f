// Semaphore files "XW" + six hex digits + ".NOT", one per node. Other mail
// programs look at them; this program only removes stale ones and sets the
// node's own after an incomplete mail packet.
#pragma once

#include <cstdint>
#include <functional>

#include "toolkit/bounded_text.h"
#include "sidefiles/activity_log.h"

// packedNow - 3600 on the packed DOS date and time, as an unsigned number
// (0 when packedNow is below 3600). An entry whose packed stamp is below it,
// compared unsigned, counts as stale. Within one day it lies 1:48:32 before
// now field by field; before 01:48:32 it borrows from the date, so that only
// entries of an earlier date are below it.
std::uint32_t AgeThreshold(std::uint32_t packedNow);

// "XW", the six low-order hex digits of the key, ".NOT": 767 gives XW0002FF.NOT.
BoundedText<12> SemaphoreName(std::uint32_t semaphoreKey);

// The directory as the semaphore pass uses it: semaphoreDir with a "\"
// appended when it does not end with one; an empty one becomes "\".
Text SemaphoreDirectory(const PathText& semaphoreDir);

// Searches semaphoreDir for "*.NOT" entries of every kind and removes, in the
// order found, the node's own semaphore whatever its age (its name compared
// without regard to the case of A to Z, as DOS compares names) and every entry
// stamped below AgeThreshold of now, judged again on the opened entry right
// before it goes; each removal is shown and logged as "!" "Semaphore-file
// <path> removed!". An entry that cannot be opened for removal (read-only, a
// directory, a FIFO), or that another run removed or set anew since the
// search, stays without a message. Then, with setSemaphore (after an
// incomplete mail packet), creates the node's semaphore empty and shows and logs "!"
// "Semaphore-file <path> set!", or, when it cannot be created, "!"
// "Semaphore-file <path> could not be set!". A failing close, console or
// activity log is returned at once, for the run to end with as a run-time
// error. An entry whose path would
// not fit in 71 characters, or whose host name holds a separator or a byte
// below 0x20, is passed over, and a semaphore path that does not fit is not
// created (its line shows the whole path): cut or split, the DOS path would
// name some other file. What a run killed outright in the middle of a
// removal left at its hidden name stays: no stamp tells whether another run
// is about to put it back. An entry that opens but cannot be moved or
// removed stays, and leftInPlace is given why at once, for the run to tell
// where the line stands among the removals.
using LeftInPlace = std::function<void(const platform::Status& why)>;
platform::Status UpdateSemaphores(std::uint32_t semaphoreKey, const PathText& semaphoreDir, bool setSemaphore,
                                  ActivityLog& activity, const LeftInPlace& leftInPlace);
