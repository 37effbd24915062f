// STUB: to be replaced by the stamps' implementation.
#include "toolkit/stamps.h"
Text DateStamp() { return Text(); }
Text TimeStamp() { return Text(); }
Text FormatDateStamp(const platform::DateTime&, const platform::CountryInfo*) { return Text(); }
Text FormatTimeStamp(const platform::DateTime&, const platform::CountryInfo*) { return Text(); }
