/*
 * Builds a sample machine's outbound folder from the inside out: message texts, then interior
 * bags, then the group bags that hold them. make_workload runs the two packing stages on several
 * threads, and the second may start only when the first has finished, since it packs the first
 * one's files. Message texts come from generators seeded by message number, so the order in which
 * threads finish does not matter. Names, too, are worked out from positions in the Shape, which
 * lets the stages find each other's files without passing lists. Threads write their counts to
 * separate slots that are summed afterwards.
 */
#include "bench/support/workload.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench/support/bench_util.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

const char* const kFirst[] = {"Ada",   "Bert",  "Cora",  "Dell", "Edna",   "Floyd", "Gus",
                              "Hazel", "Ira",   "June",  "Karl", "Lottie", "Mort",  "Nell",
                              "Otis",  "Pearl", "Quinn", "Ruth", "Sid",    "Tess"};
const char* const kLast[] = {"Pelham",  "Loomis", "Vance",  "Arno",  "Birch", "Calder",
                             "Dunmore", "Esker",  "Fallow", "Garth", "Holt",  "Ingram"};
const char* const kSubjects[] = {"Card show on Saturday", "Grading services", "Net meeting",
                                 "Wanted: 1952 set",      "Swap box rules",   "Modem trouble",
                                 "Price guide errata",    "New members",      "Echo rules",
                                 "Lost in the mail"};
const char* const kBoards[] = {"Back Porch BBS", "The Wexcombe Exchange",
                               "Dugout Line",    "Rookie Card Board",
                               "Night Owl",      "Hobby Shop Online"};
const char* const kWords[] = {
    "the",    "card",   "set",     "show",   "table", "swap",     "mint",       "price",  "guide",
    "and",    "of",     "to",      "a",      "in",    "for",      "rookie",     "season", "box",
    "wax",    "pack",   "grading", "corner", "edge",  "centred",  "trade",      "offer",  "mail",
    "board",  "sysop",  "echo",    "net",    "node",  "reply",    "thanks",     "week",   "auction",
    "binder", "sleeve", "dealer",  "county", "fair",  "Saturday", "collection", "signed", "I",
    "we",     "you",    "it",      "is",     "was",   "will",     "have",       "not"};
const char* const kDays[] = {"su", "m", "tu", "w", "th", "f", "sa"};

template <typename T, size_t n>
const char* pick(Rng& r, T (&list)[n]) {
  // Each pick uses up one draw, so changing a list's length changes later picks from it, and an
  // added or dropped call shifts what follows in that message.
  return list[r.next() % n];
}

std::string name(Rng& r) {
  return std::string(pick(r, kFirst)) + " " + pick(r, kLast);
}

// A foreign address, "300/007": nets other than ours (100), three digits each.
std::string foreign_address(Rng& r) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%03d/%03d", 200 + 100 * r.between(0, 5), r.between(1, 150));
  return buf;
}

// "300/007" as a route shows it: "300/7".
std::string short_address(const std::string& address) {
  // Relies on a three-digit net with the slash right after it. The loops below keep at least one
  // digit, so "100/005" becomes "100/5".
  std::string net = address.substr(0, 3), node = address.substr(4);
  while (net.size() > 1 && net[0] == '0') net.erase(0, 1);
  while (node.size() > 1 && node[0] == '0') node.erase(0, 1);
  return net + "/" + node;
}

std::string stamp(Rng& r) {
  // A day and an hour without a leading zero, such as "tu9" or "sa23".
  return std::string(pick(r, kDays)) + std::to_string(r.between(0, 23));
}

// Route hops after the first, each a foreign node with its stamp.
std::string more_hops(Rng& r) {
  std::string hops;
  for (int n = r.between(1, 4); n > 0; --n)
    hops += " " + short_address(foreign_address(r)) + stamp(r);
  return hops;
}

// One paragraph, wrapped at `width` unless `width` is 0, each line after
// `prefix`, with CR LF line ends.
std::string paragraph(Rng& r, size_t length, size_t width, const std::string& prefix) {
  std::string text, line = prefix;
  while (text.size() + line.size() < length) {
    std::string word = pick(r, kWords);
    // The test against the prefix length puts at least one word on a line before it can break.
    // With width 60, a line of 55 characters and "grading", 55 + 1 + 7 is 63, so the word starts a
    // new line.
    if (width != 0 && line.size() > prefix.size() && line.size() + 1 + word.size() > width) {
      text += line + "\r\n";
      line = prefix;
    }
    if (line.size() > prefix.size()) line += ' ';
    line += word;
  }
  return text + line + "\r\n";
}

