// STUB: to be replaced by the password file.
#include "sidefiles/password.h"
void ReadPassword(Text&, const PathText&, const PathText&, const PathText&) {}
