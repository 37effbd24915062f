// STUB: to be replaced by the mailer-log scan.
#include "run/log_scan.h"
LogRing logRing;
void EmptyLogRing(LogRing& ring) { ring.heldLines = 0; ring.newestSlot = 0; }
void PushLogLine(LogRing&, std::string_view) {}
int FillLogRing(std::string_view, LogRing&) { return 0; }
void ScanMailerLog(const PathText&, RunFlags&, BoundedText<78>&) {}
Text TransferFileName(std::string_view) { return Text(); }