std::string body(Rng& r, size_t target) {
  std::string text;
  // The target is a minimum: the last paragraph is added whole, so a body can run some hundred
  // bytes over. About 15 in 100 paragraphs are quoted, 4 unwrapped and 81 plain.
  while (text.size() < target) {
    const int kind = r.between(1, 100);
    if (kind <= 15) {
      text += paragraph(r, r.between(80, 300), 70, "XX> ");
    } else if (kind <= 19) {
      text += paragraph(r, r.between(250, 700), 0, "");  // unwrapped: one long line
    } else {
      text += paragraph(r, r.between(120, 600), r.between(60, 78), "");
    }
    text += "\r\n";
  }
  return text;
}

size_t body_size(Rng& r) {
  const int kind = r.between(1, 10);
  if (kind <= 6) return r.between(200, 1200);
  if (kind <= 9) return r.between(1200, 4000);
  return r.between(4000, 12000);
}

std::string bag_number_name(char letter, long index, const char* ext) {
  char buf[32];
  // Counts from 1 on disk though index counts from 0. Seven digits keep the name within DOS's
  // eight characters up to number 9,999,999.
  std::snprintf(buf, sizeof buf, "%c%07ld.%s", letter, index + 1, ext);
  return buf;
}

// The method byte of an ARC file's first member header.
int first_arc_method(const std::string& path) {
  const std::string head = read_file(path).substr(0, 2);
  // The cast keeps bytes above 127 positive, so that 0xFF is not mistaken for the -1 that means a
  // short file or another kind of head.
  return head.size() == 2 && head[0] == 0x1A ? static_cast<unsigned char>(head[1]) : -1;
}

// Makes an archive in `dir` with a reference tool, members given by name.
// False when it is an ARC archive whose first member is neither crunched nor
// stored: the router takes a file for an ARC archive only by the heads 1A 08
// and 1A 02, as the archivers it was written for made them, while arc picks
// each member's method itself and keeps members in name order.
bool pack(bool zip, const std::string& dir, const std::string& archive,
          const std::vector<std::string>& members) {
  std::vector<std::string> argv = zip ? std::vector<std::string>{"zip", "-q", "-X", archive}
                                      : std::vector<std::string>{"arc", "a", archive};
  argv.insert(argv.end(), members.begin(), members.end());
  RunOptions options;
  // The tool runs inside dir, so members and archive are given, and stored, as bare names without
  // a host path.
  options.dir = dir;
  if (run(argv, options) != 0) die(argv[0] + " failed making " + dir + "/" + archive);
  if (zip) return true;
  const int method = first_arc_method(dir + "/" + archive);
  if (method == 2 || method == 8) return true;
  // The rejected archive must go before the next try, because "arc a" adds to an archive that is
  // already there.
  fs::remove(dir + "/" + archive);
  return false;
}

// Runs fn(i) for i in [0, n) on all cores.
template <typename Fn>
void parallel_for(long n, Fn fn) {
  // Each fetch of next hands out a number once, so a thread that draws short jobs simply takes
  // more of them. The order of the calls is not fixed: fn must not depend on it, nor write to what
  // another index uses without a lock.
  std::atomic<long> next{0};
  // hardware_concurrency may return 0 when the count is unknown; one worker is then used.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::min<unsigned long>(cores, n); ++w) {
    workers.emplace_back([&] {
      for (long i = next++; i < n; i = next++) fn(i);
    });
  }
  // The workers hold references to next, n and fn, which live in this call, so it must not return
  // before they end.
  for (std::thread& t : workers) t.join();
}

// The route case of one message. Plain bools in a struct have addresses that message_text can
// write through, which the elements of a std::vector<bool> do not.
struct Flags {
  bool rewritten = false;
  bool encrypted = false;
  bool stamped = false;
};

}  // namespace

std::string Shape::label() const {
  return std::to_string(groups) + "x" + std::to_string(interiors) + "x" + std::to_string(messages);
}

bool is_zip_group(int group) {
  return group % 2 == 0;
}

std::string group_bag_name(int group) {
  // G0 + sequence + destination node, extension the destination net: the
  // router takes the bag's address from columns 6-8 and 10-12.
  char buf[32];
  // Group 0 gives "G0001001.200" and group 1 "G0002008.300". The sequence number has three digits,
  // so the name keeps its columns up to 999 groups.
  std::snprintf(buf, sizeof buf, "G0%03d%03d.%03d", group + 1, 1 + (group * 7) % 150,
                200 + 100 * (group % 6));
  return buf;
}

