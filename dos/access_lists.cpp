// Access control lists read, cut and written as Linux keeps them in an
// extended attribute: a version word, then entries of a tag, permissions
// and an id, all little-endian.
#include "dos/access_lists.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "dos/little_endian.h"

namespace dos::access_lists {
namespace {

constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
constexpr std::size_t kEntrySize = 8;
constexpr std::uint16_t kEverything = 07;
constexpr std::uint16_t kReadWrite = 06;

// The word (2) or long (4) at at.
std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
  return width == 2 ? LittleEndianWord(data) : LittleEndianLong(data);
}

const Entry* Find(const List& list, std::uint16_t tag) {
  for (const Entry& entry : list) {
    if (entry.tag == tag) return &entry;
  }
  return nullptr;
}

bool InGroupClass(std::uint16_t tag) { return tag == kUser || tag == kOwningGroup || tag == kGroup; }

// What the source grants, entry by entry, as the kernel judges it.
struct Grants {
  std::uint16_t owner = 0;
  std::uint16_t others = 0;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> users;   // named users
  std::vector<std::pair<std::uint32_t, std::uint16_t>> groups;  // the owning group and named groups

  explicit Grants(const FileRights& source) {
    const Entry* mask = Find(source.list, kMask);
    std::uint16_t limit = mask != nullptr ? mask->permissions : kEverything;
    for (const Entry& entry : source.list) {
      std::uint16_t granted = InGroupClass(entry.tag) ? entry.permissions & limit : entry.permissions;
      if (entry.tag == kOwner) owner = granted;
      if (entry.tag == kOthers) others = granted;
      if (entry.tag == kUser) users.emplace_back(entry.id, granted);
      if (entry.tag == kOwningGroup) groups.emplace_back(source.group, granted);
      if (entry.tag == kGroup) groups.emplace_back(entry.id, granted);
    }
  }

  const std::uint16_t* User(std::uint32_t id) const {
    for (const auto& [user, granted] : users) {
      if (user == id) return &granted;
    }
    return nullptr;
  }

  // The most a user the source does not name surely has: as others, or as
  // a member of any one of its groups.
  std::uint16_t Unnamed() const {
    std::uint16_t least = others;
    for (const auto& group : groups) least &= group.second;
    return least;
  }
};

// Who the new file's entries name: its named users and its groups.
struct Names {
  std::set<std::uint32_t> users;
  std::set<std::uint32_t> groups;
};

// The least that the source grants any user who is neither the new file's
// owner nor named on it, and so may come under one of its group entries or
// its others: the source's owner and the users it names among them.
std::uint16_t UnnamedOnTheNewFile(const FileRights& source, const Grants& grants, std::uint32_t runUser,
                                  const Names& names) {
  std::uint16_t least = kEverything;
  if (source.owner != runUser && names.users.count(source.owner) == 0) least &= grants.owner;
  for (const auto& [user, granted] : grants.users) {
    if (user != runUser && names.users.count(user) == 0) least &= granted;
  }
  return least;
}

}  // namespace

bool Parse(std::string_view bytes, List& list) {
  list.clear();
  if (bytes.size() < 4 || (bytes.size() - 4) % kEntrySize != 0 || Little(bytes, 0, 4) != kVersion) return false;
  for (std::size_t at = 4; at < bytes.size(); at += kEntrySize) {
    Entry entry;
    entry.tag = static_cast<std::uint16_t>(Little(bytes, at, 2));
    entry.permissions = static_cast<std::uint16_t>(Little(bytes, at + 2, 2) & kEverything);
    entry.id = Little(bytes, at + 4, 4);
    if (entry.tag != kOwner && entry.tag != kUser && entry.tag != kOwningGroup && entry.tag != kGroup &&
        entry.tag != kMask && entry.tag != kOthers) {
      return false;
    }
    list.push_back(entry);
  }
  return Find(list, kOwner) != nullptr && Find(list, kOwningGroup) != nullptr && Find(list, kOthers) != nullptr;
}

