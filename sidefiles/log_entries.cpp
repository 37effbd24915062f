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

std::optional<EntryFields> ReadEntry(char prefix, std::string_view text) {
  for (const EntryForm& form : kEntryForms) {
    if (form.prefix != prefix || !text.starts_with(form.before)) continue;
    std::string_view rest = text.substr(form.before.size());
    if (!rest.ends_with(form.after)) continue;
    rest.remove_suffix(form.after.size());
    if (form.fields == 0) {
      if (!rest.empty()) continue;
      return EntryFields{form.kind, {}, {}};
    }
    if (form.fields == 1) return EntryFields{form.kind, rest, {}};
    std::size_t between = rest.rfind(form.between);
    if (between == std::string_view::npos) continue;
    return EntryFields{form.kind, rest.substr(0, between), rest.substr(between + form.between.size())};
  }
  return std::nullopt;
}