std::string interior_bag_name(const Shape& shape, int group, int interior) {
  // Interior bags are numbered through the whole workload, not per group. With 10 to a group,
  // interior 3 of group 2 has index 23 and is called "B0000024.ZIP".
  return bag_number_name('B', static_cast<long>(group) * shape.interiors + interior,
                         is_zip_group(group) ? "ZIP" : "ARC");
}

std::string message_name(const Shape& shape, int group, int interior, int message) {
  const long bag = static_cast<long>(group) * shape.interiors + interior;
  // Messages are numbered through the workload as well: with 10 interiors of 50 messages, the
  // first message of group 1 has index 500 and is "M0000501.MSG".
  return bag_number_name('M', bag * shape.messages + message, "MSG");
}

long Workload::command_lines() const {
  const long groups = zip.groups + arc.groups, interiors = zip.interiors + arc.interiors;
  // Two groups of 3 interiors of 4 messages, all rewritten, give 2 + 2 * 6 + 24 + 2 * 24 = 86.
  return groups + 2 * interiors + messages() + 2 * rewritten();
}

std::string message_text(uint32_t seed, long index, int variant, bool* rewritten, bool* encrypted,
                         bool* stamped, Mix mix) {
  // A generator of its own for each message makes the text depend on seed, index and variant, not
  // on which thread asks first or what was made before.
  Rng r(seed * 1000003u + static_cast<uint32_t>(index) + static_cast<uint32_t>(variant) * 7919u);
  // One draw decides the case: 1-30 foreign without route, 31-50 foreign with route, 51-70 own
  // without route, 71-90 stamped, 91-100 encrypted. Stopping at 70 drops the last two and keeps
  // the others at 3 : 2 : 2. The tests below share these bounds and must change together.
  const int kind = r.between(1, mix == Mix::kAllRewritten ? 70 : 100);
  *encrypted = kind > 90;
  *stamped = kind > 70 && kind <= 90;
  *rewritten = kind <= 70;
  const bool own_origin = kind > 50 && kind <= 90;
  const std::string origin = own_origin ? "100/005" : foreign_address(r);
  std::string route;
  if (kind > 30 && kind <= 50) route = short_address(origin) + stamp(r) + more_hops(r);  // type 1
  if (*stamped) route = "100/5" + stamp(r) + more_hops(r);                               // type 5

  std::string m = "FROM: " + name(r) + "\r\n";
  m += "  TO: " + (r.chance(30) ? std::string("All") : name(r)) + "\r\n";
  m += "SUBJ: " + std::string(r.chance(40) ? "Re: " : "") + pick(r, kSubjects) + "\r\n";
  if (!route.empty()) m += "  Route: " + route + "\r\n";
  if (*encrypted) {
    m += ".EC\r\n";
    std::string cipher;
    // The size is drawn once, in the loop's first clause, and filled with whole lines of 66 bytes:
    // a draw of 200 gives four lines, 264 bytes. The characters run from '!' to 'z', so no space
    // or line end falls inside a line.
    for (size_t n = body_size(r); cipher.size() < n;) {
      for (int c = 0; c < 64; ++c) cipher += static_cast<char>('!' + r.next() % 90);
      cipher += "\r\n";
    }
    m += cipher;
  } else {
    // The empty line parts the header from the body.
    m += "\r\n" + body(r, body_size(r));
  }
  m += ".ORIGIN: " + origin + " " + pick(r, kBoards) + "\r\n";
  return m;
}

