// The system date and time.
//
// DOSCLOCK="YYYY-MM-DD HH:MM:SS" in the environment pins "now" to that local
// time, so that tests and demos get repeatable stamps.
#pragma once
#include "dos/packed_time.h"

namespace dos {

[[nodiscard]] DateTime now();

// Waits this many milliseconds (a program that polls for work between waits).
void pause_ms(int ms);

}  // namespace dos
