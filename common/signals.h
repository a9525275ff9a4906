// Signal dispositions that both programs share.
#pragma once

namespace common {

// A write past the file-size limit then fails with "File too large", which
// the write-error paths report and clean up after, instead of the process
// being killed in the middle of a file.
void IgnoreFileSizeSignal();

// True when `sig` is ignored. Neither program installs a handler for the
// signals it asks about, so this is how its caller started it (nohup, a
// background job of a script, a shell with `trap ''`).
bool SignalIgnored(int sig);

}  // namespace common
