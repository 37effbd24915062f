// Semaphore files "XW" + six hex digits + ".NOT", one per node.
#pragma once

#include <cstdint>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

Text HexByte(std::uint8_t value);
Text HexWord(std::uint16_t value);
Text HexLong(std::uint32_t value);

// The packed time below which a semaphore counts as stale.
std::int32_t AgeThreshold(std::uint32_t packedNow);

// Removes the node's semaphore and stale ones, and sets the node's semaphore
// for an incomplete mail packet; writes its entries through writeLogEntry.
void UpdateSemaphores(std::uint32_t semaphoreKey, const PathText& semaphoreDir,
                      const RunFlags& flags, LogEntryWriter writeLogEntry);
