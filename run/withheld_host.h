// The check's host: the changes of a run withheld and recorded instead of
// made, and a console that shows nothing; a wrapper of the host in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace run {

// After WithholdChanges every operation above goes through a wrapper of the
// host: a call that would write, create, empty, cut, rename or remove does
// none of it but returns what the host would return, judged by the host's
// real looks (the directory there may be written, the name is free, the
// existing file opens for writing as it would, the tail holds an end
// mark), and the change is recorded instead. A file it "created" takes
// writes that are recorded, not done; the entries it made, moved and
// removed stand so for the rest of the process. Reading, opening and
// searching go on for real. Nothing on the disk changes from then on. What
// no look can foresee (a full disk, a console that fails) is not judged.
// For the check mode; call once, from the main thread.
void WithholdChanges();

struct WithheldChange {
  enum class Kind { kCreate, kEmpty, kCut, kWrite, kRename, kRemove };
  Kind kind = Kind::kCreate;
  std::string dosPath;    // the entry changed; for kRename its old name
  std::string toDosPath;  // kRename: the new name
  std::string bytes;      // kWrite: every byte written to the file, in order
  std::uint64_t at = 0;   // kCut: the length the file would be cut to
};

// The changes withheld so far, in the order the run asked for them; the
// writes to one file are one kWrite, where its first write stood.
const std::vector<WithheldChange>& WithheldChanges();

// While muted, the console takes every write and shows none of it; the
// check's wrapper mutes it, so call it after WithholdChanges.
void MuteConsole(bool muted);

}  // namespace run
