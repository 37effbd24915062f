// FidoNet node addresses: the record, its text forms and their parsing.
#pragma once

#include <cstdint>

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

// Parses zone:net/node.point. Always sets net, node and point (node and point
// 0 when their parts are missing, anything that is not a number 0); sets the
// zone only when the text holds a ":", and otherwise leaves it as it was.
void ParseNodeAddress(const Text& text, NodeAddress& address);
