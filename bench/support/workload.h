// Sample DOS machines for the router benchmarks: N group bags, each of M
// interior bags of K messages, in the outbound folder C:\MAILOUT, with the
// schedule file C:\GT\SCHEDULE.BBS of node 100/005.
//
// Group bags alternate between ZIP and ARC (the first is ZIP); a group
// bag's interior bags are of its kind. Bags are made with Debian's zip and
// arc, many members per run, on all cores, so that even 10,000 messages take
// seconds. Messages look like a bulletin board's: a header, paragraphs
// wrapped at 60 to 78 columns, quoted paragraphs, now and then a paragraph
// left unwrapped on one line of up to 700 characters, an origin line; most
// are under 1.5 KB, one in ten is 4 to 12 KB. Their route cases are mixed,
// each drawn with these odds (random, but the same on every run):
//
//   30%  foreign origin, no route line          (rewritten, route type 2)
//   20%  foreign origin, route from the origin  (rewritten, route type 1)
//   20%  this node's origin, no route line      (rewritten, route type 6)
//   20%  this node's origin, already stamped    (left alone, route type 5)
//   10%  encrypted (".EC" in the header)        (left alone)
//
// Or, as in a hub's usual bag, every message is rewritten: the first three
// cases only, in the same proportions (3 : 2 : 2).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Shape {
  int groups = 1;     // N
  int interiors = 1;  // M per group bag
  int messages = 1;   // K per interior bag
  long total() const { return static_cast<long>(groups) * interiors * messages; }
  std::string label() const;  // "20x10x50"
};

// What a workload holds, per archive kind where it matters.
struct KindCounts {
  long groups = 0;
  long interiors = 0;
  long messages = 0;
  long rewritten = 0;  // messages that get a new route line
};

struct Workload {
  std::string root;  // the machine's DOSROOT
  Shape shape;
  KindCounts zip, arc;
  long stamped = 0;    // left alone: route type 5
  long encrypted = 0;  // left alone: ".EC"
  uint64_t message_bytes = 0;
  uint64_t bag_bytes = 0;         // all group bags together
  std::vector<std::string> bags;  // group bag names, first ZIP, then ARC alternating

  long messages() const { return zip.messages + arc.messages; }
  long rewritten() const { return zip.rewritten + arc.rewritten; }
  // The command lines BAGHAUL hands to the interpreter for this workload:
  // one listing per group bag; per interior bag one extraction and one
  // listing; per message one extraction, and two additions (message into
  // interior bag, interior bag into group bag) when it is rewritten.
  long command_lines() const;
};

// Names in a workload, groups, interior bags and messages counted from 0.
bool is_zip_group(int group);
std::string group_bag_name(int group);                                       // "G0001001.200"
std::string interior_bag_name(const Shape& shape, int group, int interior);  // "B0000001.ZIP"
std::string message_name(const Shape& shape, int group, int interior, int message);

// Which route cases the messages are drawn from (see above).
enum class Mix { kMixed, kAllRewritten };

// Lays out the machine in the empty or missing host folder `root`.
Workload make_workload(const std::string& root, const Shape& shape, uint32_t seed = 1,
                       Mix mix = Mix::kMixed);

// The text of message number `index` of a workload made with `seed`, and
// its route case. `variant` 0 gives the message; others give another one
// (for the first message of an ARC bag when arc would squeeze it, as the
// router recognises ARC bags only by a crunched or stored first member).
std::string message_text(uint32_t seed, long index, int variant, bool* rewritten, bool* encrypted,
                         bool* stamped, Mix mix = Mix::kMixed);

}  // namespace bench
