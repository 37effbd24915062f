// Host error numbers to DOS error numbers, in one place.
#pragma once

namespace platform {

// The DOS error number for a failed host call's errno.
int DosErrorFromErrno(int hostError);

}  // namespace platform
