// Stored netmail messages in the mailer's netmail directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "toolkit/bounded_text.h"
#include "mailer/node_address.h"
#include "mailer/setup.h"

// The attribute bits of an FTS-0001 message header that a request may carry.
struct MessageAttributes {
  static constexpr std::uint16_t kPrivate = 0x0001;
  static constexpr std::uint16_t kCrash = 0x0002;
  static constexpr std::uint16_t kFileAttached = 0x0010;
  static constexpr std::uint16_t kKillSent = 0x0080;
  static constexpr std::uint16_t kLocal = 0x0100;
  static constexpr std::uint16_t kFileRequest = 0x0800;
};

struct NetmailRequest {
  BoundedText<35> fromName;
  BoundedText<35> toName;
  BoundedText<71> subject;
  BoundedText<71> flagsText;
  BoundedText<71> pidText;
  // Room for the longest address text, 65535:65535/65535.65535: a shorter
  // field would cut the node or point and send the request to another node.
  BoundedText<23> destAddress;
  std::uint16_t attributes = 0;
  // A message that carries a password is no wider than the file it came from.
  platform::FileAccess access;
};

inline constexpr std::size_t kMessageHeaderSize = 190;

// The fields of the FTS-0001 message header, in their order.
enum class HeaderField {
  kFrom,
  kTo,
  kSubject,
  kDate,
  kTimesRead,
  kDestNode,
  kOrigNode,
  kCost,
  kOrigNet,
  kDestNet,
  kZonesAndPoints,  // zones and points, or the dates some writers put there
  kReplyTo,
  kAttributes,
  kNextReply,
};

// Where each field stands: a text field holds a NUL within its width, a
// number is a 16-bit word, little-endian; the writer fills what it writes
// and leaves the rest zero.
struct HeaderSlot {
  HeaderField field;
  std::size_t offset;
  std::size_t width;
  enum Kind { kText, kWord, kZero } kind;
};
inline constexpr HeaderSlot kHeaderLayout[] = {
    {HeaderField::kFrom, 0, 36, HeaderSlot::kText},
    {HeaderField::kTo, 36, 36, HeaderSlot::kText},
    {HeaderField::kSubject, 72, 72, HeaderSlot::kText},
    {HeaderField::kDate, 144, 20, HeaderSlot::kText},
    {HeaderField::kTimesRead, 164, 2, HeaderSlot::kZero},
    {HeaderField::kDestNode, 166, 2, HeaderSlot::kWord},
    {HeaderField::kOrigNode, 168, 2, HeaderSlot::kWord},
    {HeaderField::kCost, 170, 2, HeaderSlot::kZero},
    {HeaderField::kOrigNet, 172, 2, HeaderSlot::kWord},
    {HeaderField::kDestNet, 174, 2, HeaderSlot::kWord},
    {HeaderField::kZonesAndPoints, 176, 8, HeaderSlot::kZero},
    {HeaderField::kReplyTo, 184, 2, HeaderSlot::kZero},
    {HeaderField::kAttributes, 186, 2, HeaderSlot::kWord},
    {HeaderField::kNextReply, 188, 2, HeaderSlot::kZero},
};

constexpr const HeaderSlot& SlotOf(HeaderField field) { return kHeaderLayout[static_cast<std::size_t>(field)]; }

// A text field of a header, up to its first NUL; a number field's word.
// bytes holds at least the header.
std::string HeaderText(std::string_view bytes, HeaderField field);
std::uint16_t HeaderWord(std::string_view bytes, HeaderField field);

// The writer of a run's stored messages. It keeps what lasts between the
// messages of one run: the destination's zone, which an address without one
// keeps, and the highest message number seen.
// Why the netmail writer stored no message.
enum class NetmailFailure { kNone, kNoSetup, kNoTemporaryFile, kNotStored };

// What the netmail writer did: stored the message when failure is kNone;
// else what failed, for the run to tell.
struct NetmailResult {
  NetmailFailure failure = NetmailFailure::kNone;
  SetupLoad setup;            // kNoSetup: why SETUP.FD gave none
  Text path;                  // the temporary file not created, or the message not stored
  platform::Status cause;     // kNoTemporaryFile: the last create's failure
  std::string reason;         // kNotStored: why, and what is left of the temporary file
  Text numberText;            // kNotStored: the number the message was to have
  bool smallLetters = false;  // kNotStored: its name was to end in ".msg"
  bool ok() const { return failure == NetmailFailure::kNone; }
};

class NetmailWriter {
 public:
  // Writes the request as a complete message under the next free number; the
  // sender is always the configured sysop, whatever fromName holds. The
  // message is written and flushed under a temporary name of this run's own,
  // created no wider than request.access, and only then does one look at the
  // directory give it its number and tell of an identical request that
  // stands unsent; the rename to its ".MSG" name (".msg" where the numbered
  // messages there are all named ".msg") never replaces an existing entry,
  // and when another program took that name meanwhile, a new look gives the
  // next free number and the rename is tried again. The netmail directory
  // gets a "\" before the name when it has none. Returns once the message is stored, or with result telling why
  // none is, for the run to tell and end with: kNoSetup (and why) when
  // SETUP.FD cannot be read again, kNoTemporaryFile when the temporary file
  // cannot be created, kNotStored when the rename fails for another reason
  // than a taken name, the message's path does not fit in 71 characters or
  // 65535 is taken, so that no number is left. Returns the failure of a
  // read, write, flush or close, for the run to end with as a run-time
  // error. Writes nothing on the console or standard error but the notice
  // of an identical request. Every failure after the temporary file exists
  // removes it, by its name alone, before the writer returns or the run
  // ends; where it cannot be removed (an append-only directory) it is
  // emptied, and for kNotStored the reason says so. Nothing else in the
  // directory is touched: what a run ended outright left there stays, since
  // neither its name nor its bytes prove that no other run or program is
  // about to rename it. Once the message is stored, every request to end the
  // process that can wait waits until it ends (platform::StoreTemporaryFile).
  platform::Status WriteNetmail(NetmailRequest request, NetmailResult& result);

 private:
  NodeAddress destination_;
  std::uint16_t highestNumber_ = 1;
};

// The message file's bytes: the 190-byte FTS-0001 header (sender fromName,
// 16-bit numbers little-endian, character fields NUL-filled, dateText cut to
// 19) followed by the kludge lines INTL, FMPT (origin point not 0), TOPT
// (destination point not 0), PID and FLAGS (flagsText not empty); each line,
// 0x01 and CR LF included, is cut to 71 characters.
std::string MessageBytes(const NetmailRequest& request, const NodeAddress& origin, const NodeAddress& destination,
                         const Text& dateText);

// The name of candidate attempt of a temporary file in directory: eight
// decimal digits of seed + attempt (its last eight) and ".$$$", which neither
// "*.MSG" nor "*.NOT" match.
Text TemporaryFileName(const Text& directory, std::uint32_t seed, std::uint32_t attempt);

// Creates a new temporary file in directory, exclusively and never through a
// symbolic link, no wider than access, trying up to 4096 further names while
// one exists; the file is removed when the process is asked to end before it
// is renamed. Sets path to its name and returns 0, or the error of the last
// attempt.
platform::Status CreateTemporaryMessageFile(const Text& directory, std::uint32_t seed,
                                            const platform::FileAccess& access, platform::File& file, Text& path);
