/*
 * Returns -1 when no argument was given; otherwise prints the text and returns an exit status: 0
 * for a successful help request, else 1.
 */
#include "common/no_arguments.h"

#include <string_view>

namespace common {

int RefuseArguments(int argc, const char* const* argv, const std::string& text, std::ostream& out,
                    std::ostream& err) {
  if (argc <= 1) return -1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out << text << '\n';
      out.flush();
      // A help text that cannot be written, as to a closed pipe, still ends the run with status 1.
      return out ? 0 : 1;
    }
  }
  err << text << '\n';
  err.flush();
  return 1;
}

}  // namespace common
