// FidoNet node addresses: the record, its text forms and their parsing.
#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/bounded_text.h"

// A FidoNet address; all four numbers are unsigned 16-bit.
struct NodeAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
};

// "zone:net/node.point" in unsigned decimal, the point always written.
BoundedText<71> AddressText(const NodeAddress& address);

// "zone:net/node", without the point, as an INTL kludge line names a node.
Text ZoneNetNode(const NodeAddress& address);

// The parts of an address text, each as written: the zone before the first
// ":" (when there is one), the net up to the first "/" after it, the node up
// to a "." and the point after it (when there is one), each part ending at
// a second separator of its kind. The one reading of an address's parts
// that every reader below shares.
struct AddressParts {
  bool zoneGiven = false;
  bool pointGiven = false;
  std::string_view zone, net, node, point;
};
AddressParts SplitNodeAddress(std::string_view text);

// Parses zone:net/node.point. Always sets net, node and point (node and point
// 0 when their parts are missing, anything that is not a number 0); sets the
// zone only when the text holds a ":", and otherwise leaves it as it was.
void ParseNodeAddress(const Text& text, NodeAddress& address);

// Strict forms, whole texts of decimal numbers up to 65535 and nothing else:
// as the activity log writes it (AddressText: all four, no leading zero), or
// as a sysop gives it (zone:net/node, the point 0 when it is left out).
enum class AddressForm { kAsWritten, kPointOptional };
bool ReadNodeAddress(std::string_view text, AddressForm form, NodeAddress& address);
