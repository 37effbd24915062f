// The entries of the activity log, written and read by one table.
#include "sidefiles/log_entries.h"

std::string EntryText(EntryKind kind, std::string_view first, std::string_view second) {
  const EntryForm& form = FormOf(kind);
  std::string text(form.before);
  if (form.fields >= 1) text += first;
  if (form.fields == 2) {
    text += form.between;
    text += second;
  }
  text += form.after;
  return text;
}

LogEntry MakeEntry(EntryKind kind, std::string_view first, std::string_view second) {
  return {FormOf(kind).prefix, EntryText(kind, first, second)};
}
