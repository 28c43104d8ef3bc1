#include "dos/redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/errors.h"
#include "dos/names.h"
#include "dos/path.h"

namespace dos {

bool is_null_device(const char* dos_path) {
  char dir[kDosPathMax], name[kDosPathMax];
  split_path(dos_path, dir, sizeof dir, name, sizeof name);
  size_t len = std::strlen(name);
  // DOS accepts a device name with a colon after it ("nul:").
  if (len > 0 && name[len - 1] == ':') --len;
  while (len > 0 && name[len - 1] == ' ') --len;
  // The device is found whatever extension follows its name.
  const char* dot = static_cast<const char*>(std::memchr(name, '.', len));
  size_t base = dot != nullptr ? static_cast<size_t>(dot - name) : len;
  return base == 3 && upper_char(name[0]) == 'N' && upper_char(name[1]) == 'U' &&
         upper_char(name[2]) == 'L';
}

int open_null_device(File* file) {
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return error_from_errno(errno);
  file->fd = fd;
  return kOk;
}

int save_handle(int handle, SavedHandle* saved) {
  saved->handle = -1;
  saved->saved = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
  if (saved->saved < 0) return error_from_errno(errno);
  saved->handle = handle;
  return kOk;
}

int redirect_handle(File* file, SavedHandle* saved) {
  // dup2 leaves the new handle without close-on-exec, so started programs inherit it.
  int rc = ::dup2(file->fd, saved->handle) < 0 ? error_from_errno(errno) : kOk;
  // Once the handle refers to the file, closing this other descriptor of it
  // only gives the descriptor back; when dup2 failed, that is the failure.
  (void)close_file(file);
  return rc;
}

void restore_handle(SavedHandle* saved) {
  if (saved->handle < 0) return;
  ::dup2(saved->saved, saved->handle);
  ::close(saved->saved);
  saved->handle = -1;
  saved->saved = -1;
}

void text_attach_input(TextFile* text) {
  *text = TextFile{};
  text->file.fd = kStdInput;
}

bool input_is_terminal() {
  return ::isatty(kStdInput) == 1;
}

}  // namespace dos
