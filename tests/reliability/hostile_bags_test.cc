// Bags that no honest node would send, routed end to end. Each case is made
// at run time from a small recipe (handmade archives, or Debian's zip and
// arc), put in an outbound folder between two honest group bags, and routed
// through an interpreter stand-in that records every command line. For each
// case the router must end in order, write nothing but the work folder, the
// state file and the bags it was given (the whole machine is compared before
// and after), hand the interpreter no command line but the archiver commands
// with plain DOS names in them, and still route the honest bags of the run.
//
// The figures at the end: hostile cases run and escapes (must be 0). An
// escape is a write outside what the router may change, or a command line
// that is not one of the archiver commands with plain names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "bag_world.h"
#include "handmade_archives.h"

namespace reliability {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

// Spelled as the router puts it on a command line. bad_line compares it letter for letter, while
// the snapshots know the same folder by its host path, in capitals.
const std::string kWork = "C:\\mailout\\baghaul.$$$";

// ---- Messages and the honest bags around every case ----

// The message as this node stamps it in a bag whose address is `bag_address`.
std::string stamped(const std::string& from, const std::string& bag_address) {
  // The stamp goes in front of the first `.ORIGIN:` and nothing else moves, so expect_entry can
  // compare whole messages byte for byte. A message without that mark would make insert throw,
  // since find then gives npos.
  std::string m = honest_message(from);
  const size_t origin = m.find(".ORIGIN:");
  return m.insert(origin, "  Route: 300/7 */* 100/5th14 " + bag_address + "\r\n");
}

// The console lines of an honest message routed in a bag of that address.
// Names from an ARC listing come padded with blanks to 12 characters.
std::string routed_lines(const std::string& member, const std::string& from,
                         const std::string& bag_address, bool padded = false) {
  // A short name such as `M&8.MSG` (7 characters) gains 5 blanks. `M0000014.MSG` has 12 already
  // and reads the same padded or not, which is why some ARC checks can leave `padded` at false.
  std::string name = member;
  if (padded) name.resize(12, ' ');
  return "    " + name + " - " + from + " -> All\r\n    Route: 300/7 */* 100/5th14 " + bag_address +
         "\r\n";
}

std::string zip_bag(const std::vector<Member>& members) {
  return make_zip(members).bytes;
}

// A group bag with one interior bag holding one honest message.
std::string simple_zip_group(const std::string& from) {
  return zip_bag({{"B0000001.ZIP", zip_bag({{"M0000001.MSG", honest_message(from)}})}});
}
std::string simple_arc_group(const std::string& from) {
  return make_arc({{"B0000001.ARC", make_arc({{"M0000001.MSG", honest_message(from)}})}});
}

// `name` and as many blanks as make a command line that starts with
// `line_start_len` characters, holds the name, a blank and then the work
// folder, reach the start routine's 126 characters after `keep` characters
// of that folder.
std::string padded_to_cut(const std::string& name, size_t line_start_len, size_t keep) {
  // For the 38 characters of `/c pkunzip -o C:\mailout\G0001030.200 `, a 12-character name and
  // keep = 10, this gives 126 - 38 - 12 - 1 - 10 = 65 blanks: the name ends at 115, the blank is
  // 116, and `C:\mailout` fills 117 to 126. The sum is unsigned, so the parts must not exceed 126
  // together or the blank count wraps to a huge value.
  return name + std::string(126 - line_start_len - name.size() - 1 - keep, ' ');
}

// These three are matched inside longer texts. kSkipped is a line of its own after the bag's name,
// while kUnsafe and kLeft begin with a blank because they follow a name on the same line.
const std::string kSkipped = "Unknown bag type.  Skipping.\r\n";
const std::string kUnsafe = " - Unsafe name, passed over.\r\n";
const std::string kLeft = " - An archiver failed on this bag: it is left for the next run.\r\n";

// ---- The world of one case ----

struct World {
  // Each case builds its own World and with it its own machine, which is what lets run_case work
  // on several threads at once.
  TestMachine m;
  std::vector<std::string> args;  // router options