std::string Compose(List list) {
  std::sort(list.begin(), list.end(),
            [](const Entry& a, const Entry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
  std::string bytes;
  PutLittleEndian(bytes, kVersion, 4);
  for (const Entry& entry : list) {
    PutLittleEndian(bytes, entry.tag, 2);
    PutLittleEndian(bytes, entry.permissions, 2);
    PutLittleEndian(bytes, entry.tag == kUser || entry.tag == kGroup ? entry.id : kNoId, 4);
  }
  return bytes;
}

List FromMode(unsigned mode) {
  return {{kOwner, static_cast<std::uint16_t>((mode >> 6) & 7), kNoId},
          {kOwningGroup, static_cast<std::uint16_t>((mode >> 3) & 7), kNoId},
          {kOthers, static_cast<std::uint16_t>(mode & 7), kNoId}};
}

bool IsMode(const List& list) {
  return std::none_of(list.begin(), list.end(), [](const Entry& entry) {
    return entry.tag == kUser || entry.tag == kGroup || entry.tag == kMask;
  });
}

unsigned ModeOf(const List& list) {
  unsigned mode = 0;
  for (const Entry& entry : list) {
    if (entry.tag == kOwner) mode |= static_cast<unsigned>(entry.permissions) << 6;
    if (entry.tag == kOwningGroup) mode |= static_cast<unsigned>(entry.permissions) << 3;
    if (entry.tag == kOthers) mode |= entry.permissions;
  }
  return mode;
}

List NoWiderList(const FileRights& source, std::uint32_t runUser, std::uint32_t newGroup, const List* inherited,
                 unsigned wanted, unsigned umask) {
  auto bits = [](unsigned mode, int shift) { return static_cast<std::uint16_t>((mode >> shift) & 7); };
  // What creating the file with the wanted mode gives it: the default list
  // cut by the mode (its mask, or its owning group without one), no umask;
  // else the mode less the umask.
  List made;
  if (inherited != nullptr) {
    made = *inherited;
    bool masked = Find(made, kMask) != nullptr;
    for (Entry& entry : made) {
      if (entry.tag == kOwner) entry.permissions &= bits(wanted, 6);
      if (entry.tag == kOthers) entry.permissions &= bits(wanted, 0);
      if (entry.tag == kMask || (entry.tag == kOwningGroup && !masked)) entry.permissions &= bits(wanted, 3);
    }
  } else {
    made = FromMode(wanted & ~umask & 0777);
  }
  const Entry* mask = Find(made, kMask);
  std::uint16_t limit = mask != nullptr ? mask->permissions : kEverything;
  Names names;
  for (const Entry& entry : made) {
    if (entry.tag == kUser && entry.id != runUser) names.users.insert(entry.id);
    if (entry.tag == kGroup) names.groups.insert(entry.id);
  }
  names.groups.insert(newGroup);

  Grants grants(source);
  std::uint16_t unnamed = UnnamedOnTheNewFile(source, grants, runUser, names);
  List list;
  bool named = false;
  for (Entry entry : made) {
    if (entry.tag == kMask) continue;
    if (InGroupClass(entry.tag)) entry.permissions &= limit;
    entry.permissions &= kReadWrite;
    if (entry.tag == kUser) {
      const std::uint16_t* user = grants.User(entry.id);
      entry.permissions &= entry.id == source.owner ? grants.owner : user != nullptr ? *user : grants.Unnamed();
      named = true;
    } else if (entry.tag == kOwningGroup || entry.tag == kGroup) {
      std::uint32_t id = entry.tag == kOwningGroup ? newGroup : entry.id;
      std::uint16_t granted = 0;
      for (const auto& [group, permissions] : grants.groups) {
        if (group == id) granted = permissions;
      }
      entry.permissions &= granted & unnamed;
      named = named || entry.tag == kGroup;
    } else if (entry.tag == kOthers) {
      std::uint16_t granted = grants.others & unnamed;
      // A member of a group of the source that the new file does not name is one of its others.
      for (const auto& [group, permissions] : grants.groups) {
        if (names.groups.count(group) == 0) granted &= permissions;
      }
      entry.permissions &= granted;
    }
    list.push_back(entry);
  }
  if (named) {
    // The mask grants what the entries it limits grant, and no more.
    std::uint16_t most = 0;
    for (const Entry& entry : list) {
      if (InGroupClass(entry.tag)) most |= entry.permissions;
    }
    list.push_back({kMask, most, kNoId});
  }
  return list;
}

unsigned CarriedBits(unsigned mode, bool listUnread) { return listUnread ? mode & 0700 : mode & 0777; }

FileRights RightsOf(unsigned bits, std::uint32_t owner, std::uint32_t group, std::string_view listBytes) {
  FileRights rights;
  rights.owner = owner;
  rights.group = group;
  if (listBytes.empty() || !Parse(listBytes, rights.list)) rights.list = FromMode(bits);
  return rights;
}

bool MayFollowLink(std::uint32_t linkOwner, std::uint32_t runUser, std::uint32_t directoryOwner) {
  return linkOwner == runUser || linkOwner == directoryOwner;
}

}  // namespace dos::access_lists
