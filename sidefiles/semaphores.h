// Semaphore files "XW" + six hex digits + ".NOT", one per node. Other mail
// programs look at them; this program only removes stale ones and sets the
// node's own after an incomplete mail packet.
#pragma once

#include <cstdint>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

// Upper-case hexadecimal digits, most significant first, always full width:
// HexByte gives 2, HexWord 4 (upper byte first), HexLong 8 (upper word first).
Text HexByte(std::uint8_t value);
Text HexWord(std::uint16_t value);
Text HexLong(std::uint32_t value);

// packedNow - 3600 on the packed DOS date and time, read as a signed number.
// An entry whose packed stamp is below it counts as stale. Within one day it
// lies 1:48:32 before now field by field; before 01:48:32 it borrows from
// the date, so that only entries of an earlier date are below it.
std::int32_t AgeThreshold(std::uint32_t packedNow);

// "XW", the six low-order hex digits of the key, ".NOT": 767 gives XW0002FF.NOT.
BoundedText<12> SemaphoreName(std::uint32_t semaphoreKey);

// The directory as the semaphore pass uses it: semaphoreDir with a "\"
// appended when it does not end with one; an empty one becomes "\".
Text SemaphoreDirectory(const PathText& semaphoreDir);

// Searches semaphoreDir for "*.NOT" entries of every kind and removes, in the
// order found, the node's own semaphore whatever its age and every entry
// stamped below AgeThreshold of now; each removal is shown and logged as
// "!" "Semaphore-file <path> removed!". An entry that cannot be opened for
// removal (read-only, a directory, a FIFO) stays without a message. Then,
// when flags tell of an incomplete mail packet, shows and logs
// "Semaphore-file <path> set!" and creates the node's semaphore empty; a
// failure to create it is silent. A failing close or delete of an opened
// entry ends the run through the I/O check. An entry whose path would not fit
// in 71 characters, or whose host name holds a separator, is passed over, and
// a semaphore path that does not fit is not created: cut or split, the DOS
// path would name some other file.
void UpdateSemaphores(std::uint32_t semaphoreKey, const PathText& semaphoreDir,
                      const RunFlags& flags, LogEntryWriter writeLogEntry);
