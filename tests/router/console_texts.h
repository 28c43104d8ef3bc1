// What every BAGHAUL run writes first: the clear-screen line, the banner and
// one empty line.
#pragma once
#include <string>

inline const std::string kStart =
    "\x1b[2J\r\nBAGHAUL version 1.20  Copyright (C) 1993, 1994 Wexcombe Data\r\n\r\n";
