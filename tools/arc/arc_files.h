// The file work of the ARC programs, done through the DOS host layer with
// the archive I/O kit (archives are read through its DosFileSource): new
// files written beside their target and then put in its place, and the
// programs' messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "dos/files.h"
#include "tools/archive_io/program.h"

namespace archive_io {
class DosFileSource;
}

namespace arc {

// Makes a new file beside `target` (a ReplacementFile under the first
// usable of `temp_names`), reserves `size` bytes for it, has `fill` write
// its contents, gives it the packed time when `packed_time` is not null,
// and puts it in the place of `target`, replacing an old file there. On any
// failure the new file is erased and `target` is left as it was. A DOS
// error number, 0 on success.
int write_in_place_of(const char* target, const char* const* temp_names, size_t count,
                      uint64_t size, const std::function<int(dos::File*)>& fill,
                      const int32_t* packed_time);

// The exit statuses of both ARC programs.
enum ExitStatus { kSuccess = 0, kUsage = 1, kFailed = 2 };

struct Directory;

// Reads the directory of the archive open in `source` (read from `path`).
// On success fills `directory` and returns true; on a failed read or a
// damaged directory reports it as `program`'s line and returns false.
bool read_directory_reported(const archive_io::Program& program, const char* path,
                             archive_io::DosFileSource* source, Directory* directory);
struct Member;
// The same over walk_directory: each header is handed to `each`.
bool walk_directory_reported(const archive_io::Program& program, const char* path,
                             archive_io::DosFileSource* source,
                             const std::function<void(Member&)>& each);

}  // namespace arc
