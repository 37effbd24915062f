// Date and time texts in the country's format, for the activity log and the
// date field of a netmail message.
#pragma once

#include "platform/platform.h"
#include "toolkit/bounded_text.h"

// The date as the country orders it, weekday first: "Mon 5 Apr 93".
Text DateStamp();

// hh:mm:ss with the country's separator.
Text TimeStamp();

// The same from a given date and country; country is null when the
// country service failed.
Text FormatDateStamp(const platform::DateTime& now, const platform::CountryInfo* country);
Text FormatTimeStamp(const platform::DateTime& now, const platform::CountryInfo* country);
