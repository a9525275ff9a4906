// Bootstrap replicates side by side. The calling thread makes every draw of
// the one random stream in the order of a run that takes the replicates one
// at a time: each replicate's population simulation and sample, then the
// start draws of its two searches. A start draw depends on a replicate's
// pairs only through the start test, which reads the sampled counts, so it
// can be made before the replicate's companion has run; each replicate
// checks its draws again on its real pair tables. The companion runs and
// the minimisations then share the cores, and every replicate's console
// text, files and values are handed on in replicate order, so that the
// output is that of the one-at-a-time run byte for byte.
#pragma once

#include <string>

#include "estimation/age_variables.h"
#include "estimation/bootstrap.h"

namespace estimation {

// Folder, under the working folder, of the replicates' own folders while
// they run; removed when the bootstrap ends, however it ends.
inline constexpr const char* kReplicateScratch = ".Tavimorelund-replicates";

// The most threads the replicates run on, as many as the search of the data
// has starts: more would only cost memory and the system's thread limit.
inline constexpr int kMaxReplicateThreads = 500;

// Runs replicates 1..st.n on `threads` cores in all (at most
// kMaxReplicateThreads; companion runs, minimisations and the calling
// thread's planning together). Returns false, having done nothing, when it
// cannot run them side by side (no worker thread, no companion found, an
// output name that is absolute or climbs out by ".."); the caller then runs
// them one at a time, which fails where it must. A replicate that fails
// stops the bootstrap as it would stop it one at a time: its console text
// up to the failure, its files in the working folder, then the exception.
// SIGINT, SIGTERM, SIGHUP and a console write on a closed pipe end the run
// by that signal, after the companions have been ended and the replicates'
// folder removed; a signal that the caller ignores stays ignored. A console
// lost otherwise throws ConsoleLost after the same cleanup.
bool RunReplicatesSideBySide(AgeVariables& av, ReplicateStore& st, int threads);

}  // namespace estimation