// The order matters: folders and schedule, then interior bags, then group bags, and the stage
// folder removed last. Totals known from the shape are counted first, while those that depend on
// the drawn texts are added once the interior bags are made.
Workload make_workload(const std::string& root, const Shape& shape, uint32_t seed, Mix mix) {
  Workload w;
  w.root = root;
  w.shape = shape;
  make_dirs(root + "/C/GT");
  make_dirs(root + "/C/MAILOUT");
  write_file(root + "/C/GT/SCHEDULE.BBS", "NET=100\r\nNODE=005\r\n");
  const std::string stage = root + "/stage";  // not a drive letter: outside the machine

  for (int g = 0; g < shape.groups; ++g) {
    const bool zip = is_zip_group(g);
    w.bags.push_back(group_bag_name(g));
    KindCounts& k = zip ? w.zip : w.arc;
    ++k.groups;
    k.interiors += shape.interiors;
    k.messages += static_cast<long>(shape.interiors) * shape.messages;
  }

  // Interior bags first, all of them at once; the counts are summed after.
  const long interiors = static_cast<long>(shape.groups) * shape.interiors;
  // Sized before the threads start and not resized later, so each job can write its own element b
  // without a lock.
  std::vector<long> rewritten(interiors), encrypted(interiors), stamped(interiors);
  std::vector<uint64_t> bytes(interiors);
  parallel_for(interiors, [&](long b) {
    // Undoes the numbering of interior_bag_name: with 3 interiors to a group, b = 7 is interior 1
    // of group 2.
    const int g = static_cast<int>(b / shape.interiors);
    const int i = static_cast<int>(b % shape.interiors);
    const bool zip = is_zip_group(g);
    // A folder for each bag keeps tools that run at the same time out of each other's files.
    const std::string dir = stage + "/" + std::to_string(g) + "/" + std::to_string(b);
    make_dirs(dir);
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::vector<Flags> flags(shape.messages);
    for (int m = 0; m < shape.messages; ++m) {
      Flags& f = flags[m];
      names.push_back(message_name(shape, g, i, m));
      // The index is the one message_name uses, so a message's text can be made again from its
      // number alone.
      texts.push_back(message_text(seed, b * shape.messages + m, 0, &f.rewritten, &f.encrypted,
                                   &f.stamped, mix));
    }
    for (size_t m = 0; m < names.size(); ++m) write_file(dir + "/" + names[m], texts[m]);
    const std::string bag = interior_bag_name(shape, g, i);
    // A first message that arc squeezes is drawn afresh until it crunches.
    for (int variant = 1; !pack(zip, dir, bag, names); ++variant) {
      // Variant 0 was packed first, so this allows 99 fresh draws. ZIP bags do not get here, as
      // pack returns true for them.
      if (variant == 100) die("arc squeezes every first message of " + dir);
      // The new draw may be another route case, so it overwrites the flags, and the counting below
      // has to wait until the bag is accepted. Redrawing message 0 is enough because its
      // zero-padded name sorts first in the archive.
      Flags& f = flags[0];
      texts[0] = message_text(seed, b * shape.messages, variant, &f.rewritten, &f.encrypted,
                              &f.stamped, mix);
      write_file(dir + "/" + names[0], texts[0]);
    }
    for (int m = 0; m < shape.messages; ++m) {
      rewritten[b] += flags[m].rewritten;
      encrypted[b] += flags[m].encrypted;
      stamped[b] += flags[m].stamped;
      bytes[b] += texts[m].size();
    }
    // Moves the bag up into its group's folder, where the second stage looks for it by name.
    fs::rename(dir + "/" + bag, stage + "/" + std::to_string(g) + "/" + bag);
    fs::remove_all(dir);
  });
  // Runs on one thread after the workers have ended, so the shared totals in w need no lock.
  for (long b = 0; b < interiors; ++b) {
    KindCounts& k = is_zip_group(static_cast<int>(b / shape.interiors)) ? w.zip : w.arc;
    k.rewritten += rewritten[b];
    w.encrypted += encrypted[b];
    w.stamped += stamped[b];
    w.message_bytes += bytes[b];
  }

  parallel_for(shape.groups, [&](long g) {
    const bool zip = is_zip_group(static_cast<int>(g));
    const std::string dir = stage + "/" + std::to_string(g);
    std::vector<std::string> names;
    for (int i = 0; i < shape.interiors; ++i)
      names.push_back(interior_bag_name(shape, static_cast<int>(g), i));
    const std::string bag = w.bags[g];
    // Interior bags do not compress: arc stores them, so the head is 1A 02.
    if (!pack(zip, dir, bag, names)) die("arc did not store the interior bags of " + dir);
    // Stage and outbound folder are both under root, so a rename normally suffices, and the bag
    // appears in MAILOUT only when complete.
    fs::rename(dir + "/" + bag, root + "/C/MAILOUT/" + bag);
  });
  fs::remove_all(stage);
  // Measured on the finished files, so it includes the archives' own headers, unlike
  // message_bytes, which sums the plain texts.
  for (const std::string& bag : w.bags) w.bag_bytes += file_size(root + "/C/MAILOUT/" + bag);
  return w;
}

}  // namespace bench
