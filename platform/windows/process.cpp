// The end of the process.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {

void ExitProcess(int exitCode) {
  detail::FinishConsole();
  std::exit(exitCode & 0xFF);
}

}  // namespace platform
