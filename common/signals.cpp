/*
 * Uses sigaction to set SIGXFSZ to ignored, and to read whether a given signal's current
 * disposition is SIG_IGN.
 */
#include "common/signals.h"

#include <signal.h>

namespace common {

void IgnoreFileSizeSignal() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
}

bool SignalIgnored(int sig) {
  struct sigaction sa {};
  return sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN;
}

}  // namespace common
