#include "dos/file_identity.h"

#include <time.h>

namespace dos {

namespace {

bool before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool equal(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileIdentity settled_identity(const struct stat& st) {
  FileIdentity id;
  // File times are stamped from the coarse clock (a file system may stamp
  // finer, never earlier): a change made after this reading gets a time no
  // earlier than it, so one before it cannot be repeated by a later change.
  struct timespec now;
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return id;
  if (!before(st.st_ctim, now) || !before(st.st_mtim, now)) return id;
  id.known = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  id.ctime = st.st_ctim;
  return id;
}

bool same_identity(const FileIdentity& kept, const struct stat& st) {
  return kept.known && kept.dev == st.st_dev && kept.ino == st.st_ino &&
         kept.size == st.st_size && equal(kept.mtime, st.st_mtim) && equal(kept.ctime, st.st_ctim);
}

}  // namespace dos
