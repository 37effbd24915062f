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

// The text up to the first separator, or all of it; rest is what follows.
std::string_view Field(std::string_view text, char separator, std::string_view& rest) {
  std::size_t at = text.find(separator);
  if (at == std::string_view::npos) {
    rest = {};
    return text;
  }
  rest = text.substr(at + 1);
  return text.substr(0, at);
}

// The part up to a second separator of the kind, which ends what is read.
std::string_view UpTo(std::string_view text, char separator) { return text.substr(0, text.find(separator)); }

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
  std::string_view rest = text;
  if (rest.find(':') != std::string_view::npos) {
    parts.zoneGiven = true;
    parts.zone = Field(rest, ':', rest);
    rest = UpTo(rest, ':');
  }
  std::string_view afterNet;
  parts.net = Field(rest, '/', afterNet);
  rest = UpTo(afterNet, '/');
  if (rest.find('.') != std::string_view::npos) {
    parts.pointGiven = true;
    parts.node = Field(rest, '.', rest);
    parts.point = UpTo(rest, '.');
  } else {
    parts.node = rest;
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
