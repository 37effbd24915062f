// POSIX access control lists as Linux keeps them (the extended attributes
// system.posix_acl_access and system.posix_acl_default), and the list of a
// new file that no one may read who may not read another file: the rule
// that keeps a message with a password no wider than the password file; and
// which links an append may follow.
// Pure rules and bytes, no host call; the POSIX backend reads and writes
// the lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos::access_lists {

// The kinds of entry, as the attribute numbers them.
enum Tag : std::uint16_t {
  kOwner = 0x01,        // the file's owner
  kUser = 0x02,         // a named user
  kOwningGroup = 0x04,  // the file's group
  kGroup = 0x08,        // a named group
  kMask = 0x10,         // the most any named user and any group is granted
  kOthers = 0x20,
};

// Read 4, write 2, execute 1.
struct Entry {
  std::uint16_t tag = kOwner;
  std::uint16_t permissions = 0;
  std::uint32_t id = 0;  // the user or group of kUser and kGroup
};

using List = std::vector<Entry>;

// The entries of an attribute's bytes; false when they are no list of a
// version this reads (2), or a list without its owner, group or others.
bool Parse(std::string_view bytes, List& list);

// The attribute's bytes of a list, its entries in the order Linux asks.
std::string Compose(List list);

// The list that a mode alone gives: owner, owning group, others.
List FromMode(unsigned mode);

// Whether the list says no more than a mode (no named entry, no mask), and
// that mode.
bool IsMode(const List& list);
unsigned ModeOf(const List& list);

// Who may read a file: its list (FromMode when it has none), owner and group.
struct FileRights {
  List list;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// What a new file made by runUser in group newGroup may grant, so that no
// user and no group gets more than the source file grants them: created
// with the source's mode read and write bits (wanted), it takes the
// directory's default list where it has one (inherited), else wanted less
// the umask; then each entry is cut to what the source grants everyone it
// may apply to, whatever groups they belong to (a group the source does not
// name gets nothing), and execute is never granted. The new file's owner keeps
// wanted's owner bits.
List NoWiderList(const FileRights& source, std::uint32_t runUser, std::uint32_t newGroup, const List* inherited,
                 unsigned wanted, unsigned umask);

// The bits of a file's mode that tell who may read it: all of them, or,
// where the file has a list that could not be read, the owner's alone, since
// the group bits may then be a mask over entries that grant less.
unsigned CarriedBits(unsigned mode, bool listUnread);

// What a new file is cut to (NoWiderList's source): the source's list as
// read (listBytes), else what its mode's bits give.
FileRights RightsOf(unsigned bits, std::uint32_t owner, std::uint32_t group, std::string_view listBytes);

// Linux's rule for symbolic links in shared directories (protected_symlinks),
// which appending keeps whatever the directory's mode: a link is followed
// only when it belongs to the user the process runs as or to the owner of
// the directory that holds it.
bool MayFollowLink(std::uint32_t linkOwner, std::uint32_t runUser, std::uint32_t directoryOwner);

}  // namespace dos::access_lists
