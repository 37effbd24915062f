// The only way the program reaches the operating system: files, directory
// search, clock, country, environment, console and the end of the process.
// Everything above this folder speaks DOS: DOS path texts, DOS error numbers,
// packed DOS time stamps, code page 437 text. A port adds a backend folder
// beside platform/posix/ and keeps this header. What follows is what a
// caller may rely on on every host; how a host keeps it is noted beside each
// backend, in its own files.
//
// Every operation that can fail returns a Status (platform/status.h):
// success, or the DOS error number with what the failure was about, made
// where it failed.
//
// Threads: ReadAt and NextDataRegion may run on one open file from several
// threads at once, and so may ReportFailure and ErrorLine; a failure's
// Status is a value that no thread shares. Everything else belongs to the
// main thread: the console, the kept names of a directory, the
// temporary file and the start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Each concern of the layer in a header of its own; this one holds the
// process, its paths and its files, and brings the others along.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/status.h"

namespace platform {

// ---------------------------------------------------------------- start-up

// Takes the command line and the locale from the process, and decides once
// the console's character set and whether it shows colours. A standard
// input or standard error that is closed at start is first opened on the
// host's null device, so that no file the run opens takes its place; a
// closed standard output stays closed, its first write failing (6). A reader
// of standard output that went away makes a write fail instead of ending the
// process, and so does a write past the host's limit of a file's size (101,
// as on a full disk). Call once, first.
void StartUp(int argc, char** argv);

// The command-line arguments, in order, without the program name.
const std::vector<std::string>& ArgumentWords();

// Sets value to the variable's text and returns true; false when it is unset.
// A variable set to the empty text is set, its value empty.
bool GetEnvironment(std::string_view name, std::string& value);

// The host's kind, for the words of the help text, which name the host's
// own ways: where drive letters lead, and in which form the manual comes.
enum class HostKind { kPosix, kWindows };
HostKind ThisHostKind();

// The process's own number; used to give temporary files a name of their own.
std::uint32_t ProcessId();

// How many processors this process may run on (its affinity, not the
// machine's count); at least 1.
unsigned UsableProcessors();

// ---------------------------------------------------------------- paths

// What stands at a DOS path, looked at without opening, creating or
// changing anything. When the path resolves to no host path (a drive
// without its variable, a NUL) resolved is false and reason says why
// ("XFERWAT_DRIVE_E is not set"); the rest is then false.
struct PathProbe {
  bool resolved = false;
  std::string hostPath;  // in full: a relative one joined to the current directory
  std::string reason;
  bool exists = false;          // any entry, a dangling link too
  bool isFile = false;          // a regular file (through a link)
  bool isDirectory = false;     // a directory (through a link)
  bool isDevice = false;        // a device (NUL, CON, AUX, the host's null device, ...); with
                                // exists false, a device name whose device is missing
  bool readable = false;        // this process may read it
  bool writable = false;        // this process may write it, and a file is not read-only
  bool readOnly = false;        // an existing entry that nobody may write: read-only as DOS sees it
  bool parentExists = false;    // the directory that holds, or would hold, it
  bool parentWritable = false;  // an entry can be made or removed there
};
PathProbe Probe(std::string_view dosPath);

// ---------------------------------------------------------------- files
//
// A DOS path that ends in a separator names a directory: every operation
// below that opens, creates, renames or removes a file by name refuses it as
// a directory (5), or with 3 when the directory that would hold it is missing.

// An open file, or a closed one. What stands behind it is the host's file
// object (OpenedFile, platform/common/backend.h): only platform/ looks
// inside. A File is its only owner: moved, never copied. A symbolic link
// opened as itself by OpenEntryForRemoval can be neither read nor written.
class OpenedFile;
class File {
 public:
  File();
  explicit File(std::unique_ptr<OpenedFile> object);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // False for a file never opened, closed, or whose opening failed.
  bool IsOpen() const { return object_ != nullptr; }
  OpenedFile* object() const { return object_.get(); }

 private:
  std::unique_ptr<OpenedFile> object_;
};

// Who may read and write a file, as the host keeps it. What stands behind
// it is the host's own (HostAccess, platform/common/backend.h), shared by
// every copy; the default limits nothing.
struct HostAccess;
class FileAccess {
 public:
  FileAccess() = default;
  explicit FileAccess(std::shared_ptr<const HostAccess> host) : host_(std::move(host)) {}
  // False for the default: a file created with it gets the host's usual access.
  bool Limits() const { return host_ != nullptr; }
  const HostAccess* host() const { return host_.get(); }

