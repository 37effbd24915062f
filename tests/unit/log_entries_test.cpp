// The activity log's entries: every kind written by the table reads back
// as the same kind and fields, and the texts the log has always held stand.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sidefiles/log_entries.h"

namespace {

TEST(LogEntries, EveryKindReadsBackAsWritten) {
  // Fields that hold the texts of other kinds too.
  const std::string names[] = {"NODELIST.Z51", "A from B", "", "File to x incomplete sent"};
  std::set<EntryKind> seen;
  for (const EntryForm& form : kEntryForms) {
    seen.insert(form.kind);
    // Comparing addresses shows that the lookup by kind finds this very row; a second row of the
    // same kind would fail here.
    EXPECT_EQ(&FormOf(form.kind), &form);
    for (const std::string& name : names) {
      // Only a form of two fields takes the odd names, as its first field. "A from B" sent by
      // 1:2/3.4 gives "A from B from 1:2/3.4", which must be split at the last " from ". A form
      // without fields is handed an address too, which must leave no trace in what is read back.
      std::string first = form.fields == 2 ? name : "2:246/1.0";
      std::string second = form.fields == 2 ? "1:2/3.4" : "";
      LogEntry entry = MakeEntry(form.kind, first, second);
      EXPECT_EQ(entry.prefix, form.prefix);
      std::optional<EntryFields> read = ReadEntry(entry.prefix, entry.text);
      ASSERT_TRUE(read) << entry.text;
      EXPECT_EQ(read->kind, form.kind) << entry.text;
      EXPECT_EQ(read->form, &form) << entry.text;
      EXPECT_EQ(read->first, form.fields >= 1 ? first : "") << entry.text;
      EXPECT_EQ(read->second, second) << entry.text;
    }
  }
  // As many different kinds as rows: no kind is listed twice.
  EXPECT_EQ(seen.size(), std::size(kEntryForms));
}

// The log's reader counts a broken transfer and a repair by the row's
// place: within the counts there are, and every count has its rows.
TEST(LogEntries, EveryBrokenTransferAndRepairIsCountedAndEveryCountHasItsKind) {
  // Each number is checked to be in range, so a set as large as the number of counts leaves no
  // count without a row. Two rows may share a count.
  std::set<int> broken;
  std::set<int> repairs;
  for (const EntryForm& form : kEntryForms) {
    if (form.meaning == EntryMeaning::kBroken) {
      EXPECT_TRUE(form.counted >= 0 && form.counted < kBrokenKinds) << form.before;
      broken.insert(form.counted);
    } else if (form.meaning == EntryMeaning::kRepair) {
      EXPECT_TRUE(form.counted >= 0 && form.counted < kRepairKinds) << form.before;
      repairs.insert(form.counted);
      EXPECT_EQ(form.fields, 1) << form.before;  // the node's address
    }
  }
  EXPECT_EQ(broken.size(), static_cast<std::size_t>(kBrokenKinds));
  EXPECT_EQ(repairs.size(), static_cast<std::size_t>(kRepairKinds));
}

TEST(LogEntries, TheTextsAsTheLogHoldsThem) {
  struct Case {
    EntryKind kind;
    const char* first;
    const char* second;
    char prefix;
    const char* text;
  };
  // Writing and reading back would still agree if a text were changed in the table, so the texts
  // are spelled out here. Logs already written hold them, and a changed text would no longer be
  // recognized in those.
  const Case cases[] = {
      {EntryKind::kSemaphoreRemoved, "C:\\FD\\XW0002EA.NOT", "", '!', "Semaphore-file C:\\FD\\XW0002EA.NOT removed!"},
      {EntryKind::kSemaphoreSet, "C:\\FD\\XW0002EA.NOT", "", '!', "Semaphore-file C:\\FD\\XW0002EA.NOT set!"},
      {EntryKind::kSemaphoreNotSet, "Q:\\XW0002EA.NOT", "", '!', "Semaphore-file Q:\\XW0002EA.NOT could not be set!"},
      {EntryKind::kNoProblem, "", "", '>', "No problem, received/sent Files OK!"},
      {EntryKind::kMailPacketBroken, "2:246/1.0", "", '!', "Mailpacket from 2:246/1.0 incomplete received"},
      {EntryKind::kFileReceivedBroken, "NODELIST.Z51", "2:246/1.0", '!',
       "File NODELIST.Z51 from 2:246/1.0 incomplete received"},
      {EntryKind::kFileSentBroken, "2:246/1.0", "", '!', "File to 2:246/1.0 incomplete sent"},
      {EntryKind::kPollWritten, "2:246/1.0", "", 'P', "New poll to 2:246/1.0 initiated"},
      {EntryKind::kRequestWritten, "2:246/1.0", "", 'R', "New Request from 2:246/1.0 initiated"},
      {EntryKind::kTransmissionWritten, "2:246/1.0", "", 'T', "New Transmission to 2:246/1.0 initiated"},
  };
  for (const Case& c : cases) {
    LogEntry entry = MakeEntry(c.kind, c.first, c.second);
    EXPECT_EQ(entry.prefix, c.prefix) << c.text;
    EXPECT_EQ(entry.text, c.text);
  }
}

TEST(LogEntries, TextsOfNoKindAreNone) {
  struct Case {
    char prefix;
    const char* text;
  };
  // The whole text must match, to the last character, and so must the prefix. In "Semaphore-file
  // set!" and "File from" a single blank would have to serve both the text before the name and the
  // text after it, so neither is an entry with an empty name.
  const Case cases[] = {
      {'>', "No problem, received/sent Files OK! "},
      {'>', "No problem, received/sent Files OK!x"},
      {'!', "Semaphore-file set!"},
      {'!', "File from 2:246/1.0 incomplete received"},
      {'P', "New poll to 2:246/1.0 initiated!"},
      {'!', "New poll to 2:246/1.0 initiated"},  // a kind of another prefix
      {'!', "Something else entirely"},
      {'!', ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(ReadEntry(c.prefix, c.text)) << c.text;
}

}  // namespace
