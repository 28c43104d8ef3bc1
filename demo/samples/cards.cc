// The demo's stand-in for the card-inventory product's packed program
// cards.exe: started by install in the root of the destination drive, it
// "unpacks" a small product into \KORVANE (a program file and a sample
// card list) and says so, as the real packed program would.
#include <cstring>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/machine.h"

namespace {

bool write_file(const char* dos_path, const char* text) {
  dos::File file;
  if (dos::create_file(dos_path, &file) != dos::kOk) return false;
  const int written = dos::file_write(&file, text, std::strlen(text));
  return dos::close_file(&file) == dos::kOk && written == dos::kOk;
}

}  // namespace

int main() {
  dos::require_machine("cards");
  (void)dos::make_dir("\\KORVANE");  // an earlier installation may have made it
  if (!write_file("\\KORVANE\\KORVANE.EXE", "Korvane card inventory (demo stand-in)\r\n") ||
      !write_file("\\KORVANE\\CARDS.LST", "1994 Topps #1\r\n1994 Fleer #27\r\n")) {
    dos::con_line("cards: cannot unpack the product into \\KORVANE");
    return 1;
  }
  dos::con_line("cards: product unpacked into \\KORVANE (KORVANE.EXE, CARDS.LST)");
  return 0;
}