 private:
  std::shared_ptr<const HostAccess> host_;
};

// Sets access to the access of an open file. A host that keeps no such
// thing the program can carry over leaves it at the default and returns 0.
Status AccessOf(File& file, FileAccess& access);

// Waits for the lock of an open file, held alone until the file is closed:
// processes that take it on the same file take turns. It stops no read or
// write, and a file system without such locks goes on without it.
Status HoldLockAlone(File& file);

// Opens an existing regular file for reading and writing. Fails for a
// missing file (2, or 3 when a directory on the way is missing or a link
// loops), a directory, a read-only file whatever the rights of the user the
// process runs as, a FIFO, a socket or a device (5). Never blocks on opening.
Status OpenRecordFile(std::string_view dosPath, File& file);

// Like OpenRecordFile, for an entry that is about to be removed. A symbolic
// link is never followed: it opens as itself (a handle that needs only
// CloseFile), so that DeleteFile then removes the link.
Status OpenEntryForRemoval(std::string_view dosPath, File& file);

// Reads exactly size bytes from the current position; 100 when fewer remain,
// 103 for a closed file, 104 for one not open for input.
Status ReadRecord(File& file, void* buffer, std::size_t size);

// Reads up to size bytes from the current position; got 0 at the end.
Status ReadBlock(File& file, void* buffer, std::size_t size, std::size_t& got);

// Reads up to size bytes at offset, without moving the current position.
// Safe from several threads on one file.
Status ReadAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got);

// Where the file's data lie at or after offset: dataStart is the first byte
// there that is not in a hole, dataEnd the start of the hole after it; every
// byte in [offset, dataStart) reads as zero. With no data after offset both
// are the file's length, or offset when that is larger. A host that cannot
// tell sets dataStart to offset and dataEnd to the largest offset: all data.
// Moves the current position anywhere, so read such a file with ReadAt.
// Safe from several threads on one file.
Status NextDataRegion(File& file, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd);

// Creates a file, with the access the host gives a new file, or empties an
// existing one, for writing. A symbolic link at the final name is never followed (5); a FIFO,
// a device, a directory and a read-only file are refused (5).
Status CreateFile(std::string_view dosPath, File& file);

// Creates a new file for writing; fails with 80 when any entry of that name
// exists, a symbolic link included.
Status CreateNewFile(std::string_view dosPath, File& file);

// Opens an existing regular file for appending (2 when it is missing; 5 for a
// read-only or special file). A symbolic link at the name, and each link it
// leads to, is followed only when it belongs to the user the process runs as
// or to the owner of the directory that holds it; any other link is refused
// (5) and what it points to stays untouched. When a byte 0x1A stands in its last 128 bytes,
// the file is first cut at the first such byte. Every WriteBytes call then
// lands at the end as one piece, also beside other processes appending to
// the same file. The cut and the appends of processes that follow these
// rules exclude each other through a lock on the file: an append never lands
// between the cut's look at the last 128 bytes and the cut, so that a block
// another process appended after its own cut stays.
Status OpenAppend(std::string_view dosPath, File& file);

// Writes all bytes with one call; 101 when not all of them could be written,
// 103 when the file is closed, 105 when it is not open for output. On a file
// opened for appending, the part written before such a failure after its
// last line end is taken back while the file still ends with it, so that no
// half line stays behind and the whole lines before it do; the look and the
// taking back hold the file's lock alone.
Status WriteBytes(File& file, std::string_view bytes);

// Creates a new file as CreateNewFile does and guards it as the run's
// temporary file until StoreTemporaryFile or ReleaseTemporaryFile: when a
// request from outside to end the process arrives meanwhile, the file is
// removed and the process then ends as that request ends it (at once, or,
// where the host lets the request wait, at the latest when the file is
// stored or let go; such a host holds them for the calling thread, so the
// file is made, stored and let go on the main thread while no other thread
// runs). One file is guarded at a
// time; a new one takes the place of the last. The last name is the run's
// own and taken as given: no entry of it in another case is looked for, so
// no listing of the directory is read. From its creation on, the file is no
// wider than noWiderThan (another file's AccessOf) and than the host gives a
// new file anyway: nobody who may not read that other file may read it,
// also where the directory gives new files a group of its own (the file
// then takes the other file's group where the host allows, else it keeps
// no access for its group).
Status CreateTemporaryFile(std::string_view dosPath, File& file, const FileAccess& noWiderThan = {});

// Lets go of the guarded temporary file, removed by now: a request to end
// the process no longer touches its name, and one that waited ends it now.
void ReleaseTemporaryFile();

// Renames the guarded temporary file as RenameNoReplace does, and the rename
// decides how the run ends: a request to end the process that came while the
// file was guarded ends it first, the file taken along; once the file stands
// at its new name, its guard is let go and every request to end the process
// that can wait waits until the process ends, so that the run ends with what
// it stored. Not stored, the file stays guarded as before.
Status StoreTemporaryFile(std::string_view fromDosPath, std::string_view toDosPath);

// Makes the file's written bytes durable on the disk.
Status FlushToDisk(File& file);

// Closes the file; closing a closed file fails with 103.
Status CloseFile(File& file);

