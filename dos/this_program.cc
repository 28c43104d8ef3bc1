#include "dos/this_program.h"

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "dos/file_identity.h"

namespace dos {

namespace {

constexpr uint32_t kBuildIdNote = 3;  // NT_GNU_BUILD_ID
constexpr size_t kMaxIdBytes = 64;
constexpr size_t kMaxHeaders = 64;
constexpr size_t kMaxNoteBytes = 4096;

struct Identity {
  bool known = false;  // a program file was read and its identity found
  dev_t dev = 0;
  ino_t ino = 0;
  size_t id_len = 0;
  unsigned char id[kMaxIdBytes] = {};
};

bool read_exactly(int fd, off_t offset, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, offset);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// A note of one segment: its description, when the segment holds a note of
// this owner and type with a description of at most max_desc bytes.
struct NoteWanted {
  const char* owner;
  uint32_t type;
  size_t max_desc;
  const unsigned char* desc = nullptr;  // found: where it lies in the notes
  size_t desc_len = 0;
};

bool find_note(const unsigned char* notes, size_t len, size_t align, NoteWanted* wanted) {
  const auto padded = [align](size_t n) { return (n + align - 1) / align * align; };
  const size_t owner_len = std::strlen(wanted->owner) + 1;
  size_t at = 0;
  while (len - at >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) note;
    std::memcpy(&note, notes + at, sizeof note);
    at += sizeof note;
    const size_t name_len = padded(note.n_namesz);
    const size_t desc_len = padded(note.n_descsz);
    if (name_len > len - at || desc_len > len - at - name_len) return false;
    if (note.n_type == wanted->type && note.n_namesz == owner_len &&
        std::memcmp(notes + at, wanted->owner, owner_len) == 0 && note.n_descsz > 0 &&
        note.n_descsz <= wanted->max_desc) {
      wanted->desc = notes + at + name_len;
      wanted->desc_len = note.n_descsz;
      return true;
    }
    at += name_len + desc_len;
  }
  return false;
}

// The build-id note among the notes of one segment.
bool find_build_id(const unsigned char* notes, size_t len, size_t align, Identity* out) {
  NoteWanted wanted{"GNU", kBuildIdNote, kMaxIdBytes};
  if (!find_note(notes, len, align, &wanted)) return false;
  std::memcpy(out->id, wanted.desc, wanted.desc_len);
  out->id_len = wanted.desc_len;
  return true;
}

constexpr size_t kHeadBytes = 4096;

// The bytes [offset, offset + n) of the file: from `head` (the file's first
// head_len bytes) when they lie there, read otherwise.
bool bytes_at(int fd, const unsigned char* head, size_t head_len, off_t offset, void* buf,
              size_t n) {
  if (offset >= 0 && static_cast<size_t>(offset) <= head_len &&
      n <= head_len - static_cast<size_t>(offset)) {
    std::memcpy(buf, head + offset, n);
    return true;
  }
  return read_exactly(fd, offset, buf, n);
}

// What reading a program file's notes works with: static, as some twelve
// kilobytes in the frame would be taken at the deepest point of a caller
// that keeps its stack small (the router asks whether its interpreter
// serves). A read does not call itself.
struct NoteScratch {
  unsigned char head[kHeadBytes];
  ElfW(Phdr) segments[kMaxHeaders];
  unsigned char notes[kMaxNoteBytes];
};
NoteScratch g_note_scratch;

// Reads the file's ELF header, its program headers and the notes they point
// at, and hands each note segment to `found` until it says it is done: one
// read of the file's first page, which holds them in most programs (a few
// more small reads otherwise), never the whole program. False when no
// segment was what `found` looked for.
template <typename Found>
bool read_notes(int fd, Found found) {
  NoteScratch& scratch = g_note_scratch;
  unsigned char* head = scratch.head;
  size_t head_len = 0;
  while (head_len < kHeadBytes) {
    const ssize_t got = ::pread(fd, head + head_len, kHeadBytes - head_len,
                                static_cast<off_t>(head_len));
    if (got <= 0) break;
    head_len += static_cast<size_t>(got);
  }
  ElfW(Ehdr) header;
  if (!bytes_at(fd, head, head_len, 0, &header, sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum > kMaxHeaders)
    return false;
  ElfW(Phdr)* segments = scratch.segments;
  if (!bytes_at(fd, head, head_len, static_cast<off_t>(header.e_phoff), segments,
                header.e_phnum * sizeof(ElfW(Phdr))))
    return false;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    const ElfW(Phdr)& segment = segments[i];
    if (segment.p_type != PT_NOTE || segment.p_filesz > kMaxNoteBytes) continue;
    unsigned char* notes = scratch.notes;
    if (!bytes_at(fd, head, head_len, static_cast<off_t>(segment.p_offset), notes,
                  segment.p_filesz))
      return false;
    if (found(notes, static_cast<size_t>(segment.p_filesz), segment.p_align == 8 ? 8 : 4))
      return true;
  }
  return false;
}

// The identity of the open file `st` describes: where it lies, and its
// build-id note; nothing when it is no regular file.
void read_identity(int fd, const struct stat& st, Identity* out) {
  if (!S_ISREG(st.st_mode)) return;
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->known = true;
  read_notes(fd, [out](const unsigned char* notes, size_t len, size_t align) {
    return find_build_id(notes, len, align, out);
  });
}

// The build identity among the notes the running program has in memory
// (the loader maps them with the rest of its first segment); the first
// object dl_iterate_phdr reports is the program itself.
int own_notes(struct dl_phdr_info* info, size_t, void* data) {
  auto* out = static_cast<Identity*>(data);
  for (size_t i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE || segment.p_memsz > kMaxNoteBytes) continue;
    const auto* notes = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    if (find_build_id(notes, segment.p_memsz, segment.p_align == 8 ? 8 : 4, out)) break;
  }
  return 1;  // the program alone, not the libraries after it
}

