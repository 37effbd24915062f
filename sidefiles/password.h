// The optional password file for file requests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "toolkit/bounded_text.h"

// The password file: passwordPath, or systemDir + "xferwat.pwd" when it is empty.
Text PasswordFilePath(const PathText& passwordPath, const PathText& systemDir);

// Sets passwordText to the password of the last line for addressText; leaves
// it alone when no line matches. The default file is systemDir + "xferwat.pwd".
// A line ends with CR, CR LF or LF alone, and 0x1A ends the text. Only the
// first 40 characters of a line count; a line is the node's when it starts
// with addressText and no digit follows, so that no other node, point or zone
// whose address merely contains this one ever gets its password. For point 0
// the address may also stand without its point (2:246/1 for 2:246/1.0), then
// followed by neither a digit nor a point. Every blank and TAB of what
// follows the address is dropped. A file that cannot be opened leaves the
// password empty, its path in path and why in notOpened, for the run to
// tell; the password itself is never shown. A UTF-8 byte order
// mark at the start of the file, as some editors write, is no part of the
// first line. When access is given
// and the file opens, it is set to the file's access, which whatever carries
// the password keeps to. Returns the failure of a look, a read or the close,
// for the run to end with as a run-time error.
platform::Status ReadPassword(Text& passwordText, const PathText& passwordPath, const PathText& systemDir,
                              const PathText& addressText, platform::FileAccess* access = nullptr,
                              platform::Status* notOpened = nullptr, Text* path = nullptr);

// What a look at the password file finds for a node, for the check.
struct PasswordFileLook {
  bool opened = false;
  bool nodeLine = false;           // a line is the node's, as ReadPassword reads them
  std::vector<std::string> hints;  // when none is: what in the file may be why
};

// Reads the file at path as ReadPassword does, without a word on the
// console, and tells whether a line is the node's. When none is, the hints
// name what it sees that may be why: a file in UTF-16, a line that would be
// the node's but for the blanks or the byte order mark it starts with. A
// read that fails ends the look where it failed.
PasswordFileLook LookAtPasswordFile(std::string_view path, const PathText& addressText);
