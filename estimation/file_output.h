// Writing the files of the main program so that no failure passes unseen:
// an old file left in place would be read as this run's result.
#pragma once

#include <string>

namespace estimation {

// "Error in <doing> file <name>: <the system's reason for errnum>".
std::string FileErrorMessage(const std::string& doing, const std::string& name, int errnum);

// The hidden name in the same folder under which `name` is written before it
// is complete: "dir/x.Ne" gives "dir/.x.Ne.tmp".
std::string TemporaryName(const std::string& name);

// Writes `text` as the whole content of the file `name` (which may include a
// folder): first to TemporaryName(name), which is then renamed over `name`,
// so that `name` only ever holds a complete file. A failed open, write, close
// or rename removes the temporary file and throws StopError naming `name` and
// the system's reason; an old file of that name is then left as it was.
void WriteWholeFile(const std::string& name, const std::string& text);
// The same for folder + name (folder "" or ending in "/"); a failure names
// the file by `name` alone, as the file of the working folder it stands in
// for.
void WriteWholeFile(const std::string& folder, const std::string& name, const std::string& text);

}  // namespace estimation
