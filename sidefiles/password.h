// The optional password file for file requests.
#pragma once

#include "toolkit/bounded_text.h"

// Sets passwordText to the password of the last line for addressText; leaves
// it alone when no line matches. The default file is systemDir + "xferwat.pwd".
void ReadPassword(Text& passwordText, const PathText& passwordPath,
                  const PathText& systemDir, const PathText& addressText);
