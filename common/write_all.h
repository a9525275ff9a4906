// Writing a whole text through an open file descriptor, so that the reason
// of a failure is the errno of the very call that failed (a stream keeps
// only its fail bit).
#pragma once

#include <string_view>

namespace common {
// Writes every byte of `text` to `fd`, going on after interrupted and short
// writes. Returns 0, or the errno of the write that failed (EIO for a write
// that made no progress).
int WriteAll(int fd, std::string_view text);
}  // namespace common