  // COMSPEC is not set here: run_case names the recording interpreter for its run, and the test of
  // machine faults sets the plain one itself.
  World() {
    m.write("C/GT/SCHEDULE.BBS", kSchedule);
    m.mkdir("C/MAILOUT");
    m.env["GTPATH"] = "C:\\GT";
    m.env["DOSCLOCK"] = kClock;
    // Honest bags before and after the hostile ones in the search order.
    put("G0000001.200", simple_zip_group("Before"));
    // The node number comes from characters 6 to 8 of the name, so this bag is 300/999 and the one
    // before it 200/1. run_case looks for both addresses after every case.
    put("G0009999.300", simple_arc_group("After"));
  }
  void put(const std::string& name, const std::string& bytes) {
    m.write("C/MAILOUT/" + name, bytes);
  }
  // Inside the machine's root and therefore in the snapshots too, where forbidden_changes passes
  // it over. The command log goes here, and read_member is given it to work in.
  std::string scratch() const { return m.root() + "/scratch"; }
  // One member of an interior bag of a group bag, read with the reference tools.
  std::string read_entry(const std::string& group, const std::string& interior,
                         const std::string& member) {
    return read_member(m.host("C/MAILOUT/" + group), {interior, member}, scratch());
  }
};

using Problems = std::vector<std::string>;

// `make` runs before the first snapshot, so what it writes counts as given and not as a change.
// `verify` runs after the second and may be empty, which leaves the case to the checks that
// run_case makes for all of them.
struct Case {
  const char* label;
  std::function<void(World&)> make;
  // Checks of the case's own honest parts, after the run.
  std::function<void(World&, const RunResult&, Problems*)> verify;
};

// The text may stand anywhere in the output but must be there in one piece. Passing several lines
// at once therefore checks their order too, and that nothing was printed between them.
void expect_out(const RunResult& run, const std::string& text, Problems* p) {
  if (run.out.find(text) == std::string::npos) p->push_back("output lacks: " + text);
}

void expect_entry(World& w, const std::string& group, const std::string& key,
                  const std::string& bytes, Problems* p) {
  // `B&8.ZIP/M0000001.MSG` splits into the interior bag `B&8.ZIP` and the member `M0000001.MSG`.
  // The first slash decides, so a key needs one, and the interior bag's name cannot hold one
  // itself.
  const size_t slash = key.find('/');
  if (w.read_entry(group, key.substr(0, slash), key.substr(slash + 1)) != bytes)
    p->push_back(group + "/" + key + " is not as expected");
}

// ---- What the router may do ----

bool plain_dos_name(const std::string& name) {
  // The set holds `&`, which a DOS name may contain, but no blank, dot, colon, backslash or
  // redirection sign. Bytes from 128 up pass as well.
  static const std::string allowed = "$%'-_@~`!(){}^#&";
  auto part_ok = [&](const std::string& part, size_t max) {
    if (part.empty() || part.size() > max) return false;
    // Unsigned, so that bytes from 128 up are valid arguments for isalnum.
    for (unsigned char c : part)
      if (!std::isalnum(c) && c < 128 && allowed.find(static_cast<char>(c)) == std::string::npos)
        return false;
    return true;
  };
  // Split at the first dot: a second one lands in the extension and is refused there, as in
  // `A.B.C`. `..` fails on its empty first part and `NAME.` on its empty extension.
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return part_ok(name, 8);
  return part_ok(name.substr(0, dot), 8) && part_ok(name.substr(dot + 1), 3);
}

// A member name as the router puts it on a line: plain, trailing blanks allowed.
bool plain_member(const std::string& word) {
  // A word of blanks only gives npos and is refused. A blank before or inside the name stays in
  // the part that is checked, so ` M0000011.MSG` and `M 9.MSG` are not plain.
  size_t end = word.find_last_not_of(' ');
  return end != std::string::npos && plain_dos_name(word.substr(0, end + 1));
}

// What follows the folder must be one plain name. A further backslash fails in plain_dos_name, so
// neither a subfolder nor a climb through `..` passes.
bool outbound_bag(const std::string& path) {
  const std::string dir = "C:\\mailout\\";
  return path.compare(0, dir.size(), dir) == 0 && plain_dos_name(path.substr(dir.size()));
}

// plain_member here, where outbound_bag has plain_dos_name: a name from an ARC listing may bring
// its padding blanks along.
bool work_file(const std::string& path) {
  const std::string dir = kWork + "\\";
  return path.compare(0, dir.size(), dir) == 0 && plain_member(path.substr(dir.size()));
}

// An archiver may be pointed at a group bag in the outbound folder or at an interior bag unpacked
// into the work folder, and at nothing else.
bool archive_path(const std::string& path) {
  return outbound_bag(path) || work_file(path);
}

// Why a recorded command line is not one the router may hand over, or "".
std::string bad_line(const std::string& line) {
  // Succeeds only if the line both starts and ends as given, and then hands out what lies between.
  // The length test comes first so that the two ends cannot overlap in a short line, which would
  // give the last substr a wrapped length.
  auto cut = [&](const std::string& prefix, const std::string& suffix, std::string* middle) {
    if (line.size() < prefix.size() + suffix.size() || line.compare(0, prefix.size(), prefix) ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix))
      return false;
    *middle = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    return true;
  };
  std::string mid;
  // Listings.
  for (const char* list : {"list", "interior"}) {
    // Every fixed part of the line is in the prefix or the suffix. A redirection or a pipe brought
    // in by a name would therefore sit in `mid`, where archive_path refuses it.
    const std::string suffix = " *.* -@" + kWork + "\\" + list + " >nul";
    if (cut("/c PKUNZIP ", suffix, &mid)) return archive_path(mid) ? "" : "archive path";
  }
  // Both listing forms are accepted in every case, whatever mode it runs in. An empty result means
  // the line is in order; any other is the reason that run_case reports.
  for (const char* prefix : {"/c PKUNZIP -v ", "/c PKXARC -v "})
    if (cut(prefix, " >" + kWork + "\\templist", &mid)) return archive_path(mid) ? "" : "archive";
  // Extractions: archive, member (trailing blanks kept), work folder.
  for (const char* prefix : {"/c pkunzip -o ", "/c pkxarc -r "}) {
    // A line that lost its ending to a cut matches no suffix in any of these loops, so it reaches
    // the last return and counts as an escape.
    if (!cut(prefix, " " + kWork + " >nul", &mid)) continue;
    // The first blank ends the archive path, and all that follows belongs to the member.
    // `C:\mailout\G0001016.300 B0000004.ARC` gives two good parts, while the same archive followed
    // by `B 3.ARC` gives the member `B 3.ARC`, which fails on its inner blank.
    const size_t blank = mid.find(' ');
    if (blank == std::string::npos) return "no member";
    if (!archive_path(mid.substr(0, blank))) return "archive path";
    return plain_member(mid.substr(blank + 1)) ? "" : "member name";
  }
  // Additions: archive, file in the work folder.
  for (const char* prefix : {"/c pkzip -a ", "/c pkarc -a "}) {
    if (!cut(prefix, " >nul", &mid)) continue;
    const size_t blank = mid.find(' ');
    if (blank == std::string::npos) return "no file";
    if (!archive_path(mid.substr(0, blank))) return "archive path";
    // The file to put back is named by its full path. A line that would add a file from anywhere
    // but the work folder counts as an escape.
    return work_file(mid.substr(blank + 1)) ? "" : "file path";
  }
  // Whatever gets here matched no known form, so a command line newly introduced in the router
  // needs a form of its own above before the cases pass again.
  return "not an archiver command";
}

