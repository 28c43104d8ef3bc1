// Fuzz target: one message through the route stamping's reading and
// writing, as stamp_message takes it: the header scan, the route decision
// and the rewrite of the route lines (stamp_message skips the rewrite for a
// message without an ".ORIGIN:" line; the decision runs for every message).
//
// Input: this node's address (up to the first LF), the group bag's name (up
// to the second LF), then the message bytes. Besides the sanitizers, it
// checks the header values and the rewritten message against an
// independent reading of the same bytes, and that a route of another
// node's message only ever grows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/dos_text.h"
#include "fuzz/fuzz_machine.h"
#include "router/router.h"

namespace {

using fuzzing::begins_with;
using fuzzing::columns;

const char kMessage[] = "C:\\MAILOUT\\BAGHAUL.$$$\\M0000001.MSG";
const char kRewrite[] = "C:\\MAILOUT\\BAGHAUL.$$$\\MFILE.$$$";

std::string as_string(const Text& t) {
  return std::string(t.s, t.len);
}

// Takes the text up to the next LF (at most 255 characters kept) off the input.
Text take_line(const uint8_t** data, size_t* size) {
  const void* lf = std::memchr(*data, '\n', *size);
  size_t n = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - *data) : *size;
  Text t = make_text(reinterpret_cast<const char*>(*data), n);
  size_t used = lf ? n + 1 : n;
  *data += used;
  *size -= used;
  return t;
}

// The header values as the scan must find them in these lines.
struct Expected {
  std::string from, to, route, origln;
  bool encrypted = false, has_origin = false;
};

Expected expected_header(const std::vector<std::string>& lines) {
  Expected e;
  for (std::string line : lines) {
    line.resize(std::min(line.size(), kTextMax));
    if (begins_with(line, ".EC")) {
      e.encrypted = true;
      break;
    } else if (begins_with(line, "FROM:")) {
      e.from = columns(line, 7, kTextMax);
    } else if (begins_with(line, "  TO:")) {
      e.to = columns(line, 7, kTextMax);
    } else if (begins_with(line, "  Route:")) {
      e.route = columns(line, 10, kTextMax);
    } else if (begins_with(line, ".ORIGIN:")) {
      e.origln = columns(line, 10, 7);
      e.has_origin = true;
    }
  }
  return e;
}

std::string expected_rewrite(const std::vector<std::string>& lines, const std::string& route_line) {
  std::string out;
  for (const std::string& line : lines) {
    if (begins_with(line, ".ORIGIN:")) out += route_line + "\r\n";
    if (!begins_with(line, "  Route:")) out += line + "\r\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::ensure_machine();
  drive_letter = make_text("C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  netnode = take_line(&data, &size);
  Text bag = take_line(&data, &size);
  fuzzing::write_file(kMessage, data, size);

  std::vector<std::string> lines =
      fuzzing::dos_text_lines(std::string(reinterpret_cast<const char*>(data), size));
  // The readers read one line before they ask for the end, so an empty
  // text counts as one empty line.
  if (lines.empty()) lines.push_back("");

  MessageHeader h = read_message_header(make_text(kMessage));
  Expected e = expected_header(lines);
  FUZZ_CHECK(as_string(h.from_text) == e.from);
  FUZZ_CHECK(as_string(h.to_text) == e.to);
  FUZZ_CHECK(as_string(h.route) == e.route);
  FUZZ_CHECK(as_string(h.origln) == e.origln);
  FUZZ_CHECK(h.encrypted == e.encrypted);
  FUZZ_CHECK(h.has_origin == e.has_origin);
  if (h.encrypted) return 0;

  Text bag_address = strip_zeros(copy_text(bag, 10, 3) + "/" + copy_text(bag, 6, 3));
  RouteInput in{h.route, h.origln, bag_address, make_text("th14")};
  Text route;
  bool changed = decide_route(in, &route);
  FUZZ_CHECK(route.s[route.len] == '\0');
  if (text_equals(h.origln, netnode)) {
    // This node's own message: left alone when the route names this node.
    bool names_us = text_position(strip_zeros(netnode), h.route) > 0;
    FUZZ_CHECK(changed == !names_us);
    if (!changed) FUZZ_CHECK(text_equals(route, h.route));
  } else {
    // Another node's message: the route only grows.
    FUZZ_CHECK(changed);
    FUZZ_CHECK(route.len >= h.route.len && std::memcmp(route.s, h.route.s, h.route.len) == 0);
  }
  // Without an ".ORIGIN:" line stamp_message leaves the message as it is.
  if (!changed || !h.has_origin) return 0;

  Text route_line = "  Route: " + route;
  rewrite_message(make_text(kMessage), make_text(kRewrite), route_line);
  FUZZ_CHECK(fuzzing::read_file(kRewrite) == expected_rewrite(lines, as_string(route_line)));
  return 0;
}
