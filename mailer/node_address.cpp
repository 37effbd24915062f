// FidoNet node addresses: the record, its text forms and their parsing.
#include "mailer/node_address.h"

#include <string>

#include "toolkit/strings.h"

BoundedText<71> AddressText(const NodeAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node) + "." + std::to_string(address.point);
  return BoundedText<71>(text);
}

Text ZoneNetNode(const NodeAddress& address) {
  return WordToText(address.zone) + ":" + WordToText(address.net) + "/" + WordToText(address.node);
}

namespace {

// A plain loop: addresses are a few characters, shorter than a call's cost.
std::size_t Find(std::string_view text, char separator, std::size_t from) {
  while (from < text.size() && text[from] != separator) ++from;
  return from;
}

bool Number(std::string_view text, bool leadingZero, std::uint16_t& value) {
  if (text.empty() || text.size() > 5 || (!leadingZero && text.size() > 1 && text[0] == '0')) return false;
  std::uint32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  value = static_cast<std::uint16_t>(number);
  return number <= 65535;
}

}  // namespace

AddressParts SplitNodeAddress(std::string_view text) {
  AddressParts parts;
  // [from, to) is what is left to read; each part ends at its separator,
  // what is left at a second one of the kind.
  std::size_t from = 0, to = text.size();
  std::size_t colon = Find(text, ':', 0);
  if (colon < text.size()) {
    parts.zoneGiven = true;
    parts.zone = text.substr(0, colon);
    from = colon + 1;
    to = Find(text, ':', from);
  }
  std::size_t slash = Find(text.substr(0, to), '/', from);
  parts.net = text.substr(from, slash - from);
  if (slash < to) {
    from = slash + 1;
    to = Find(text.substr(0, to), '/', from);
  } else {
    from = to;
  }
  std::size_t dot = Find(text.substr(0, to), '.', from);
  parts.node = text.substr(from, dot - from);
  if (dot < to) {
    parts.pointGiven = true;
    parts.point = text.substr(dot + 1, Find(text.substr(0, to), '.', dot + 1) - dot - 1);
  }
  return parts;
}

void ParseNodeAddress(const Text& text, NodeAddress& address) {
  AddressParts parts = SplitNodeAddress(text.View());
  // Without a zone the previous one stays: the writer keeps it for the run.
  if (parts.zoneGiven) address.zone = static_cast<std::uint16_t>(TextToInt(Text(parts.zone)));
  address.net = static_cast<std::uint16_t>(TextToInt(Text(parts.net)));
  address.node = static_cast<std::uint16_t>(TextToInt(Text(parts.node)));
  address.point = parts.pointGiven ? static_cast<std::uint16_t>(TextToInt(Text(parts.point))) : 0;
}

bool ReadNodeAddress(std::string_view text, AddressForm form, NodeAddress& address) {
  AddressParts parts = SplitNodeAddress(text);
  bool asWritten = form == AddressForm::kAsWritten;
  // Nothing may follow that the parts drop (a second point, a second "/").
  std::size_t spanned = parts.zone.size() + 1 + parts.net.size() + 1 + parts.node.size() +
                        (parts.pointGiven ? 1 + parts.point.size() : 0);
  if (!parts.zoneGiven || spanned != text.size() || (asWritten && !parts.pointGiven)) return false;
  NodeAddress read;
  if (!Number(parts.zone, !asWritten, read.zone) || !Number(parts.net, !asWritten, read.net) ||
      !Number(parts.node, !asWritten, read.node) || (parts.pointGiven && !Number(parts.point, !asWritten, read.point)))
    return false;
  address = read;
  return true;
}
