// Both programs take no command-line arguments: they work in the working
// folder. An argument is refused rather than ignored, since a file named on
// the command line would otherwise go unread without a word.
#pragma once

#include <ostream>
#include <string>

namespace common {
// Returns -1 when argv holds no argument (the run goes on). Otherwise writes
// `text` and a line end and returns the exit status: to `out` and 0 when an
// argument is --help or -h, else to `err` and 1.
int RefuseArguments(int argc, const char* const* argv, const std::string& text, std::ostream& out,
                    std::ostream& err);
}  // namespace common