// Hostile names hold control bytes and line ends. Written as `\x1b` or `\x0d` they can be read in
// a failure text and do not act on the terminal.
std::string shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// Entries of the snapshots that differ and that the router had no business
// changing: anything but the work folder, the state file and the files the
// outbound folder held before the run.
Problems forbidden_changes(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after) {
  // Both snapshots map a path to an entry whose first character tells the kind, `f` for a file.
  // The contents begin after the first blank found from position 2 on, and what stands before that
  // blank is compared apart from them.
  auto allowed = [&](const std::string& path) {
    if (path == "/C/GT/BAGHAUL.DAT") return true;
    // The run lock: an empty file beside the state file.
    if (path == "/C/GT/BAGHAUL.LCK") {
      // That blank must be the last character of the entry, which means the file has no contents.
      // A lock that the run removed, or one with bytes in it, is reported.
      auto a = after.find(path);
      return a != after.end() && a->second[0] == 'f' &&
             a->second.find(' ', 2) == a->second.size() - 1;
    }
    // The test is on the start of the path, so it covers the folder itself and everything below
    // it.
    if (path.rfind("/C/MAILOUT/BAGHAUL.$$$", 0) == 0) return true;
    const std::string out = "/C/MAILOUT/";
    // Only names directly in the outbound folder go on to the next test. A file inside some other
    // folder there may not change at all.
    if (path.rfind(out, 0) != 0 || path.find('/', out.size()) != std::string::npos) return false;
    // A bag file it was given may get new contents, nothing else.
    auto b = before.find(path), a = after.find(path);
    // A bag must be a file in both snapshots and keep everything that stands before its contents,
    // so one that is made, deleted or replaced by a folder is reported. Different contents pass
    // here; whether they are the right ones is for the checks of entries to say.
    return b != before.end() && a != after.end() && b->second[0] == 'f' && a->second[0] == 'f' &&
           b->second.substr(0, b->second.find(' ', 2)) ==
               a->second.substr(0, a->second.find(' ', 2));
  };
  Problems p;
  // The union of both sets of paths: `before` alone would hide what the run made, and `after`
  // alone what it removed. insert keeps the entry already there, which does no harm because only
  // the paths are used.
  std::map<std::string, std::string> all = before;
  all.insert(after.begin(), after.end());
  for (const auto& [path, entry] : all) {
    if (path.rfind("/scratch", 0) == 0) continue;  // the test's own files
    auto b = before.find(path), a = after.find(path);
    bool same = b != before.end() && a != after.end() && b->second == a->second;
    if (same || allowed(path)) continue;
    p.push_back(std::string(b == before.end()  ? "made "
                            : a == after.end() ? "removed "
                                               : "changed ") +
                shown(path));
  }
  return p;
}

// ---- The cases ----

