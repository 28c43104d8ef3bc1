// The note by which a program that hands command lines to the interpreter
// knows that this interpreter can serve them (dos/interpreter_server.h): an
// ELF note in the program file whose owner, type and description are the
// constants the caller checks, laid out here from those same constants. The
// linker gathers it into the program's note segment; a test reads it back
// through the layer.
#include <cstddef>
#include <cstdint>

#include "dos/interpreter_server.h"

namespace {

constexpr size_t padded(size_t n) {
  return (n + 3) / 4 * 4;
}

// An ELF note: the sizes of the owner's name and of the description (each
// with its terminating zero), the type, then both texts, each padded to 4.
struct ServeNote {
  uint32_t name_size;
  uint32_t desc_size;
  uint32_t type;
  char name[padded(sizeof dos::kServeNoteName)];
  char desc[padded(sizeof dos::kServeProtocol)];
};

constexpr ServeNote make_note() {
  ServeNote note{sizeof dos::kServeNoteName, sizeof dos::kServeProtocol, dos::kServeNoteType, {},
                 {}};
  for (size_t i = 0; i < sizeof dos::kServeNoteName; ++i) note.name[i] = dos::kServeNoteName[i];
  for (size_t i = 0; i < sizeof dos::kServeProtocol; ++i) note.desc[i] = dos::kServeProtocol[i];
  return note;
}

[[gnu::section(".note.baghaul.serve"), gnu::used, gnu::aligned(4)]] constexpr ServeNote kNote =
    make_note();

}  // namespace
