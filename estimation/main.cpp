/*
 * Refuses any command-line arguments, sets flush-to-zero and ignores the file-size signal, then
 * runs the estimation on fresh variables.
 */
#include <iostream>

#include "common/fp_mode.h"
#include "common/no_arguments.h"
#include "common/signals.h"
#include "estimation/main_flow.h"

int main(int argc, char** argv) {
  const int refused = common::RefuseArguments(
      argc, argv,
      "Tavimorelund takes no arguments: it reads Tavimorelund.dat in the working folder and "
      "writes its outputs there.",
      std::cout, std::cerr);
  // A non-negative result ends the process with that status; a negative one lets the run go on.
  if (refused >= 0) return refused;
  common::EnableFlushToZero();
  common::IgnoreFileSizeSignal();
  estimation::AgeVariables av;
  return estimation::RunMain(av);
}