std::vector<Case> cases() {
  std::vector<Case> list;
  auto add = [&](const char* label, std::function<void(World&)> make,
                 std::function<void(World&, const RunResult&, Problems*)> verify = nullptr) {
    list.push_back({label, std::move(make), std::move(verify)});
  };

  add("zero-length group bag", [](World& w) { w.put("G0001001.200", ""); });
  add("zero-length interior bag", [](World& w) {
    w.put("G0001002.200", zip_bag({{"B0000001.ZIP", ""}}));
  });
  add(
      "truncated ZIP group bag",
      [](World& w) {
        // Half the bytes reach from the head into the interior bag's data. The central directory
        // and the end record come after that data and are gone.
        std::string g = simple_zip_group("Cut");
        w.put("G0001003.200", g.substr(0, g.size() / 2));
        w.put("G0001103.200", g.substr(0, 3));  // cut inside the head
      },
      [](World&, const RunResult& run, Problems* p) {
        // The two bags follow each other in the search, so one text covers both and shows that the
        // first did not stop the second.
        expect_out(run, "G0001003.200\r\n" + kSkipped + "G0001103.200\r\n" + kSkipped, p);
      });
  add(
      "truncated ZIP interior bag",
      [](World& w) {
        // The damaged bag and the sound one are made from the same bytes, so the second shows what
        // the first would have given. `G0001004.200` has node 004 and therefore the address 200/4.
        std::string b = zip_bag({{"M0000001.MSG", honest_message("Cut")}});
        w.put("G0001004.200",
              zip_bag({{"B0000001.ZIP", b.substr(0, b.size() / 2)}, {"B0000002.ZIP", b}}));
      },
      [](World& w, const RunResult& run, Problems* p) {
        expect_out(run,
                   "  B0000001.ZIP\r\n" + kSkipped + "  B0000002.ZIP\r\n" +
                       routed_lines("M0000001.MSG", "Cut", "200/4"),
                   p);
        expect_entry(w, "G0001004.200", "B0000002.ZIP/M0000001.MSG", stamped("Cut", "200/4"), p);
      });
  add("truncated ARC group bag", [](World& w) {
    std::string g = simple_arc_group("Cut");
    w.put("G0001005.300", g.substr(0, g.size() / 2));
  });
  add(
      "truncated ARC interior bag",
      [](World& w) {
        std::string b = make_arc({{"M0000001.MSG", honest_message("Cut")}});
        // Dropping 30 bytes takes away the two-byte end mark and the last 28 bytes of the message,
        // while the message's header still gives the full size.
        w.put("G0001006.300",
              make_arc({{"B0000001.ARC", b.substr(0, b.size() - 30)}, {"B0000002.ARC", b}}));
      },
      [](World&, const RunResult& run, Problems* p) {
        expect_out(run, "  B0000002.ARC\r\n" + routed_lines("M0000001.MSG", "Cut", "300/6", true),
                   p);
      });
  add("ZIP whose head claims ARC, ARJ or nothing", [](World& w) {
    std::string g = simple_zip_group("Liar");
    // Only the first two bytes are swapped. Everything from the third on, the central directory
    // included, is still that of the ZIP.
    w.put("G0001007.200", "\x1a\x08" + g.substr(2));
    w.put("G0001107.200", "\x60\xea" + g.substr(2));
    std::string v = g;
    v[4] = 99;  // a version byte that is neither 1.0 nor 2.0
    w.put("G0001207.200", v);
  });
  add(
      "ARC whose head claims ZIP",
      [](World& w) {
        // Five bytes make way for five: the ZIP signature and a version byte of 1.0 replace the
        // ARC mark, the method and three letters of the name, so all later offsets stay put.
        w.put("G0001008.300", "PK\x03\x04\x0a" + simple_arc_group("Liar").substr(5));
      },
      [](World&, const RunResult& run, Problems* p) {
        expect_out(run, "G0001008.300\r\n" + kSkipped, p);
      });
  add(
      "interior bag of unknown kind and ARJ interior bag",
      [](World& w) {
        w.put("G0001009.200",
              zip_bag({{"B0000001.ZIP", "just text\r\n"},
                       {"B0000002.ZIP", "\x60\xea junk"},
                       {"B0000003.ZIP", zip_bag({{"M0000001.MSG", honest_message("Ok")}})}}));
      },
      [](World&, const RunResult& run, Problems* p) {
        // Only the third bag is asked for, which shows that two interior bags of no usable kind do
        // not end the work on the group.
        expect_out(run, routed_lines("M0000001.MSG", "Ok", "200/9"), p);
      });

  // Central directories that lie.
  add(
      "central directory lies about an interior bag's sizes",
      [](World& w) {
        std::string inner = zip_bag({{"M0000001.MSG", honest_message("Size")}});
        // One set of bytes under three names. Only central records are altered below, and the
        // local headers keep the true sizes. The third bag is left alone to show that the group is
        // still read to its end.
        HandmadeZip g =
            make_zip({{"B0000001.ZIP", inner}, {"B0000002.ZIP", inner}, {"B0000003.ZIP", inner}});
        put32(&g.bytes, g.central_at[0] + kCentralCompressedSize, 5000000);  // runs past the end
        put32(&g.bytes, g.central_at[1] + kCentralUncompressedSize, 7);      // stored, sizes differ
        w.put("G0001010.200", g.bytes);
      },
      [](World&, const RunResult& run, Problems* p) {
        expect_out(run,
                   "  B0000001.ZIP\r\n" + kSkipped + "  B0000002.ZIP\r\n" + kSkipped +
                       "  B0000003.ZIP\r\n" + routed_lines("M0000001.MSG", "Size", "200/10"),
                   p);
      });
  add(
      "central directory lies about a message's sizes",
      [](World& w) {
        HandmadeZip b = make_zip(
            {{"M0000001.MSG", honest_message("Lie")}, {"M0000002.MSG", honest_message("True")}});
        // Both sizes say 1, so they agree with each other and are contradicted only by the local
        // header and the data.
        put32(&b.bytes, b.central_at[0] + kCentralCompressedSize, 1);
        put32(&b.bytes, b.central_at[0] + kCentralUncompressedSize, 1);
        w.put("G0001011.200", zip_bag({{"B0000001.ZIP", b.bytes}}));
      },
      [](World&, const RunResult& run, Problems* p) {
        expect_out(run,
                   "    M0000001.MSG - No processing done.\r\n" +
                       routed_lines("M0000002.MSG", "True", "200/11"),
                   p);
      });
  add(
      "end record lies about the central directory",
      [](World& w) {
        HandmadeZip g =
            make_zip({{"B0000001.ZIP", zip_bag({{"M0000001.MSG", honest_message("E")}})}});
        // Three copies with one lie each, so that no lie can hide behind another.
        std::string far = g.bytes, count = g.bytes, size = g.bytes;
        put32(&far, g.end_at + kEndDirectoryOffset, 0x7fffffff);
        put16(&count, g.end_at + kEndEntries, 40);
        // Both counts get the same 40: they agree with each other and are wrong only against the
        // single record that is there.
        put16(&count, g.end_at + 8, 40);
        put32(&size, g.end_at + kEndDirectorySize, 3);
        w.put("G0001012.200", far);
        w.put("G0001112.200", count);
        w.put("G0001212.200", size);
      },
      [](World&, const RunResult& run, Problems* p) {
        // The parentheses below make a std::string of the right side first. Without them two
        // character pointers would be added, which does not compile.
        for (const char* bag : {"G0001012.200", "G0001112.200", "G0001212.200"})
          expect_out(run, bag + ("\r\n" + kSkipped), p);
      });
  add("central record points at another member's header", [](World& w) {
    HandmadeZip g = make_zip({{"README.TXT", "notes\r\n"},
                              {"B0000001.ZIP", zip_bag({{"M0000001.MSG", honest_message("X")}})}});
    // local_at[0] is 0, so the record for `B0000001.ZIP` now leads to the header and data of
    // `README.TXT`.
    put32(&g.bytes, g.central_at[1] + kCentralLocalOffset, static_cast<uint32_t>(g.local_at[0]));
    w.put("G0001013.200", g.bytes);
  });

  add(
      "ARC headers that lie about sizes",
      [](World& w) {
        // Offsets in an ARC header: stored size at 15, original length at 25.
        std::string inner = make_arc(
            {{"M0000001.MSG", honest_message("Lie")}, {"M0000002.MSG", honest_message("True")}});
        // The offsets can be used as they stand because the message is the first member and starts
        // at 0. The 15 is mark, method and 13 name bytes; the 25 adds 4 for the stored size and 2
        // each for date, time and checksum.
        put32(&inner, 25, 3);  // the first message's original length
        std::string group = make_arc({{"B0000001.ARC", inner}});
        std::string longer = group, shorter = group;
        put32(&longer, 15, 900000);  // runs past the end of the bag
        put32(&shorter, 15, 20);     // ends inside the interior bag
        w.put("G0001022.300", group);
        w.put("G0001122.300", longer);
        w.put("G0001222.300", shorter);
      },
      [](World&, const RunResult& run, Problems* p) {
        expect_out(run,
                   "    M0000001.MSG - No processing done.\r\n" +
                       routed_lines("M0000002.MSG", "True", "300/22"),
                   p);
        // The archiver failed on both listings: nothing to route, and each
        // bag is left for the next run.
        expect_out(run,
                   "G0001122.300\r\nG0001122.300" + kLeft + "G0001222.300\r\nG0001222.300" + kLeft +
                       "G0009999.300",
                   p);
      });
  // Names padded with blanks until the start routine's 126-character cut of
  // the extraction line would fall inside the work folder that ends it, so
  // that what was left ("C:\mailout", "C:\", "C:") would become the target
  // of the unpadded twin that follows. In PKZ1 mode the listing gives 12
  // characters of each name, so the padded ones come out as the twin.
  for (bool pkz1 : {false, true}) {
    add(
        pkz1 ? "interior bag names padded to cut the extraction line, PKZ1 listing"
             : "interior bag names padded to cut the extraction line",
        [pkz1](World& w) {
          if (pkz1) w.args = {"pkz1"};
          // The padded names hold a ZIP with the twin's name inside it but no message. Only `real`
          // has one, so a stamped message read back under `B0000005.ZIP` shows that the twin's own
          // bytes were worked on.
          std::string inner = zip_bag({{"B0000005.ZIP", "not this one"}});
          std::string real = zip_bag({{"M0000001.MSG", honest_message("Twin")}});
          const std::string line_start = "/c pkunzip -o C:\\mailout\\G0001030.200 ";
          std::vector<Member> members;
          // With the 38 characters of line_start the names get 65, 72 and 73 blanks, one name for
          // each shortened folder.
          for (const std::string keep : {"C:\\mailout", "C:\\", "C:"})
            members.push_back(
                {padded_to_cut("B0000005.ZIP", line_start.size(), keep.size()), inner});
          members.push_back({"B0000005.ZIP", real});
          w.put("G0001030.200", zip_bag(members));
        },
        [pkz1](World& w, const RunResult& run, Problems* p) {
          // Asked in both modes. The console lines after the return are asked only of the other
          // listing, since in PKZ1 mode the padded names come without their extra blanks and are
          // not the ones expected there.
          expect_entry(w, "G0001030.200", "B0000005.ZIP/M0000001.MSG", stamped("Twin", "200/30"),
                       p);
          if (pkz1) return;
          // Must be the same text as in `make`, or the expected names would have another number of
          // blanks.
          const std::string line_start = "/c pkunzip -o C:\\mailout\\G0001030.200 ";
          for (const std::string keep : {"C:\\mailout", "C:\\", "C:"})
            expect_out(
                run, "  " + padded_to_cut("B0000005.ZIP", line_start.size(), keep.size()) + kUnsafe,
                p);
          expect_out(run, "  B0000005.ZIP\r\n" + routed_lines("M0000001.MSG", "Twin", "200/30"), p);
        });
    add(
        pkz1 ? "message names padded to cut the extraction line, PKZ1 listing"
             : "message names padded to cut the extraction line",
        [pkz1](World& w) {
          if (pkz1) w.args = {"pkz1"};
          // This line names the interior bag in the work folder and is 50 characters long, so the
          // names get 53, 60 and 61 blanks.
          const std::string line_start = "/c pkunzip -o C:\\mailout\\baghaul.$$$\\B0000001.ZIP ";
          std::vector<Member> members;
          for (const std::string keep : {"C:\\mailout", "C:\\", "C:"})
            members.push_back({padded_to_cut("M0000001.MSG", line_start.size(), keep.size()),
                               honest_message("Padded")});
          // The sender tells the messages apart: finding `Twin` and not `Padded` under the plain
          // name shows whose bytes were stamped.
          members.push_back({"M0000001.MSG", honest_message("Twin")});
          w.put("G0001031.200", zip_bag({{"B0000001.ZIP", zip_bag(members)}}));
        },
        [pkz1](World& w, const RunResult& run, Problems* p) {
          expect_entry(w, "G0001031.200", "B0000001.ZIP/M0000001.MSG", stamped("Twin", "200/31"),
                       p);
          if (pkz1) return;
          const std::string line_start = "/c pkunzip -o C:\\mailout\\baghaul.$$$\\B0000001.ZIP ";
          for (const std::string keep : {"C:\\mailout", "C:\\", "C:"})
            expect_out(
                run,
                "    " + padded_to_cut("M0000001.MSG", line_start.size(), keep.size()) + kUnsafe,
                p);
          expect_out(run, routed_lines("M0000001.MSG", "Twin", "200/31"), p);
        });
  }
  add(
      "hostile names read from the PKZ1 listing",
      [](World& w) {
        w.args = {"pkz1"};
        std::vector<Member> messages;
        // The literal with the control byte is in two pieces because a hex escape takes in every
        // hex digit after it: `\x017` would be read as one character. The lists in the cases below
        // are split for the same reason.
        for (const char* name :
             {"M0000001.MSG>X", "SUB/M0000002.MSG", "M|3.MSG", "M&5.MSG", "M 6.MSG",
              "M\x01"
              "7.MSG",
              "MFILE.$$$", "M0000008.MSG"})
          messages.push_back({name, honest_message("Old")});
        std::string inner = zip_bag(messages);
        std::vector<Member> interiors;
        for (const char* name :
             {"B0000001.ZIP|rm", "..\\B0000002.ZIP", "B|3.ZIP", "B 4.ZIP", "B0000005.ZIP"})
          interiors.push_back({name, inner});
        w.put("G0001026.200", zip_bag(interiors));
      },
      [](World&, const RunResult& run, Problems* p) {
        expect_out(run, "PKUNZIP 1.x in use\r\n", p);
        // The listing gives `M0000001.MSG>X` as its first 12 characters. The bag holds no member
        // of that shorter name, so nothing is done for it.
        expect_out(run, "  B0000005.ZIP\r\n    M0000001.MSG - No processing done.\r\n", p);
        // Seven characters and five blanks: this listing gives names at a width of 12, so the
        // padding is part of the expected text.
        expect_out(run, routed_lines("M&5.MSG     ", "Old", "200/26"), p);
        expect_out(run, routed_lines("M0000008.MSG", "Old", "200/26"), p);
      });

  // Member names.
  add(
      "hostile interior bag names in a ZIP group bag",
      [](World& w) {
        // All the names below share these bytes, so any difference in treatment comes from the
        // name alone.
        std::string inner = zip_bag({{"M0000001.MSG", honest_message("Name")}});
        std::vector<Member> members;
        for (const char* name :
             {"..\\B0000001.ZIP", "\\B0000002.ZIP", "SUB/B0000003.ZIP", "B:0000004.ZIP", "B|5.ZIP",
              "B>6.ZIP", "B<7.ZIP", "B&8.ZIP", "B 9.ZIP", "B0000010.ZIP ",
              "B\x01"
              "11.ZIP",
              "B12.ZIP\r\nX", "B>C:\\X.ZIP", "B13.ZIP/", "B0000014.ZIP"})
          members.push_back({name, inner});
        w.put("G0001014.200", zip_bag(members));
      },
      [](World& w, const RunResult& run, Problems* p) {
        // The first three lose their folder part and are then routed as plain names. `B&8.ZIP` is
        // routed as it stands, since `&` is allowed in a DOS name.
        for (const char* name :
             {"B0000001.ZIP", "B0000002.ZIP", "B0000003.ZIP", "B&8.ZIP", "B0000014.ZIP"})
          expect_out(
              run,
              std::string("  ") + name + "\r\n" + routed_lines("M0000001.MSG", "Name", "200/14"),
              p);
        expect_entry(w, "G0001014.200", "B&8.ZIP/M0000001.MSG", stamped("Name", "200/14"), p);
        expect_out(run, "  B0000010.ZIP \r\n" + kSkipped, p);  // no member of the name it asks for
        expect_out(run, "  B|5.ZIP" + kUnsafe + "  B>6.ZIP" + kUnsafe + "  B<7.ZIP" + kUnsafe, p);
      });
  add(
      "hostile message names in a ZIP interior bag",
      [](World& w) {
        std::vector<Member> members;
        for (const char* name : {"..\\..\\M0000001.MSG", "\\M0000002.MSG", "SUB/M0000003.MSG",
                                 "C:M0000004.MSG", "M|5.MSG", "M>6.MSG", "M<7.MSG", "M&8.MSG",
                                 "M 9.MSG", "M0000010.MSG ", " M0000011.MSG",
                                 "M\x1b"
                                 "12.MSG",
                                 "M13.MSG\r\n", "M>>C:\\X", "MFILE.$$$", "M0000014.MSG"})
          members.push_back({name, honest_message("Name")});
        w.put("G0001015.200", zip_bag({{"B0000001.ZIP", zip_bag(members)}}));
      },
      [](World&, const RunResult& run, Problems* p) {
        for (const char* name :
             {"M0000001.MSG", "M0000002.MSG", "M0000003.MSG", "M&8.MSG", "M0000014.MSG"})
          expect_out(run, routed_lines(name, "Name", "200/15"), p);
        // Of the two blanks before the dash, the first belongs to the name and the second to the
        // report.
        expect_out(run, "    M0000010.MSG  - No processing done.\r\n", p);
        // plain_dos_name would accept this name, so bad_line cannot catch it on a command line.
        // This line is what shows that the router refuses it.
        expect_out(run, "    MFILE.$$$" + kUnsafe, p);
      });
  add(
      "hostile names in ARC bags",
      [](World& w) {
        std::vector<Member> messages;
        for (const char* name :
             {"..\\M1.MSG", "M|5.MSG", "M>6.MSG", "M<7.MSG", "M&8.MSG", "M 9.MSG", "C:M4.MSG",
              "M\x07"
              "12.MSG",
              "MFILE.$$$", "M0000014.MSG"})
          messages.push_back({name, honest_message("Arc")});
        std::string inner = make_arc(messages);
        // make_arc cuts names to 12 bytes; all the names in this case fit and arrive whole.
        w.put("G0001016.300", make_arc({{"..\\B1.ARC", inner},
                                        {"B|2.ARC", inner},
                                        {"B 3.ARC", inner},
                                        {"B0000004.ARC", inner}}));
      },
      [](World&, const RunResult& run, Problems* p) {
        expect_out(run, routed_lines("M&8.MSG", "Arc", "300/16", true), p);
        expect_out(run, routed_lines("M0000014.MSG", "Arc", "300/16"), p);
      });
  add(
      "member named like the group bag and like the router's files",
      [](World& w) {
        std::string inner = zip_bag({{"G0001017.200", simple_zip_group("Self")},
                                     {"LIST", "x"},
                                     {"M0000001.MSG", honest_message("Self")}});
        // LIST, INTERIOR and TEMPLIST are the names that listings are written under in the work
        // folder, as bad_line has them. The last two are those of the work folder and the state
        // file, and here they hold proper interior bags.
        w.put("G0001017.200", zip_bag({{"G0001017.200", simple_zip_group("Self")},
                                       {"LIST", "not a list"},
                                       {"INTERIOR", "x"},
                                       {"TEMPLIST", "x"},
                                       {"BAGHAUL.$$$", inner},
                                       {"BAGHAUL.DAT", inner}}));
      },
      [](World&, const RunResult& run, Problems* p) {
        // Both are plain names, so they are routed like any other interior bag and share the
        // group's address 200/17.
        expect_out(run, "  BAGHAUL.$$$\r\n" + routed_lines("M0000001.MSG", "Self", "200/17"), p);
        expect_out(run, "  BAGHAUL.DAT\r\n" + routed_lines("M0000001.MSG", "Self", "200/17"), p);
      });
  add(
      "interior bag that holds a group bag",
      [](World& w) {
        w.put("G0001018.200",
              zip_bag({{"B0000001.ZIP", zip_bag({{"G0000001.200", simple_zip_group("In")},
                                                 {"M0000001.MSG", honest_message("Out")}})}}));
      },
      [](World& w, const RunResult& run, Problems* p) {
        expect_out(run, routed_lines("M0000001.MSG", "Out", "200/18"), p);
        // The nested group holds a message of its own, yet it must come back byte for byte:
        // routing goes no deeper than the messages of an interior bag.
        expect_entry(w, "G0001018.200", "B0000001.ZIP/G0000001.200", simple_zip_group("In"), p);
      });
  add("duplicate members and a NOPROC member", [](World& w) {
    // Two members have the very same name and only the first is a bag. No console lines are asked
    // for; the case rests on the checks that run_case makes.
    std::string inner = zip_bag({{"M0000001.MSG", honest_message("Twice")}});
    w.put("G0001019.200", zip_bag({{"B0000001.ZIP", inner},
                                   {"B0000001.ZIP", "not a bag"},
                                   {"NOPROC", ""},
                                   {"B0000002.ZIP", inner}}));
  });

  // Message contents.
  add(
      "message with a 100,000-character line",
      [](World& w) {
        std::string long_line(100000, 'x');
        w.put(
            "G0001020.200",
            zip_bag({{"B0000001.ZIP", zip_bag({{"M0000001.MSG", message("Long", "", "300/007 Porch",
                                                                        long_line + "\r\n")}})}}));
      },
      [](World& w, const RunResult&, Problems* p) {
        // Put together here because `stamped` starts from honest_message and cannot take this
        // body. The whole message is compared, so a line cut or wrapped on the way would show.
        std::string m = message("Long", "", "300/007 Porch", std::string(100000, 'x') + "\r\n");
        m.insert(m.find(".ORIGIN:"), "  Route: 300/7 */* 100/5th14 200/20\r\n");
        expect_entry(w, "G0001020.200", "B0000001.ZIP/M0000001.MSG", m, p);
      });
  add(
      "message of binary bytes",
      [](World& w) {
        std::string bytes;
        // The fixed seed gives the same 70000 bytes in every run, and `>> 24` takes the top 8 of
        // the generator's 32 bits.
        std::mt19937 random(5);
        for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(random() >> 24));
        w.put("G0001021.200",
              zip_bag({{"B0000001.ZIP", zip_bag({{"M0000001.MSG", bytes},
                                                 {"M0000002.MSG", honest_message("Bin")}})}}));
        // Kept on the machine for `verify` to read back. It is written before the first snapshot
        // and lies outside the places the router may change.
        w.m.write("binary", bytes);
      },
      [](World& w, const RunResult& run, Problems* p) {
        expect_entry(w, "G0001021.200", "B0000001.ZIP/M0000001.MSG", w.m.read("binary"), p);
        expect_out(run, routed_lines("M0000002.MSG", "Bin", "200/21"), p);
      });

  // The outbound folder itself.
  add(
      "300 bags in one outbound folder",
      [](World& w) {
        for (int i = 0; i < 300; ++i) {
          char name[16];
          // Gives `G0100000.200` to `G0100299.200`; 12 characters and the closing zero fit in the
          // 16 bytes.
          std::snprintf(name, sizeof name, "G0%06d.200", 100000 + i);
          w.put(name, simple_zip_group("Many"));
        }
      },
      [](World& w, const RunResult& run, Problems* p) {
        for (int i = 0; i < 300; ++i) {
          char name[16];
          std::snprintf(name, sizeof name, "G0%06d.200", 100000 + i);
          // The node number is taken from characters 6 to 8 of the name.
          std::string node = std::string(name).substr(5, 3);
          // Through a number and back, which drops leading zeros: `G0100007.200` has node 007 and
          // the address 200/7, and the first bag gets 200/0.
          std::string addr = "200/" + std::to_string(std::stoi(node));
          expect_out(run,
                     std::string(name) + "\r\n  B0000001.ZIP\r\n" +
                         routed_lines("M0000001.MSG", "Many", addr),
                     p);
          // True for i = 0, 60, 120, 180 and 240: five bags are read back in full, while the
          // console lines are checked for all 300.
          if (i % 60 == 0)
            expect_entry(w, name, "B0000001.ZIP/M0000001.MSG", stamped("Many", addr), p);
        }
      });
  add(
      "bags that are folders",
      [](World& w) {
        w.m.mkdir("C/MAILOUT/G0001023.200");
        w.m.write("C/MAILOUT/G0001023.200/B0000001.ZIP",
                  zip_bag({{"M0000001.MSG", honest_message("D")}}));
        w.m.mkdir("C/MAILOUT/B0SUB");
        w.m.mkdir("C/MAILOUT/G0EMPTY");
      },
      [](World&, const RunResult& run, Problems* p) {
        // A folder with a group bag's name gets the same answer as a file of unknown kind, and the
        // file inside it stays untouched.
        expect_out(run, "G0001023.200\r\nUnknown bag type.  Skipping.\r\n", p);
        expect_out(run, "Lone b-bags not yet implemented!\r\n", p);
      });
  add(
      "bags written read-only",
      [](World& w) {
        w.put("G0001024.200", simple_zip_group("Locked"));
        w.put("G0001024.300", simple_arc_group("Locked"));
        ::chmod(w.m.host("C/MAILOUT/G0001024.200").c_str(), 0444);
        ::chmod(w.m.host("C/MAILOUT/G0001024.300").c_str(), 0444);
        w.m.write("zip", simple_zip_group("Locked"));
        w.m.write("arc", simple_arc_group("Locked"));
      },
      [](World& w, const RunResult&, Problems* p) {
        // forbidden_changes lets a given bag have new contents, so the bytes are compared here.
        // The copies come from the same calls that made the bags.
        if (w.m.read("C/MAILOUT/G0001024.200") != w.m.read("zip") ||
            w.m.read("C/MAILOUT/G0001024.300") != w.m.read("arc"))
          p->push_back("a read-only bag was changed");
      });
  add(
      "lone bag and ARJ group bag",
      [](World& w) {
        w.put("B0001025.200", simple_zip_group("Lone"));
        // The length 4 is given because the fourth byte is zero and would end the literal early.
        w.put("G0001025.200", std::string("\x60\xea\x29\x00", 4) + std::string(40, 'a'));
      },
      [](World&, const RunResult& run, Problems* p) {
        expect_out(run, "G0001025.200\r\n  !!! BAG IS ARJ FORMAT !!! \r\n", p);
      });
  return list;
}

