#pragma once

// One line of the standard input, read straight from it a byte at a time: nothing is held in a
// buffer of the C++ library, which a copy of the process made by fork would inherit and read again.
// False at its end.

#include <cerrno>
#include <string>

#include <unistd.h>

namespace brevane::test {

inline bool ReadLineUnbuffered(std::string* line) {
    line->clear();
    for (char c = 0;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
        *line += c;
    }
}

}  // namespace brevane::test
