#include "tools/bridge/bridge.h"

#include <cstdio>
#include <cstring>

#include "dos/console.h"
#include "dos/environment.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/process.h"
#include "dos/redirect.h"
#include "dos/run_lock.h"
#include "tools/bridge/request.h"

namespace bridge {

namespace {

// The paths of one request, from its unique name.
struct Names {
  char req[32];
  char run[32];
  char rpy[32];
  char tmp[32];
};

void make_names(const char* base, Names* n) {
  std::snprintf(n->req, sizeof n->req, "%s\\%s.REQ", kFolder, base);
  std::snprintf(n->run, sizeof n->run, "%s\\%s.RUN", kFolder, base);
  std::snprintf(n->rpy, sizeof n->rpy, "%s\\%s.RPY", kFolder, base);
  std::snprintf(n->tmp, sizeof n->tmp, "%s\\%s.TMP", kFolder, base);
}

void log_line(const char* base, const char* what) {
  char line[2048];
  std::snprintf(line, sizeof line, "baghaul-bridge: %s: %s", base, what);
  dos::con_error(line);
}

// True when someone waits for this reply: N.RPY is there, as a file.
bool reply_awaited(const Names& n) {
  dos::DirEntry entry;
  return dos::stat_entry(n.rpy, &entry) == dos::kOk && (entry.attr & dos::kAttrDirectory) == 0;
}

// Makes N.TMP afresh: whatever had that name goes first, so that the reply
// is written into a new file of the folder and never through an entry that
// was there before it.
int create_reply(const Names& n, dos::File* f) {
  static_cast<void>(dos::erase_file(n.tmp));
  return dos::create_new_file(n.tmp, f);
}

// Puts the whole reply file N.TMP in the place of N.RPY.
int put_reply(const Names& n) {
  int rc = dos::replace_file(n.tmp, n.rpy);
  if (rc != dos::kOk) static_cast<void>(dos::erase_file(n.tmp));
  return rc;
}

// A reply of one line from the bridge itself.
int reply_line(const Names& n, int status, const char* text) {
  char body[kReplyHeadSize + 512];
  reply_head(status, body);
  std::snprintf(body + kReplyHeadSize, sizeof body - kReplyHeadSize, "baghaul-bridge: %s\r\n",
                text);
  const size_t size = kReplyHeadSize + std::strlen(body + kReplyHeadSize);
  dos::File f;
  int rc = create_reply(n, &f);
  if (rc != dos::kOk) return rc;
  rc = dos::file_write(&f, body, size);
  int closed = dos::close_file(&f);
  if (rc == dos::kOk) rc = closed;
  if (rc != dos::kOk) {
    static_cast<void>(dos::erase_file(n.tmp));
    return rc;
  }
  return put_reply(n);
}

// Reads the taken request into buf; false when it cannot be read.
bool read_request(const Names& n, char* buf, size_t cap, size_t* len) {
  dos::File f;
  if (dos::open_read(n.run, &f) != dos::kOk) return false;
  *len = 0;
  bool ok = true;
  // One byte more than a request may hold, so that a longer file shows.
  while (*len < cap) {
    size_t got = 0;
    if (dos::file_read(&f, buf + *len, cap - *len, &got) != dos::kOk) {
      ok = false;
      break;
    }
    if (got == 0) break;
    *len += got;
  }
  static_cast<void>(dos::close_file(&f));
  return ok;
}

// The router's run, with standard output on the open file. kOk and its
// status, or kFileNotFound when it could not be started.
int run_router(const char* router, const Request& r, dos::File* out, int* status) {
  const char* args[3];
  int nargs = 0;
  if (r.pkz1) args[nargs++] = "PKZ1";
  if (r.debug) args[nargs++] = "DEBUG";
  if (r.nodat) args[nargs++] = "NODAT";
  if (r.gtpath[0] != '\0') {
    if (!dos::set_env("GTPATH", r.gtpath)) {
      static_cast<void>(dos::close_file(out));
      return dos::kFileNotFound;
    }
  } else {
    dos::unset_env("GTPATH");
  }
  dos::SavedHandle saved;
  int rc = dos::save_handle(dos::kStdOutput, &saved);
  if (rc != dos::kOk) {
    static_cast<void>(dos::close_file(out));
    return rc;
  }
  rc = dos::redirect_handle(out, &saved);
  if (rc == dos::kOk) rc = dos::run_program(router, args, nargs, status);
  dos::restore_handle(&saved);
  return rc;
}

// Runs the router for the request and puts its reply in place.
int run_and_reply(const char* router, const char* base, const Request& r, const Names& n) {
  dos::File f;
  int rc = create_reply(n, &f);
  if (rc != dos::kOk) return rc;
  char head[kReplyHeadSize];
  reply_head(0, head);
  rc = dos::file_write(&f, head, sizeof head);
  if (rc != dos::kOk) {
    static_cast<void>(dos::close_file(&f));
    static_cast<void>(dos::erase_file(n.tmp));
    return rc;
  }
  int status = 0;
  rc = run_router(router, r, &f, &status);
  if (rc != dos::kOk) {
    char what[300];
    std::snprintf(what, sizeof what, "cannot start the router %s", router);
    log_line(base, what);
    return reply_line(n, kRefusedStatus, what);
  }
  // A router killed by a signal comes back as 255 and more: to DOS, 255.
  if (status > 255) status = 255;
  reply_head(status, head);
  rc = dos::open_update(n.tmp, &f);
  if (rc == dos::kOk) rc = dos::file_write(&f, head, sizeof head);
  int closed = dos::close_file(&f);
  if (rc == dos::kOk) rc = closed;
  if (rc != dos::kOk) {
    static_cast<void>(dos::erase_file(n.tmp));
    return rc;
  }
  char what[64];
  std::snprintf(what, sizeof what, "BAGHAUL%s%s%s: status %d", r.pkz1 ? " PKZ1" : "",
                r.debug ? " DEBUG" : "", r.nodat ? " NODAT" : "", status);
  log_line(base, what);
  return put_reply(n);
}

// Takes the request N.REQ: renames it N.RUN. False when it is gone
// (BAGHAUL.COM gave up and erased it first) or cannot be taken.
bool take(const Names& n) {
  int rc = dos::rename_file(n.req, n.run);
  // Only a bridge's own N.RUN, left behind, is in the way: no one waits on it.
  if (rc == dos::kAccessDenied && dos::erase_file(n.run) == dos::kOk)
    rc = dos::rename_file(n.req, n.run);
  return rc == dos::kOk;
}

// Answers the request of unique name `base`, waiting as N.REQ. False when
// it could not be taken.
bool answer(const char* router, const char* base) {
  Names n;
  make_names(base, &n);
  if (!take(n)) return false;
  if (!reply_awaited(n)) {
    log_line(base, "no reply is awaited (no .RPY): the request is dropped unread");
    static_cast<void>(dos::erase_file(n.run));
    return true;
  }
  static char bytes[kRequestMax + 1];
  size_t len = 0;
  Request r;
  const char* why = nullptr;
  if (!read_request(n, bytes, sizeof bytes, &len)) why = "it cannot be read";
  if (why == nullptr) why = parse_request(bytes, len, &r);
  char drive_why[128];
  dos::reload_machine_state();
  if (why == nullptr && r.drive != dos::current_drive()) {
    std::snprintf(drive_why, sizeof drive_why,
                  "the current drive is %c: in the emulator but %c: on the machine", r.drive,
                  dos::current_drive());
    why = drive_why;
  }
  int rc = dos::kOk;
  if (why != nullptr) {
    char what[256];
    std::snprintf(what, sizeof what, "request refused: %s; nothing was run.", why);
    log_line(base, what);
    rc = reply_line(n, kRefusedStatus, what);
  } else {
    rc = run_and_reply(router, base, r, n);
  }
  if (rc != dos::kOk) {
    char what[128];
    std::snprintf(what, sizeof what, "the reply cannot be written: %s", dos::error_text(rc));
    log_line(base, what);
    // The caller waits for a reply once its request is taken: a short one
    // may still fit where the whole did not.
    static_cast<void>(reply_line(n, kRefusedStatus, what));
  }
  static_cast<void>(dos::erase_file(n.run));
  return true;
}

// The unique names of the entries matching the pattern (at most cap of
// them, in name order), each without its extension.
int list_bases(const char* pattern, char (*bases)[13], int cap) {
  static dos::Search search;
  dos::DirEntry entry;
  int count = 0;
  int rc = dos::find_first(pattern, 0, &search, &entry);
  while (rc == dos::kOk && count < cap) {
    std::strcpy(bases[count], entry.name);
    char* dot = std::strchr(bases[count], '.');
    if (dot != nullptr) *dot = '\0';
    ++count;
    rc = dos::find_next(&search, &entry);
  }
  return count;
}

constexpr int kBatch = 64;

}  // namespace

int start_bridge() {
  dos::DirEntry entry;
  if (dos::stat_entry(kFolder, &entry) != dos::kOk) {
    int rc = dos::make_dir(kFolder);
    if (rc != dos::kOk) return rc;
  }
  char lock[32];
  std::snprintf(lock, sizeof lock, "%s\\BRIDGE.LCK", kFolder);
  int rc = dos::take_run_lock(lock);
  if (rc != dos::kOk) return rc;
  // Requests taken by a bridge that stopped before it answered them: their
  // DOS programs still wait.
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "%s\\*.RUN", kFolder);
  static char bases[kBatch][13];
  int cleared = 1;
  while (cleared > 0) {
    cleared = 0;
    const int count = list_bases(pattern, bases, kBatch);
    for (int i = 0; i < count; ++i) {
      Names n;
      make_names(bases[i], &n);
      if (reply_awaited(n)) {
        const char* what = "the host side stopped during this run; nothing more is known of it.";
        log_line(bases[i], what);
        static_cast<void>(reply_line(n, kRefusedStatus, what));
      }
      if (dos::erase_file(n.run) == dos::kOk) ++cleared;
    }
  }
  return dos::kOk;
}

int answer_waiting(const char* router) {
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "%s\\*.REQ", kFolder);
  static char bases[kBatch][13];
  const int count = list_bases(pattern, bases, kBatch);
  int answered = 0;
  for (int i = 0; i < count; ++i)
    if (answer(router, bases[i])) ++answered;
  return answered;
}

}  // namespace bridge