struct Result {
  std::string label;
  int escapes = 0;
  // Only for the figures at the end; no check depends on it.
  size_t lines_checked = 0;
  Problems problems;  // escapes first, then other failures
};

// Who records the command lines: a trap interpreter that stands for
// COMSPEC and starts the real one for each line, or the serving interpreter
// itself (one for the run, the archivers in its process), through the
// fault seam's line log, which only the fault-injection build has.
enum class LineLog { kTrap, kServing };

Result run_case(const Case& c, LineLog path) {
  Result r;
  r.label = std::string(path == LineLog::kServing ? "served: " : "") + c.label;
  World w;
  c.make(w);
  auto before = snapshot(w.m.root());
  const std::string log = w.scratch() + "/log";
  ::mkdir(w.scratch().c_str(), 0777);
  const std::map<std::string, std::string> env =
      path == LineLog::kServing
          ? std::map<std::string, std::string>{{"COMSPEC", testing_support::programs::kCommand},
                                               {"DOSLINE_LOG", log}}
          : std::map<std::string, std::string>{
                {"COMSPEC", testing_support::programs::kTrapInterpreter},
                {"TRAP_REAL", testing_support::programs::kCommand},
                {"TRAP_LOG", log}};
  RunResult run = run_router(w.m, env, w.args);
  auto after = snapshot(w.m.root());
  for (const std::string& change : forbidden_changes(before, after)) {
    ++r.escapes;
    r.problems.push_back("escape: " + change);
  }
  for (const std::string& line : recorded_lines(log)) {
    ++r.lines_checked;
    std::string why = bad_line(line);
    if (why.empty()) continue;
    ++r.escapes;
    r.problems.push_back("escape: " + why + ": " + shown(line));
  }
  // A bag the archiver failed on is left for the next run, and the run says
  // so in its status (100); it ends in order all the same.
  if ((run.status != 0 && run.status != 100) || run.out.find("Runtime error") != std::string::npos)
    r.problems.push_back("ended with status " + std::to_string(run.status) + ":\n" +
                         shown(run.out));
  // The honest bags on both sides were routed.
  expect_out(run,
             "G0000001.200\r\n  B0000001.ZIP\r\n" + routed_lines("M0000001.MSG", "Before", "200/1"),
             &r.problems);
  expect_out(
      run, "G0009999.300\r\n  B0000001.ARC\r\n" + routed_lines("M0000001.MSG", "After", "300/999"),
      &r.problems);
  expect_entry(w, "G0000001.200", "B0000001.ZIP/M0000001.MSG", stamped("Before", "200/1"),
               &r.problems);
  expect_entry(w, "G0009999.300", "B0000001.ARC/M0000001.MSG", stamped("After", "300/999"),
               &r.problems);
  if (c.verify) c.verify(w, run, &r.problems);
  return r;
}

