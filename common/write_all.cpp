/*
 * Repeats write() until every byte is written, returning 0 on success or an errno value on
 * failure.
 */
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace common {

int WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    // An interrupted call has written nothing, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace common
