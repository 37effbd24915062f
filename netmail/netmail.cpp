// STUB: to be replaced by the stored message writer.
#include "netmail/netmail.h"
void WriteNetmail(NetmailRequest, bool& written) { written = false; }
