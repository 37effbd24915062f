// Stored netmail messages in the mailer's netmail directory.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

struct NetmailRequest {
  BoundedText<35> fromName;
  BoundedText<35> toName;
  BoundedText<71> subject;
  BoundedText<71> flagsText;
  BoundedText<71> pidText;
  BoundedText<15> destAddress;
  std::uint16_t attributes = 0;
};

// Writes the request as a complete message under the next free number.
// Returns with written true, or ends the run with 5, 4, 25, 24 or 23.
void WriteNetmail(NetmailRequest request, bool& written);
