/*
 * Builds a small outbound folder, routes it once undisturbed and judges later runs against that
 * result. make_reference keeps the bag bytes, their contents before and after, and the output;
 * lay_out puts the same bytes on a machine, and read_state turns its bags into maps that can be
 * compared. check_after_failed_run has to come before check_completion, which routes the machine
 * again and so changes the state to be judged. Problems are collected as text, so one check can
 * report several.
 */
#include "small_outbound.h"

#include <sstream>
#include <stdexcept>

#include "host_files.h"

namespace reliability {

using testing_support::TestMachine;

void lay_out(TestMachine& m, const std::vector<GroupBytes>& groups) {
  m.write("C/GT/SCHEDULE.BBS", kSchedule);
  m.mkdir("C/MAILOUT");
  for (const GroupBytes& g : groups) m.write("C/MAILOUT/" + g.name, g.bytes);
  // The DOS form of C/GT, the folder that got the schedule above; both must name the same place.
  m.env["GTPATH"] = "C:\\GT";
  m.env["COMSPEC"] = testing_support::programs::kCommand;
  m.env["DOSCLOCK"] = kClock;
}

State read_state(const TestMachine& m, const std::vector<GroupBytes>& groups) {
  State s;
  // Only the names in `groups` are looked up, so a stray file in MAILOUT goes unseen here;
  // check_completion lists the folder for that.
  for (const GroupBytes& g : groups)
    s[g.name] = read_bag(m.host("C/MAILOUT/" + g.name), m.root() + "/scratch");
  return s;
}

namespace {

constexpr const char* kNoChange = " - No change since last run.";

std::vector<Archive> workload() {
  Archive zip_interior{"B0000001.ZIP",
                       false,
                       {{"M0000001.MSG", message("Ann", "", "300/007 Porch")},
                        {"M0000002.MSG", message("Bob", "300/7m9 400/1", "300/007 Porch")}},
                       {}};
  Archive arc_interior{
      "B0000002.ARC", true, {{"M0000003.MSG", message("Cy", "", "400/001 Far")}}, {}};
  // The flag, true for ARC, tells the kind; the endings .200 and .300 do not.
  return {Archive{"G0000001.200", false, {{"README.TXT", "notes\r\n"}}, {zip_interior}},
          Archive{"G0000002.300", true, {}, {arc_interior}}};
}

// The lines of a run's output that the reference run did not write.
std::vector<std::string> new_lines(const std::string& out, const std::string& ref_out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  // A line counts as known when it occurs anywhere in the reference output, even inside a longer
  // line, so an empty line is never new.
  for (std::string line; std::getline(in, line);)
    if (ref_out.find(line) == std::string::npos) lines.push_back(line);
  return lines;
}

}  // namespace

Reference make_reference(const std::vector<Archive>& workload) {
  Reference r;
  TestMachine build;
  for (const Archive& a : workload)
    r.groups.push_back({a.name, build_archive(a, build.root() + "/scratch")});
  TestMachine m;
  lay_out(m, r.groups);
  // Has to be read before the run, which stamps the bags.
  r.before = read_state(m, r.groups);
  testing_support::RunResult run = run_router(m, {}, {});
  if (run.status != 0) throw std::runtime_error("the reference run failed:\n" + run.out);
  r.out = run.out;
  r.after = read_state(m, r.groups);
  return r;
}

const Reference& small_outbound_reference() {
  // If make_reference throws, the static stays unset and the next call tries again.
  static const Reference ref = make_reference(workload());
  return ref;
}

bool check_bags_kept(const TestMachine& m, const Reference& ref, const std::string& what,
                     std::vector<std::string>* problems, int* lost) {
  int lost_here = 0;
  State now = read_state(m, ref.groups);
  bool as_reference = true;
  for (const auto& [group, before] : ref.before) {
    const BagContents& bag = now[group];
    if (!bag.valid) problems->push_back(what + group + " damaged: " + bag.problem);
    for (const auto& [key, original] : before.entries) {
      // Old bytes and reference bytes both pass, since a run may stop between bags. The at() calls
      // are reached only for a changed entry.
      auto it = bag.entries.find(key);
      if (it == bag.entries.end()) {
        problems->push_back(what + group + "/" + key + " lost");
        ++lost_here;
      } else if (it->second != original && it->second != ref.after.at(group).entries.at(key)) {
        problems->push_back(what + group + "/" + key + " neither as it was nor stamped once");
        ++lost_here;
      }
    }
    for (const auto& [key, bytes] : bag.entries)
      if (before.entries.count(key) == 0) problems->push_back(what + group + " gained " + key);
    // One differing group keeps this false for the rest of the loop.
    as_reference = as_reference && bag.entries == ref.after.at(group).entries;
  }
  // Added, not assigned, so a caller can total several checks; it must start the count itself.
  if (lost != nullptr) *lost += lost_here;
  return as_reference;
}

bool check_after_failed_run(const TestMachine& m, const testing_support::RunResult& run,
                            const std::string& what, std::vector<std::string>* problems) {
  const Reference& ref = small_outbound_reference();
  if (run.timed_out) problems->push_back(what + "the run did not end");
  const bool as_reference = check_bags_kept(m, ref, what, problems);
  // Doing less is a problem only if silent: one bag of two routed, status 0 and nothing but
  // reference lines is reported.
  if (!as_reference && run.status == 0 && new_lines(run.out, ref.out).empty())
    problems->push_back(what + "the run did less and said nothing:\n" + run.out);
  return as_reference;
}

void check_completion(const TestMachine& m, const std::string& what,
                      std::vector<std::string>* problems) {
  check_completion(m, small_outbound_reference(), what, problems);
}

void check_completion(const TestMachine& m, const Reference& ref, const std::string& what,
                      std::vector<std::string>* problems) {
  testing_support::RunResult clean = run_router(m, {}, {});
  if (clean.status != 0)
    problems->push_back(what + "the clean run ended " + std::to_string(clean.status) + ":\n" +
                        clean.out);
  State now = read_state(m, ref.groups);
  for (const auto& [group, expected] : ref.after)
    if (!now[group].valid || now[group].entries != expected.entries)
      problems->push_back(what + group + " differs from the reference after the clean run:\n" +
                          clean.out);
  std::vector<std::string> left = m.list("C/MAILOUT");
  // Compares counts only: with two groups, a third name left behind is reported.
  if (left.size() != ref.groups.size()) {
    std::string names;
    for (const std::string& name : left) names += " " + name;
    problems->push_back(what + "left in MAILOUT after the clean run:" + names);
  }
  // Relies on what the clean run above recorded, so the order matters.
  testing_support::RunResult again = run_router(m, {}, {});
  for (const GroupBytes& g : ref.groups)
    if (again.out.find(g.name + kNoChange) == std::string::npos)
      problems->push_back(what + g.name + " not recorded after the clean run:\n" + again.out);
}

}  // namespace reliability
