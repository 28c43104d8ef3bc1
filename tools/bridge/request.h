// The request that BAGHAUL.COM leaves for the host side, and the reply it
// reads back (tools/bridge/baghaul.asm writes and reads them).
//
// A request is text, every line ended by CR LF, at most kRequestMax bytes:
//
//   BAGHAUL REQUEST 1
//   DRIVE C              the DOS program's current drive
//   GTPATH C:\GT         its GTPATH, empty when it has none
//   COMSPEC Z:\COMMAND.COM
//   TAIL  DEBUG          its command tail
//
// The first line comes first; the other four come once each, in any order.
// Every byte but the line ends is printable ASCII. What the request can
// choose is the router's three options, which the tail holds anywhere in
// any letter case (as the router reads its parameters), and GTPATH, a full
// DOS path of the machine. COMSPEC, the emulator's interpreter, is checked
// as text and used for nothing: the router starts the host's own.
//
// A reply is "STATUS nnn" CR LF (three digits, the router's exit status),
// then the router's console bytes as they came.
#pragma once

#include <cstddef>

namespace bridge {

constexpr size_t kRequestMax = 1024;
constexpr size_t kGtpathMax = 255;
constexpr size_t kTailMax = 127;
constexpr size_t kComspecMax = 255;
// The head of a reply: "STATUS nnn" CR LF.
constexpr size_t kReplyHeadSize = 12;

// Statuses of the bridge's own, which BAGHAUL.COM ends with.
constexpr int kNoHostStatus = 250;   // no host side answered (BAGHAUL.COM itself)
constexpr int kRefusedStatus = 251;  // the host side refused the request or could not run it

struct Request {
  char drive = 'C';
  char gtpath[kGtpathMax + 1] = {};
  bool pkz1 = false;
  bool debug = false;
  bool nodat = false;
};

// Reads a request's n bytes. nullptr and *out filled when it is one;
// otherwise why it is refused, as a short phrase ("a line holds a control
// character"), and *out is not to be used.
[[nodiscard]] const char* parse_request(const char* bytes, size_t n, Request* out);

// The reply head for an exit status (0 to 255) into out (kReplyHeadSize
// bytes, no zero after them).
void reply_head(int status, char* out);

}  // namespace bridge
