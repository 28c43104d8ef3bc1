// DIR and VOL.
//
// DIR lists the entries of a folder that match a pattern, in the order the
// directory search gives them, under a header naming the drive and the
// folder, and ends with the count of entries listed (folders among them),
// the bytes of the files and the bytes free on the drive:
//
//    Volume in drive C has no label
//    Directory of C:\SUB
//
//   .            <DIR>         01-02-27   9:30a
//   A                        1 01-02-27  12:00p
//           2 file(s)              1 bytes
//                         262,111,744 bytes free
//
// /W shows the names five to a line ("[NAME]" for folders), /B the names
// alone without header or totals ("." and ".." left out), /P waits for a key
// after each screenful. A folder named alone stands for all its entries; a
// name without an extension for every extension ("dir one" lists ONE.TXT).
// Hidden and system entries are not listed; the host has no volume labels.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/file_space.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "dos/packed_time.h"
#include "dos/path.h"
#include "tools/command/builtins.h"

namespace command {

namespace {

// Lines shown before DIR /P waits: a screen of 25 rows less the prompt's
// row and the row the next line scrolls in.
constexpr int kScreenLines = 23;
constexpr int kWideColumns = 5;
constexpr size_t kWideWidth = 16;

struct DirOptions {
  bool wide = false;
  bool bare = false;
  bool pause = false;
  std::string path;  // empty: the current folder
};

// Reads DIR's words into options; false (with the message shown) when a
// switch is unknown or more than one path is given. A switch may follow a
// path or another switch directly ("c:\x/w/p").
bool read_dir_options(const std::string& rest, DirOptions* options) {
  bool have_path = false;
  for (const std::string& word : split_words(rest)) {
    size_t slash = word.find('/');
    std::string path = word.substr(0, slash);
    if (!path.empty()) {
      if (have_path) {
        dos::con_line("Too many parameters");
        return false;
      }
      have_path = true;
      options->path = path;
    }
    while (slash != std::string::npos) {
      size_t next = word.find('/', slash + 1);
      std::string sw = word.substr(slash + 1, next == std::string::npos ? next : next - slash - 1);
      for (char& c : sw) c = dos::upper_char(c);
      if (sw == "W") {
        options->wide = true;
      } else if (sw == "B") {
        options->bare = true;
      } else if (sw == "P") {
        options->pause = true;
      } else {
        std::string message = "Invalid switch - /" + sw;
        dos::con_line(message.c_str());
        return false;
      }
      slash = next;
    }
  }
  return true;
}

bool ends_in_separator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// Splits what DIR was given into the folder to list and the pattern of
// names. A drive error has been reported when it gives false.
bool folder_and_pattern(const std::string& path, std::string* folder, std::string* pattern) {
  *folder = path;
  *pattern = "*.*";
  if (path.empty() || ends_in_separator(path) || (path.size() == 2 && path[1] == ':')) return true;
  if (!dos::has_wildcards(path.c_str())) {
    dos::ResolvedPath r;
    int rc = dos::resolve_path(path.c_str(), dos::Want::kExisting, &r);
    if (report_drive_error(rc)) return false;
    if (rc == dos::kOk && r.is_dir) return true;
  }
  char dir[dos::kDosPathMax], name[dos::kDosPathMax];
  dos::split_path(path.c_str(), dir, sizeof dir, name, sizeof name);
  *folder = dir;
  *pattern = name;
  if (pattern->find('.') == std::string::npos) *pattern += ".*";
  return true;
}

std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// "NAME     EXT" from "NAME.EXT"; "." and ".." stand alone.
std::string name_columns(const char* name) {
  std::string base = name, ext;
  size_t dot = base.find('.');
  if (dot != std::string::npos && dot > 0) {
    ext = base.substr(dot + 1);
    base.resize(dot);
  }
  char out[16];
  std::snprintf(out, sizeof out, "%-8s %-3s", base.c_str(), ext.c_str());
  return out;
}

// "03-04-26   3:07p": month, day and year in two digits, the hour of twelve.
std::string date_columns(int32_t packed) {
  dos::DateTime t = dos::unpack_date_time(packed);
  int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char out[32];
  std::snprintf(out, sizeof out, "%02d-%02d-%02d  %2d:%02d%c", t.month, t.day, t.year % 100, hour,
                t.minute, t.hour < 12 ? 'a' : 'p');
  return out;
}

std::string entry_line(const dos::DirEntry& e) {
  std::string line = name_columns(e.name);
  if ((e.attr & dos::kAttrDirectory) != 0) {
    line += " <DIR>        ";
  } else {
    char size[32];
    std::snprintf(size, sizeof size, "%14s", with_commas(e.size).c_str());
    line += size;
  }
  return line + " " + date_columns(e.packed_time);
}

// DIR's output, line by line, with the waits of /P.
class Pager {
 public:
  explicit Pager(bool pause) : pause_(pause) {}
  void line(const std::string& text) {
    if (pause_ && shown_ == kScreenLines) {
      wait_for_key();
      shown_ = 0;
    }
    dos::con_line(text.c_str(), text.size());
    ++shown_;
  }

