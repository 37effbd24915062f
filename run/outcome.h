// The verdict: console, activity log, repair request and exit code.
#pragma once

// Never returns: ends the run with 0, 13, 14 or 15, or the writer's code.
// Reads the flags, addressText, transferLine, passwordPath and systemDir of
// runState. On an outbound call in auto mode it writes the poll, the file
// request (with the node's password in its subject) or the file send, and
// announces it in red; the password is never shown or logged.
[[noreturn]] void HandleOutcome();
