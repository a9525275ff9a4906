// Both programs take no arguments: any argument stops them before they
// touch a file, --help and -h show what they read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

const std::string kMainText =
    "Tavimorelund takes no arguments: it reads Tavimorelund.dat in the working folder and writes "
    "its outputs there.\n";
const std::string kCompanionText =
    "Wendivarquil takes no arguments: it reads AgeSexGtype.dat in the working folder and writes "
    "its outputs there.\n";

// The folder of an earlier run, with valid input for both programs.
const std::map<std::string, std::string> kFolder = {
    {"Tavimorelund.dat",
     "Run\nout\n4\n2 2\n1 1\n1\n0\n0\n1\n95\nM1\n0\n0\n0\n"
     "Dad 1 1 1 2\nMum 2 1 1 2\nKid1 1 0 1 1\nKid2 2 0 2 2\n0.5 0.5\n0\n0\n0\n0\n"},
    {"AgeSexGtype.dat", "earlier sample\n"},
    {"out.Ne", "earlier report\n"},
    {"out.Paternity", "earlier copy\n"},
    {"out.PairwisePaternity", "earlier assignments\n"},
    {"ErrorMessage", "earlier stop\n"},
};

TEST(ProgramArguments, AnyArgumentStopsBeforeAFileIsTouchedHelpShowsTheText) {
  struct Case {
    std::vector<std::string> args;
    int status;  // 0: the text on standard output; 1: on standard error
  };
  const std::vector<Case> cases = {
      {{"mydata.dat"}, 1}, {{"Tavimorelund.dat"}, 1}, {{"-x"}, 1},      {{""}, 1},
      {{"a", "b"}, 1},     {{"--help"}, 0},           {{"-h"}, 0},      {{"mydata.dat", "-h"}, 0},
  };
  for (const auto& [exe, text] : {std::pair{std::string(MAIN_EXE), kMainText},
                                  std::pair{std::string(COMPANION_EXE), kCompanionText}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(exe + " " + testing::PrintToString(c.args));
      testutil::ScopedTempDir dir;
      for (const auto& [name, content] : kFolder) testutil::WriteFile(name, content);
      const testutil::RunResult r = testutil::RunProgram(exe, c.args);

      EXPECT_EQ(r.exit_status, c.status);
      EXPECT_EQ(r.out, c.status == 0 ? text : "");
      EXPECT_EQ(r.err, c.status == 0 ? "" : text);
      std::vector<std::string> names;
      for (const auto& [name, content] : kFolder) {
        names.push_back(name);
        EXPECT_EQ(testutil::ReadFile(name), content) << name;
      }
      EXPECT_EQ(testutil::ListDirectory(), names);
    }
  }
}

}  // namespace