// Renames a file within its directory. Never replaces anything: fails with
// 80 when an entry of the target name exists in any case of its letters, or
// when one appears at the same moment. A file system that can neither rename
// without replacing nor link a second name first claims the target name with
// a new empty file of its own and renames onto that claim only while the
// claim is still there; for that moment the name holds an empty file.
Status RenameNoReplace(std::string_view fromDosPath, std::string_view toDosPath);

// Removes a file, or a symbolic link itself (never its target); 5 for a
// directory.
Status DeleteFile(std::string_view dosPath);

// Cuts the run's temporary file (CreateTemporaryFile's, not yet released)
// to nothing, for a file that cannot be removed: no byte of it stays. Its
// last name is taken as given. Where the host still holds the file open
// from its creation, its permissions do not matter (a file as narrow as a
// read-only password file is emptied too).
Status EmptyTemporaryFile(std::string_view dosPath);

// The stamp limit of RemoveOpenedEntry that removes an entry whatever its age.
inline constexpr std::uint32_t kAnyStamp = 0xFFFFFFFF;

// Removes the entry at dosPath only while it is still the very entry that
// file holds open from OpenEntryForRemoval (a symbolic link as itself, never
// its target) and its modification time, packed as SearchDirectory packs it,
// is below removeBelow (kAnyStamp: whatever its age); file stays open. The
// name is first moved atomically to a hidden name of this run in the same
// directory, and only what was moved is judged, so an entry set at the name
// by someone else is never removed. A request from outside to end the
// process waits until the entry is gone or back at its name. Returns 0 when removed; 2 when nothing
// stands at the name, or when it holds another entry or one not below
// removeBelow any more: that entry is put back at its name, never over one
// set there meanwhile (then it is removed, and the one set stays); 103 for a
// closed file; else the DOS error of the failed move or removal (5 when the
// directory cannot be written, or bars this user or any from it), the entry
// then back at its name, its detail "renaming to a hidden name" or
// "removing". Withheld, the refusals that the host's looks foretell come as
// the move would meet them.
Status RemoveOpenedEntry(File& file, std::string_view dosPath, std::uint32_t removeBelow);

// ---------------------------------------------------------------- reading

// Opens an existing regular file for reading only. A FIFO, a device or a
// directory is refused (5); a read-only file opens. The DOS rules of its
// text lines are dos/text.h's.
Status OpenReadOnly(std::string_view dosPath, File& file);

// ---------------------------------------------------------------- directory search

struct DirectoryEntry {
  std::string name;         // the entry's own name as the host spells it
  std::uint32_t stamp = 0;  // modification time, local, packed DOS form
  std::uint8_t attributes = 0;
};

enum Attribute : std::uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolume = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

// Lists the entries of a directory that the last component of pattern
// matches (* any run of characters, ? exactly one, ignoring case), in byte
// order of their names, never "." and "..". Attributes: 0x10 a directory,
// 0x20 any other entry, 0x01 added without write bits, 0x02 added for a name
// that starts with a dot. An entry is listed when it has no attribute outside
// mask, read-only and archive aside; 0x3F lists every kind. The stamp is the
// entry's own modification time (a link's, not its target's), 1980-01-01
// 00:00:00 before 1980 and 2107-12-31 23:59:58 after 2107. A missing
// directory lists nothing.
std::vector<DirectoryEntry> SearchDirectory(std::string_view pattern, std::uint8_t mask);

// The names of the entries that the last component of pattern matches, as
// SearchDirectory matches them, never "." and "..": entries of every kind,
// from the directory's listing alone (no entry is looked at), in no order
// to rely on. A missing directory lists nothing.
std::vector<std::string> ListNames(std::string_view pattern);

// Calls visit with each name that ListNames(pattern) gives, without a copy
// of a kept listing: a crowded directory is gone through once.
void VisitNames(std::string_view pattern, const std::function<void(const std::string&)>& visit);

// Keeps the names of a directory until ForgetDirectoryNames, read once on
// first use: meanwhile ListNames and SearchDirectory of it (each entry
// looked at now, one gone meanwhile not listed) and the lookup of a name in
// it (HostPath; in a crowded directory the exact name is asked for first)
// take them from that one listing, which the program's own creating,
// renaming and removing there keeps true, and the directory's own path is
// looked up once. Entries that others make there meanwhile are reached only
// by their exact name, and a rename still never replaces one. Several
// directories may be kept at once; keeping one that is kept already takes a
// new look there. ForgetDirectoryNames lets go of one, or without a
// directory of all.
void KeepDirectoryNames(std::string_view dosDirectory);
void ForgetDirectoryNames(std::string_view dosDirectory);
void ForgetDirectoryNames();

// ---------------------------------------------------------------- the end of the process

// Ends the process: the console's last bytes go out (on a terminal that got
// colours, their reset), then it exits with exitCode, 0 to 255.
[[noreturn]] void ExitProcess(int exitCode);

}  // namespace platform
