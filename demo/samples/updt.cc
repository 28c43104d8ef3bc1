// The demo's stand-in for an update disk's program updt.exe: update copies
// it into \KORVANE\UPDATE and runs it there; it leaves the note UPDATE.TXT
// there, naming the folder it ran in, and says so.
#include <string>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/machine.h"
#include "dos/textfile.h"

int main() {
  dos::require_machine("updt");
  const std::string here = std::string(1, dos::current_drive()) + ":" + dos::current_dir(0);
  const std::string note = "Update 1.1 ready in " + here + "; finish it from inside Korvane.";
  dos::TextFile file;
  if (dos::text_create("UPDATE.TXT", &file) != dos::kOk) return 1;
  const int written = dos::text_write_line(&file, note.data(), note.size());
  if (dos::text_close(&file) != dos::kOk || written != dos::kOk) return 1;
  dos::con_line(("updt: " + note).c_str());
  return 0;
}
