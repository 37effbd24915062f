// STUB: to be replaced by message numbers and addresses.
#include "netmail/numbers.h"
std::uint16_t highestMessageNumber = 1;
std::uint16_t NextMessageNumber(const Text&) { return 2; }
void ParseNodeAddress(const Text&, NodeAddress&) {}
