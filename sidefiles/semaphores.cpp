// STUB: to be replaced by the semaphore files.
#include "sidefiles/semaphores.h"
Text HexByte(std::uint8_t) { return Text(); }
Text HexWord(std::uint16_t) { return Text(); }
Text HexLong(std::uint32_t) { return Text(); }
std::int32_t AgeThreshold(std::uint32_t now) { return static_cast<std::int32_t>(now - 3600); }
void UpdateSemaphores(std::uint32_t, const PathText&, const RunFlags&, LogEntryWriter) {}
