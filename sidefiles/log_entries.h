// The entries of the activity log: each kind's prefix and the texts around
// its fields, one table that the run writes them by and --history reads them
// back by.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/bytes.h"

enum class EntryKind {
  kSemaphoreRemoved,     // "!" the path of a semaphore file removed
  kSemaphoreNotSet,      // "!" the path of one that could not be created
  kSemaphoreSet,         // "!" the path of the node's semaphore, set
  kNoProblem,            // ">" the last transfer was complete
  kMailPacketBroken,     // "!" the node's address
  kFileReceivedBroken,   // "!" the file's name, the node's address
  kFileSentBroken,       // "!" the node's address
  kPollWritten,          // "P" the node's address
  kRequestWritten,       // "R" the node's address
  kTransmissionWritten,  // "T" the node's address
};

// What an entry tells the log's reader: a semaphore's path, a run without
// a problem, a broken transfer or a repair written, with the node's
// address; a broken file received names the file first.
enum class EntryMeaning { kSemaphore, kNoProblem, kBroken, kRepair };

// The kinds of a broken transfer and of a repair, as the log's reader
// counts them.
enum BrokenKind { kFileReceived, kFileSent, kMailPacket, kBrokenKinds };
enum RepairKind { kPoll, kRequest, kSend, kRepairKinds };

// An entry's text: before, the first field, between, the second field,
// after; a kind of one field has no between, of none neither field. What
// it means, and where a broken transfer or a repair is counted (its
// BrokenKind or RepairKind).
struct EntryForm {
  EntryKind kind;
  char prefix;
  int fields;
  std::string_view before;
  std::string_view between;
  std::string_view after;
  EntryMeaning meaning;
  int counted;
};

// Every kind, in the order a text is tried against them: a longer ending
// before one it ends with ("could not be set!" before "set!").
inline constexpr EntryForm kEntryForms[] = {
    {EntryKind::kSemaphoreRemoved, '!', 1, "Semaphore-file ", "", " removed!", EntryMeaning::kSemaphore, 0},
    {EntryKind::kSemaphoreNotSet, '!', 1, "Semaphore-file ", "", " could not be set!", EntryMeaning::kSemaphore, 0},
    {EntryKind::kSemaphoreSet, '!', 1, "Semaphore-file ", "", " set!", EntryMeaning::kSemaphore, 0},
    {EntryKind::kNoProblem, '>', 0, "No problem, received/sent Files OK!", "", "", EntryMeaning::kNoProblem, 0},
    {EntryKind::kMailPacketBroken, '!', 1, "Mailpacket from ", "", " incomplete received", EntryMeaning::kBroken,
     kMailPacket},
    {EntryKind::kFileSentBroken, '!', 1, "File to ", "", " incomplete sent", EntryMeaning::kBroken, kFileSent},
    {EntryKind::kFileReceivedBroken, '!', 2, "File ", " from ", " incomplete received", EntryMeaning::kBroken,
     kFileReceived},
    {EntryKind::kPollWritten, 'P', 1, "New poll to ", "", " initiated", EntryMeaning::kRepair, kPoll},
    {EntryKind::kRequestWritten, 'R', 1, "New Request from ", "", " initiated", EntryMeaning::kRepair, kRequest},
    {EntryKind::kTransmissionWritten, 'T', 1, "New Transmission to ", "", " initiated", EntryMeaning::kRepair, kSend},
};

constexpr const EntryForm& FormOf(EntryKind kind) {
  for (const EntryForm& form : kEntryForms) {
    if (form.kind == kind) return form;
  }
  return kEntryForms[0];  // every kind has its row
}

// The entry's text with its fields in place.
std::string EntryText(EntryKind kind, std::string_view first = {}, std::string_view second = {});

// An entry to write: its prefix and its text.
struct LogEntry {
  char prefix = ' ';
  std::string text;
};
LogEntry MakeEntry(EntryKind kind, std::string_view first = {}, std::string_view second = {});

// What an entry says: its kind and its fields' texts, within the text read.
struct EntryFields {
  EntryKind kind;
  std::string_view first;
  std::string_view second;
  const EntryForm* form;  // its row
};

// The first kind of the prefix whose texts stand around the text's fields,
// or nothing. A field may be empty; the first of two ends at the last
// between, since a file's name may hold " from " itself.
// Inline, and each row tried as a constant of its own, so that a reader of
// many lines compares against the table's texts as bytes in place.
template <std::size_t Row>
inline bool ReadEntryAs(char prefix, std::string_view text, std::optional<EntryFields>& read) {
  constexpr const EntryForm& form = kEntryForms[Row];
  // The first and the last letter tell most kinds apart before a comparison.
  if (form.prefix != prefix || text.size() < form.before.size() + form.after.size() || text[0] != form.before[0] ||
      (!form.after.empty() && text.back() != form.after.back()) ||
      !SameBytes<form.before.size()>(text.data(), form.before.data()) ||
      !SameBytes<form.after.size()>(text.data() + text.size() - form.after.size(), form.after.data()))
    return false;
  std::string_view rest = text.substr(form.before.size(), text.size() - form.before.size() - form.after.size());
  if constexpr (form.fields == 0) {
    if (!rest.empty()) return false;
    read = EntryFields{form.kind, {}, {}, &form};
  } else if constexpr (form.fields == 1) {
    read = EntryFields{form.kind, rest, {}, &form};
  } else {
    std::size_t between = rest.rfind(form.between);
    if (between == std::string_view::npos) return false;
    read = EntryFields{form.kind, rest.substr(0, between), rest.substr(between + form.between.size()), &form};
  }
  return true;
}

template <std::size_t... Rows>
inline std::optional<EntryFields> ReadEntryIn(char prefix, std::string_view text, std::index_sequence<Rows...>) {
  std::optional<EntryFields> read;
  (ReadEntryAs<Rows>(prefix, text, read) || ...);
  return read;
}

inline std::optional<EntryFields> ReadEntry(char prefix, std::string_view text) {
  return ReadEntryIn(prefix, text, std::make_index_sequence<std::size(kEntryForms)>());
}
