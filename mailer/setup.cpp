// STUB: to be replaced by the SETUP.FD readers.
#include "mailer/setup.h"
MailerSetup SetupFromRecord(const SetupRecord&) { return MailerSetup{}; }
MailerSetup LoadMailerSetup() { return MailerSetup{}; }
void ReadSetupRecord(SetupRecord&) {}