// This program's own identity, found once: it cannot change while it runs.
// Its build identity is read from memory, without a system call; only a
// program without one is known by its file, through /proc/self/exe.
const Identity& own_identity() {
  static Identity own;
  static bool found = false;
  if (!found) {
    found = true;
    dl_iterate_phdr(own_notes, &own);
    if (own.id_len > 0) {
      own.known = true;
    } else {
      const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
      struct stat st;
      if (fd >= 0 && ::fstat(fd, &st) == 0) read_identity(fd, st, &own);
      if (fd >= 0) ::close(fd);
    }
  }
  return own;
}

// The answers for the last few program files asked about, each with the
// file's identity as it was read: an interpreter asks about the same
// archiver for every line, and a file whose identity is unchanged holds the
// same notes, so one stat stands for opening and reading it. Kept across
// fresh starts (dos/fresh_start.h), since using one gives what reading the
// file again gives.
struct KeptAnswer {
  FileIdentity file;
  bool answer = false;
};
constexpr int kKeptAnswers = 4;
KeptAnswer g_kept_answers[kKeptAnswers];
int g_next_answer = 0;

bool is_own_build(const Identity& own, const Identity& other) {
  if (!other.known) return false;
  // A copy is known by its build identity alone: one stripped of its
  // debugging sections on install is shorter, but the same program. Without
  // a build identity of its own, this program knows only its own file.
  if (own.id_len > 0)
    return other.id_len == own.id_len && std::memcmp(other.id, own.id, own.id_len) == 0;
  return other.dev == own.dev && other.ino == own.ino;
}

}  // namespace

bool is_this_program(const char* host_path) {
  const Identity& own = own_identity();
  if (!own.known) return false;
  struct stat st;
  if (::stat(host_path, &st) != 0) return false;
  for (const KeptAnswer& kept : g_kept_answers)
    if (same_identity(kept.file, st)) return kept.answer;
  // Non-blocking, so that a FIFO of that name cannot hold the open up; what
  // is no regular file is refused by read_identity.
  const int fd = ::open(host_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  Identity other;
  struct stat opened;
  KeptAnswer answer;
  if (::fstat(fd, &opened) == 0) {
    if (S_ISREG(opened.st_mode)) answer.file = settled_identity(opened);
    read_identity(fd, opened, &other);
  }
  ::close(fd);
  answer.answer = is_own_build(own, other);
  if (answer.file.known) {
    g_kept_answers[g_next_answer] = answer;
    g_next_answer = (g_next_answer + 1) % kKeptAnswers;
  }
  return answer.answer;
}

bool program_has_note(const char* host_path, const char* owner, unsigned type, const char* text) {
  const int fd = ::open(host_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool has = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const size_t text_len = std::strlen(text) + 1;
    has = read_notes(fd, [&](const unsigned char* notes, size_t len, size_t align) {
      NoteWanted wanted{owner, type, text_len};
      return find_note(notes, len, align, &wanted) && wanted.desc_len == text_len &&
             std::memcmp(wanted.desc, text, text_len) == 0;
    });
  }
  ::close(fd);
  return has;
}

bool this_program_folder(char* out, size_t cap) {
  if (cap < 2) return false;
  const ssize_t n = ::readlink("/proc/self/exe", out, cap - 1);
  if (n <= 0 || static_cast<size_t>(n) >= cap - 1) return false;
  out[n] = '\0';
  char* slash = std::strrchr(out, '/');
  if (slash == nullptr) return false;
  *(slash == out ? slash + 1 : slash) = '\0';
  return true;
}

}  // namespace dos
