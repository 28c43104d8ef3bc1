// The outcome of an archive operation, shared by the ZIP and the ARC code.
//
// Success, or a fault of one of a few kinds with a message fit to show a
// user ("data runs past the end of the archive"). The kind lets a program
// tell a failed read or write of a file (whose message names the file) from
// an archive that is damaged or holds what cannot be handled; a failed read
// or write of a DOS file carries its DOS error too, and which of the two
// it was, so that a program can report it in its own words.
#pragma once
#include <string>
#include <utility>

namespace archive_io {

enum class Fault {
  kNone,
  kIo,           // a source or sink failed
  kDamaged,      // not an archive of the kind, or truncated or corrupt
  kUnsupported,  // valid, but a method or feature not handled here
  kTooLarge,     // the result would not fit the archive's fields
};

struct Status {
  Fault fault = Fault::kNone;
  std::string message;
  // For a failed read or write of a DOS file: its DOS error (dos/errors.h)
  // and whether it was a write; 0 and false for every other status.
  int dos_error = 0;
  bool in_write = false;

  bool ok() const { return fault == Fault::kNone; }
  static Status Ok() { return Status{}; }
  static Status Make(Fault fault, std::string message) { return Status{fault, std::move(message)}; }
  static Status Dos(int error, bool in_write, std::string message) {
    return Status{Fault::kIo, std::move(message), error, in_write};
  }
  // This status with another message, the rest kept.
  Status with_message(std::string other) const {
    Status s = *this;
    s.message = std::move(other);
    return s;
  }
};

}  // namespace archive_io