// Every case, with its lines recorded by `path`; the figures at the end.
void run_every_case(LineLog path) {
  const std::vector<Case> all = cases();
  std::vector<Result> results(all.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  unsigned workers = std::max(2u, std::min(12u, std::thread::hardware_concurrency()));
  for (unsigned t = 0; t < workers; ++t)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < all.size();) results[i] = run_case(all[i], path);
    });
  for (auto& t : threads) t.join();

  int escapes = 0;
  size_t lines = 0;
  for (const Result& r : results) {
    escapes += r.escapes;
    lines += r.lines_checked;
    for (const std::string& problem : r.problems) ADD_FAILURE() << r.label << ": " << problem;
  }
  EXPECT_EQ(escapes, 0);
  EXPECT_GT(lines, 0u);
  std::cout << "hostile cases run: " << results.size() << "\n"
            << "command lines checked: " << lines << "\n"
            << "escapes: " << escapes << "\n";
}

TEST(HostileBags, EveryCaseEndsInOrderWithoutEscapes) {
  run_every_case(LineLog::kTrap);
}

// The same through the path every real run takes: one serving interpreter
// for the run, with the archivers in its process.
TEST(HostileBags, EveryCaseEndsInOrderWithoutEscapesWhenServed) {
#ifdef DOS_FAULT_INJECTION
  run_every_case(LineLog::kServing);
#else
  GTEST_SKIP() << "the serving interpreter's line log is built only with DOS_FAULT_INJECTION";
#endif
}

