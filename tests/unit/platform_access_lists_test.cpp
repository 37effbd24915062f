// Access control lists as Linux keeps them, and the list of a new file no
// wider than another: cases with users and groups that the host's own
// accounts cannot lay out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/access_lists.h"

namespace {

namespace lists = dos::access_lists;
using lists::Entry;
using lists::List;

// The list as getfacl shows it, short: "u::rw- u:7:r-- g::r-- m::r-- o::---".
std::string Shown(const List& list) {
  List sorted;
  EXPECT_TRUE(lists::Parse(lists::Compose(list), sorted));
  std::string text;
  for (const Entry& entry : sorted) {
    const char* kind = entry.tag == lists::kOwner || entry.tag == lists::kUser         ? "u:"
                       : entry.tag == lists::kOwningGroup || entry.tag == lists::kGroup ? "g:"
                       : entry.tag == lists::kMask                                      ? "m:"
                                                                                        : "o:";
    text += text.empty() ? "" : " ";
    text += kind;
    if (entry.tag == lists::kUser || entry.tag == lists::kGroup) text += std::to_string(entry.id);
    text += ":";
    text += (entry.permissions & 4) ? 'r' : '-';
    text += (entry.permissions & 2) ? 'w' : '-';
    text += (entry.permissions & 1) ? 'x' : '-';
  }
  return text;
}

constexpr std::uint32_t kNoId = 0xFFFFFFFF;

TEST(AccessListRules, AListReadsBackAsWrittenAndOtherBytesAreNoList) {
  List list = {{lists::kOthers, 0, kNoId},      {lists::kUser, 6, 7},  {lists::kOwner, 6, kNoId},
               {lists::kOwningGroup, 4, kNoId}, {lists::kMask, 6, kNoId}};
  List read;
  ASSERT_TRUE(lists::Parse(lists::Compose(list), read));
  EXPECT_EQ(Shown(read), "u::rw- u:7:rw- g::r-- m::rw- o::---");
  std::string bytes = lists::Compose(list);
  EXPECT_FALSE(lists::Parse(bytes.substr(0, bytes.size() - 1), read));
  EXPECT_FALSE(lists::Parse(std::string("\x01\0\0\0", 4) + bytes.substr(4), read));
  EXPECT_FALSE(lists::Parse(lists::Compose({{lists::kOwner, 6, kNoId}, {lists::kOwningGroup, 4, kNoId}}), read));
}

struct NoWiderCase {
  const char* what;
  List source;
  std::uint32_t newGroup = 10;
  std::vector<Entry> inherited;  // the directory's default list; empty: none
  unsigned wanted;               // the source's mode, read and write bits
  std::string shown;
};

// The source belongs to user 0 and group 10; the run's user is 0, its umask 022.
TEST(AccessListRules, ANewFileGrantsNoUserOrGroupMoreThanTheSource) {
  const List plain0640 = lists::FromMode(0640);
  const List dflt = {{lists::kOwner, 7, kNoId},
                     {lists::kUser, 6, 7},
                     {lists::kOwningGroup, 5, kNoId},
                     {lists::kMask, 7, kNoId},
                     {lists::kOthers, 5, kNoId}};
  const NoWiderCase cases[] = {
      {"a mode, the same group", plain0640, 10, {}, 0640, "u::rw- g::r-- o::---"},
      {"a mode, another group", plain0640, 20, {}, 0640, "u::rw- g::--- o::---"},
      {"others, the same group", lists::FromMode(0604), 10, {}, 0604, "u::rw- g::--- o::r--"},
      {"others, another group: its members count as others", lists::FromMode(0604), 20, {}, 0604,
       "u::rw- g::--- o::---"},
      {"a named user, the mode showing the mask",
       {{lists::kOwner, 6, kNoId}, {lists::kUser, 4, 5}, {lists::kOwningGroup, 0, kNoId}, {lists::kMask, 4, kNoId},
        {lists::kOthers, 0, kNoId}},
       10, {}, 0640, "u::rw- g::--- o::---"},
      {"a default entry the source grants nothing", plain0640, 10, dflt, 0640,
       "u::rw- u:7:--- g::r-- m::r-- o::---"},
      {"a default entry the source grants reading",
       {{lists::kOwner, 6, kNoId}, {lists::kUser, 4, 7}, {lists::kOwningGroup, 4, kNoId}, {lists::kMask, 4, kNoId},
        {lists::kOthers, 0, kNoId}},
       10, dflt, 0640, "u::rw- u:7:r-- g::r-- m::r-- o::---"},
      {"a user the source shuts out may be of any group and among others",
       {{lists::kOwner, 6, kNoId}, {lists::kUser, 0, 9}, {lists::kOwningGroup, 4, kNoId}, {lists::kMask, 4, kNoId},
        {lists::kOthers, 4, kNoId}},
       10, {}, 0644, "u::rw- g::--- o::---"},
      {"a group of the source's that the new file does not name",
       {{lists::kOwner, 6, kNoId}, {lists::kOwningGroup, 4, kNoId}, {lists::kGroup, 0, 30},
        {lists::kMask, 4, kNoId}, {lists::kOthers, 4, kNoId}},
       10, {}, 0644, "u::rw- g::r-- o::---"},
  };
  for (const NoWiderCase& c : cases) {
    lists::FileRights source{c.source, 0, 10};
    List fitted = lists::NoWiderList(source, 0, c.newGroup, c.inherited.empty() ? nullptr : &c.inherited, c.wanted,
                                     022);
    EXPECT_EQ(Shown(fitted), c.shown) << c.what;
  }
}

// A password file whose list cannot be read lends only its owner's bits; one
// whose list is read lends the list, and one without a list its mode.
TEST(AccessLists, ASourceLendsItsListOrWhatItsModeSurelyGrants) {
  EXPECT_EQ(lists::CarriedBits(0100640, false), 0640u);
  EXPECT_EQ(lists::CarriedBits(0100640, true), 0600u);
  List read = {{lists::kOwner, 6, kNoId}, {lists::kUser, 4, 5}, {lists::kOwningGroup, 0, kNoId},
               {lists::kMask, 4, kNoId}, {lists::kOthers, 0, kNoId}};
  lists::FileRights withList = lists::RightsOf(0640, 1, 10, lists::Compose(read));
  EXPECT_EQ(Shown(withList.list), Shown(read));
  EXPECT_EQ(withList.owner, 1u);
  EXPECT_EQ(withList.group, 10u);
  EXPECT_EQ(Shown(lists::RightsOf(0640, 1, 10, "").list), "u::rw- g::r-- o::---");
  EXPECT_EQ(Shown(lists::RightsOf(0640, 1, 10, "no list").list), "u::rw- g::r-- o::---");
}

// A link is followed when this user or the directory's owner made it.
TEST(AccessLists, ALinkIsFollowedOnlyWhenThisUserOrTheDirectorysOwnerOwnsIt) {
  EXPECT_TRUE(lists::MayFollowLink(1000, 1000, 0));
  EXPECT_TRUE(lists::MayFollowLink(0, 1000, 0));
  EXPECT_FALSE(lists::MayFollowLink(1001, 1000, 0));
}

}  // namespace
