// Starting the companion program Wendivarquil for one estimation pass.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "estimation/age_variables.h"

namespace estimation {

// The companion to start: the name that CrrtOS gives ("./Wendivarquil" in
// the working directory for 2, "Wendivarquil" on the search path for 1)
// when it exists, else the Wendivarquil beside the running executable,
// else the first Wendivarquil on the search path.
// Returns the path, or an empty text when none is found; `lookedFor` then
// says where it was looked for.
std::string LocateCompanion(int CrrtOS, std::string& lookedFor);

// Flushes the console, starts the companion in the working folder (no
// shell, no arguments, same standard streams) and waits for it to end.
// Returns its wait status. Throws StopError when no companion can be found
// or started.
int StartCompanion(AgeVariables& av);

// The stop for a companion that a signal ended (a file-size limit, a crash,
// the out-of-memory killer): its files may be cut and must not be read.
// Empty for a companion that ended on its own; a failure of that kind shows
// in the files it left.
std::string CompanionKilledMessage(int waitStatus);

// The companion that StartCompanion would start from the working folder,
// as an absolute path, so that it can be started in other folders; empty
// when none is found.
std::string ResolveCompanionPath(int CrrtOS);

// What a companion run started by RunCompanionIn tells its caller.
struct CompanionCallbacks {
  std::function<void(pid_t)> Started;                 // the process exists
  std::function<void(const char*, std::size_t)> Output;  // what it wrote, as it wrote it
  std::function<void()> Ended;  // it has ended; its pid stays taken until this returns
};

// Starts the companion at `path` (no arguments) in folder `dir`, with its
// standard output into a pipe, and waits for it to end. Returns its wait
// status. Throws StopError when it cannot be started.
int RunCompanionIn(const std::string& path, const std::string& dir, const CompanionCallbacks& cb);

}  // namespace estimation