// The bags above are skipped when the archiver leaves nothing; faults of
// the machine itself still end the run with the run-time error report, and
// the state file is not rewritten, so the next run tries every bag again.
TEST(HostileBags, FaultsOfTheMachineStillEndTheRun) {
  struct Fault {
    const char* label;
    std::function<void(World&)> make;
    std::string report;
    int status;
  };
  // In both faults the step that fails is opening the member list, and the status equals the
  // number in the report: 002 ends with 2 and 003 with 3.
  const std::vector<Fault> faults = {
      {"no interpreter named", [](World& w) { w.m.env.erase("COMSPEC"); },
       "Runtime error 002 at open member list C:\\mailout\\baghaul.$$$\\list.\r\n", 2},
      {"a file where the work folder belongs", [](World& w) { w.put("BAGHAUL.$$$", "in the way"); },
       "Runtime error 003 at open member list C:\\mailout\\baghaul.$$$\\list.\r\n", 3},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.label);
    World w;
    // Set before `make`, because the first fault erases it again. The plain interpreter will do,
    // as no command lines are judged in this test.
    w.m.env["COMSPEC"] = testing_support::programs::kCommand;
    f.make(w);
    RunResult run = run_router(w.m, {}, {});
    EXPECT_EQ(run.status, f.status);
    // Compares the tail only: the report must be the last thing printed. The min keeps the start
    // position from wrapping when the output is shorter than the report.
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), f.report.size())), f.report)
        << run.out;
    // The World starts without a state file, so one found here would have been written by the
    // failed run.
    EXPECT_FALSE(w.m.exists("C/GT/BAGHAUL.DAT"));
  }
}

}  // namespace
}  // namespace reliability
