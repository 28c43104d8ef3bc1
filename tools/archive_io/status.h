// The outcome of an archive operation, shared by the ZIP and the ARC code.
//
// Success, or a fault of one of a few kinds with a message fit to show a
// user ("data runs past the end of the archive"). The kind lets a program
// tell a failed read or write of a file (whose message names the file) from
// an archive that is damaged or holds what cannot be handled.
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

  bool ok() const { return fault == Fault::kNone; }
  static Status Ok() { return Status{}; }
  static Status Make(Fault fault, std::string message) { return Status{fault, std::move(message)}; }
};

}  // namespace archive_io