 private:
  bool pause_;
  int shown_ = 0;
};

}  // namespace

int dir_command(const std::string& rest, ShellState*) {
  DirOptions options;
  if (!read_dir_options(rest, &options)) return 1;
  std::string folder, pattern;
  if (!folder_and_pattern(options.path, &folder, &pattern)) return 1;
  dos::ResolvedPath dir;
  int rc = dos::resolve_dir(folder.empty() ? "." : folder.c_str(), &dir);
  if (report_drive_error(rc)) return 1;
  if (rc != dos::kOk) {
    dos::con_line("Path not found");
    return 1;
  }
  Pager out(options.pause);
  if (!options.bare) {
    out.line("");
    out.line(std::string(" Volume in drive ") + dir.drive + " has no label");
    out.line(std::string(" Directory of ") + dir.dos);
    out.line("");
  }
  char search_pattern[dos::kDosPathMax];
  if (!dos::join_path(dir.dos, pattern.c_str(), search_pattern, sizeof search_pattern)) {
    dos::con_line("File not found");
    return 1;
  }
  dos::Search search;
  dos::DirEntry entry;
  rc = dos::find_first(search_pattern, dos::kAttrDirectory, &search, &entry);
  if (report_drive_error(rc)) return 1;
  if (rc != dos::kOk) {
    dos::con_line(rc == dos::kPathNotFound ? "Path not found" : "File not found");
    return 1;
  }
  uint64_t count = 0, bytes = 0;
  std::string wide_line;
  int wide_count = 0;
  for (; rc == dos::kOk; rc = dos::find_next(&search, &entry)) {
    bool is_dir = (entry.attr & dos::kAttrDirectory) != 0;
    ++count;
    if (!is_dir) bytes += entry.size;
    if (options.bare) {
      if (std::strcmp(entry.name, ".") != 0 && std::strcmp(entry.name, "..") != 0)
        out.line(entry.name);
    } else if (options.wide) {
      std::string shown = is_dir ? std::string("[") + entry.name + "]" : std::string(entry.name);
      if (wide_count > 0) wide_line.append(kWideWidth - wide_line.size() % kWideWidth, ' ');
      wide_line += shown;
      if (++wide_count == kWideColumns) {
        out.line(wide_line);
        wide_line.clear();
        wide_count = 0;
      }
    } else {
      out.line(entry_line(entry));
    }
  }
  if (wide_count > 0) out.line(wide_line);
  if (options.bare) return 0;
  char totals[96];
  std::snprintf(totals, sizeof totals, "%9" PRIu64 " file(s)%15s bytes", count,
                with_commas(bytes).c_str());
  out.line(totals);
  uint64_t free_bytes = 0;
  // A drive whose room the host does not tell shows no free line.
  if (dos::free_space(dir.dos, &free_bytes) == dos::kOk) {
    std::snprintf(totals, sizeof totals, "%32s bytes free", with_commas(free_bytes).c_str());
    out.line(totals);
  }
  return 0;
}

int vol_command(const std::string& rest, ShellState*) {
  std::vector<std::string> words = split_words(rest);
  if (words.size() > 1) {
    dos::con_line("Too many parameters");
    return 1;
  }
  char drive = dos::current_drive();
  if (!words.empty()) {
    const std::string& arg = words[0];
    if (arg.size() != 2 || arg[1] != ':') {
      dos::con_line("Invalid drive specification");
      return 1;
    }
    drive = dos::upper_char(arg[0]);
  }
  if (!dos::drive_ready(drive)) {
    dos::con_line("Invalid drive specification");
    return 1;
  }
  dos::con_line("");
  std::string line = std::string(" Volume in drive ") + drive + " has no label";
  dos::con_line(line.c_str());
  return 0;
}

}  // namespace command
