// Who may read a file, as the host keeps it: the mode, and on Linux the
// access control list behind it, whose mask the mode's group bits show;
// and a new file given no more than another file grants.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "dos/access_lists.h"
#include "platform/posix/host.h"
#include "platform/platform.h"

// The lists are Linux's extended attributes; elsewhere none can be read.
#if defined(__linux__) && !defined(XFERWAT_PORTABLE_POSIX)
#include <sys/xattr.h>
#define XFERWAT_ACCESS_LISTS 1
#else
#define XFERWAT_ACCESS_LISTS 0
#endif

namespace platform {
namespace {

namespace lists = dos::access_lists;

#if XFERWAT_ACCESS_LISTS
constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";

// The bytes of a list attribute: 1 read, 0 none there (or none on this
// file system), -1 unreadable.
template <typename Get>
int ReadList(Get get, std::string& bytes) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = get(nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP ? 0 : -1;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    ssize_t got = get(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return 1;
    }
    // Grown meanwhile: asked again.
    if (errno != ERANGE) return errno == ENODATA || errno == ENOTSUP ? 0 : -1;
  }
  return -1;
}
#endif

}  // namespace

// Where the list cannot be read, or no list can be read at all, only the
// owner's bits are carried (CarriedBits).
Status PosixFile::AccessOf(FileAccess& access) {
  const int handle = handle_;
  struct stat info;
  if (fstat(handle, &info) != 0) return DosErrorFromErrno(errno);
  auto host = std::make_shared<HostAccess>();
  host->group = static_cast<std::uint32_t>(info.st_gid);
  host->owner = static_cast<std::uint32_t>(info.st_uid);
  bool unread = true;
#if XFERWAT_ACCESS_LISTS
  std::string bytes;
  int found = ReadList([&](void* to, std::size_t size) { return fgetxattr(handle, kAccessList, to, size); }, bytes);
  lists::List list;
  unread = found != 0 && !(found == 1 && lists::Parse(bytes, list));
  if (found == 1 && !unread) host->list = bytes;
#endif
  host->bits = lists::CarriedBits(info.st_mode, unread);
  access = FileAccess(std::move(host));
  return Status::Ok();
}

void FitToAccess(int handle, const std::string& hostPath, const HostAccess& noWiderThan) {
  auto group = static_cast<gid_t>(noWiderThan.group);
  struct stat info;
  if (fstat(handle, &info) != 0) return;
  // The other file's group where the host allows; else the one the file got.
  if (info.st_gid != group && fchown(handle, static_cast<uid_t>(-1), group) == 0) info.st_gid = group;
  lists::FileRights source = lists::RightsOf(noWiderThan.bits, noWiderThan.owner, noWiderThan.group, noWiderThan.list);
  unsigned wanted = 0666 & noWiderThan.bits;
  mode_t mask = umask(0);
  umask(mask);
  lists::List inherited;
  bool inherits = false;
#if XFERWAT_ACCESS_LISTS
  std::string bytes;
  const std::string directory = ParentOf(hostPath);
  int found =
      ReadList([&](void* to, std::size_t size) { return getxattr(directory.c_str(), kDefaultList, to, size); }, bytes);
  if (found < 0 || (found == 1 && !lists::Parse(bytes, inherited))) return;
  inherits = found == 1;
#else
  (void)hostPath;
#endif
  lists::List fitted =
      lists::NoWiderList(source, static_cast<std::uint32_t>(geteuid()), static_cast<std::uint32_t>(info.st_gid),
                         inherits ? &inherited : nullptr, wanted, static_cast<unsigned>(mask));
  if (!inherits && lists::IsMode(fitted)) {
    (void)fchmod(handle, static_cast<mode_t>(lists::ModeOf(fitted)));
    return;
  }
#if XFERWAT_ACCESS_LISTS
  // The whole list at once: a mode alone would open the inherited entries
  // as far as its group bits.
  std::string composed = lists::Compose(fitted);
  (void)fsetxattr(handle, kAccessList, composed.data(), composed.size(), 0);
#endif
}

}  // namespace platform
