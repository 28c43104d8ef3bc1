#include "dos/this_program.h"

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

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
  unsigned char id[kMaxIdBytes];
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

// The build-id note among the notes of one segment.
bool find_build_id(const unsigned char* notes, size_t len, size_t align, Identity* out) {
  const auto padded = [align](size_t n) { return (n + align - 1) / align * align; };
  size_t at = 0;
  while (len - at >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) note;
    std::memcpy(&note, notes + at, sizeof note);
    at += sizeof note;
    const size_t name_len = padded(note.n_namesz);
    const size_t desc_len = padded(note.n_descsz);
    if (name_len > len - at || desc_len > len - at - name_len) return false;
    if (note.n_type == kBuildIdNote && note.n_namesz == 4 &&
        std::memcmp(notes + at, "GNU", 4) == 0 && note.n_descsz > 0 &&
        note.n_descsz <= kMaxIdBytes) {
      std::memcpy(out->id, notes + at + name_len, note.n_descsz);
      out->id_len = note.n_descsz;
      return true;
    }
    at += name_len + desc_len;
  }
  return false;
}

// Reads the file's ELF header, its program headers and the notes they point
// at: a few small reads at the start of the file, never the whole program.
void read_identity(int fd, Identity* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->known = true;
  ElfW(Ehdr) header;
  if (!read_exactly(fd, 0, &header, sizeof header)) return;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum > kMaxHeaders)
    return;
  ElfW(Phdr) segments[kMaxHeaders];
  if (!read_exactly(fd, static_cast<off_t>(header.e_phoff), segments,
                    header.e_phnum * sizeof(ElfW(Phdr))))
    return;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    const ElfW(Phdr)& segment = segments[i];
    if (segment.p_type != PT_NOTE || segment.p_filesz > kMaxNoteBytes) continue;
    unsigned char notes[kMaxNoteBytes];
    if (!read_exactly(fd, static_cast<off_t>(segment.p_offset), notes, segment.p_filesz)) return;
    if (find_build_id(notes, segment.p_filesz, segment.p_align == 8 ? 8 : 4, out)) return;
  }
}

// This program's own identity, read once: it cannot change while it runs.
const Identity& own_identity() {
  static Identity own;
  static bool read = false;
  if (!read) {
    read = true;
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      read_identity(fd, &own);
      ::close(fd);
    }
  }
  return own;
}

}  // namespace

bool is_this_program(const char* host_path) {
  const Identity& own = own_identity();
  if (!own.known) return false;
  struct stat st;
  if (::stat(host_path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_dev == own.dev && st.st_ino == own.ino) return true;
  // A copy is known by its build identity alone: one stripped of its
  // debugging sections on install is shorter, but the same program.
  if (own.id_len == 0) return false;
  const int fd = ::open(host_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Identity other;
  read_identity(fd, &other);
  ::close(fd);
  return other.id_len == own.id_len && std::memcmp(other.id, own.id, own.id_len) == 0;
}

}  // namespace dos
