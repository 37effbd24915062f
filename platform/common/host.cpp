// The host that the seam's operations go through: the system's own, or a
// wrapper put in its place for a while (the check, a test).
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Set from the main thread only, before the operations it is to see.
Host* current = nullptr;
bool consoleMuted = false;

}  // namespace

Host& TheHost() { return current != nullptr ? *current : SystemHost(); }

void UseHost(Host* host) { current = host; }

void MuteConsole(bool muted) { consoleMuted = muted; }

bool ConsoleMuted() { return consoleMuted; }

}  // namespace platform
