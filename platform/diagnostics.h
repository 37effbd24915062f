// The lines on standard error that tell why a run failed, or what failed
// on the way of a run that goes on.
#pragma once

#include <string_view>

#include "platform/status.h"

namespace platform {

// Writes "xferwat: " and text as one line to standard error. Standard
// output never sees it; a failure to write it is ignored.
void ErrorLine(std::string_view text);

// Tells on standard error why the run ends with a failure, as one line
// "xferwat: <what>: <DOS path> (<host path>): <reason>". The host path is
// "(no host path)" when the DOS path resolves to none (a drive without its
// variable). With neither dosPath nor reason the line is "xferwat: <what>".
// Every call writes its line; that a run tells one failure alone is run/'s
// business (run/failures.h).
void ReportFailure(std::string_view what, std::string_view dosPath = {}, std::string_view reason = {});

// ReportFailure for the failure that status carries: when its detail is on
// dosPath, the line gives the detail's host path and reason.
void ReportFailure(std::string_view what, std::string_view dosPath, const Status& status);

}  // namespace platform
