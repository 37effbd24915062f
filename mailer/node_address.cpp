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

void ParseNodeAddress(const Text& text, NodeAddress& address) {
  Text rest = text;
  // Without a zone the previous one stays: the writer keeps it for the run.
  if (Holds(rest.View(), ":")) {
    address.zone = static_cast<std::uint16_t>(TextToInt(NthField(rest, ":", 1)));
    rest = NthField(rest, ":", 2);
  }
  address.net = static_cast<std::uint16_t>(TextToInt(NthField(rest, "/", 1)));
  rest = NthField(rest, "/", 2);
  if (Holds(rest.View(), ".")) {
    address.node = static_cast<std::uint16_t>(TextToInt(NthField(rest, ".", 1)));
    address.point = static_cast<std::uint16_t>(TextToInt(NthField(rest, ".", 2)));
  } else {
    address.node = static_cast<std::uint16_t>(TextToInt(rest));
    address.point = 0;
  }
}
