// STUB: to be replaced by the LASTCALL.FD reader.
#include "mailer/last_call.h"
BoundedText<71> AddressText(const NodeAddress&) { return {}; }
std::uint32_t SemaphoreKey(const NodeAddress&) { return 0; }
LastCallInfo ReadLastCall(const PathText&, RunFlags&, PathText&, std::uint32_t&) { return {}; }
