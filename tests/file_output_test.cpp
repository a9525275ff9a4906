#include "estimation/file_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "estimation/age_variables.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kText = "first\nsecond line\n";

// Writes kText to `name`: empty when written, else the stop's message.
std::string WriteOrStop(const std::string& name) {
  try {
    estimation::WriteWholeFile(name, kText);
  } catch (const estimation::StopError& e) {
    return e.what();
  }
  return "";
}

// No hidden temporary file is left in the working folder or in sub/.
void ExpectNoTemporaryFile() {
  for (const char* folder : {".", "sub"}) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

// The whole text lands in the file, whatever stood under its name (a link
// is replaced, not followed; a temporary file of a killed run is replaced);
// every way the write can fail stops with the name and the system's reason
// and leaves an old file of the name as it was, and no temporary file.
TEST(WriteWholeFile, WritesTheTextOrStopsWithTheNameAndTheReason) {
  struct Case {
    const char* what;
    std::string name;
    std::function<void()> setUp;
    std::string stop;  // empty: written
    std::string old;   // content of the name before, kept by a stop
    bool limited = false;  // written under a file-size limit below the text's size
  };
  const std::vector<Case> cases = {
      {"new file", "new.txt", [] {}, "", ""},
      {"longer old file", "old.txt",
       [] { testutil::WriteFile("old.txt", std::string(5000, 'o')); }, "", ""},
      {"read-only old file", "ro.txt",
       [] {
         testutil::WriteFile("ro.txt", "old\n");
         chmod("ro.txt", 0444);
       },
       "", ""},
      {"in a folder", "sub/x.txt", [] { fs::create_directory("sub"); }, "", ""},
      {"link to the full device", "full.txt",
       [] { fs::create_symlink("/dev/full", "full.txt"); }, "", ""},
      {"temporary file of a killed run, a link to another file", "x.txt",
       [] {
         testutil::WriteFile("victim.txt", "keep\n");
         fs::create_symlink("victim.txt", ".x.txt.tmp");
       },
       "", ""},
      {"folder of that name", "dir.txt", [] { fs::create_directory("dir.txt"); },
       "Error in writing file dir.txt: Is a directory", ""},
      {"missing folder", "no_folder/x.txt", [] {},
       "Error in writing file no_folder/x.txt: No such file or directory", ""},
      {"file-size limit below the text", "big.txt",
       [] { testutil::WriteFile("big.txt", "old report\n"); },
       "Error in writing file big.txt: File too large", "old report\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::ScopedTempDir dir;
    c.setUp();
    std::optional<testutil::ScopedFileSizeLimit> limit;
    if (c.limited) limit.emplace(kText.size() - 1);
    const std::string got = WriteOrStop(c.name);
    limit.reset();
    EXPECT_EQ(got, c.stop);
    if (c.stop.empty()) {
      EXPECT_FALSE(fs::is_symlink(c.name));
      EXPECT_EQ(testutil::ReadFile(c.name), kText);
    } else if (!c.old.empty()) {
      EXPECT_EQ(testutil::ReadFile(c.name), c.old);
    }
    if (testutil::FileExists("victim.txt")) {
      EXPECT_EQ(testutil::ReadFile("victim.txt"), "keep\n");
    }
    ExpectNoTemporaryFile();
  }
}

// A file or folder that refuses changes (for root too, through the immutable
// attribute) stops the write and keeps the old file whole.
TEST(WriteWholeFile, AFileOrFolderThatRefusesChangesStops) {
  struct Case {
    const char* what;
    std::string name;
    std::string locked;  // the file or folder that refuses changes
  };
  const std::vector<Case> cases = {
      {"old file refuses changes", "old.txt", "old.txt"},
      {"its folder refuses changes", "sub/old.txt", "sub"},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::ScopedTempDir dir;
    fs::create_directory("sub");
    testutil::WriteFile(c.name, "old\n");
    testutil::ScopedRefusal lock(c.locked);
    if (!lock.Holds()) {
      skipped.push_back(c.what);
      continue;
    }
    EXPECT_EQ(WriteOrStop(c.name), "Error in writing file " + c.name + ": " + lock.Reason());
    EXPECT_EQ(testutil::ReadFile(c.name), "old\n");
    ExpectNoTemporaryFile();
  }
  if (!skipped.empty())
    GTEST_SKIP() << "cannot make a file or folder refuse changes here (no immutable attribute "
                    "on this file system or for this user): "
                 << testing::PrintToString(skipped);
}

TEST(TemporaryName, HiddenBesideTheFile) {
  EXPECT_EQ(estimation::TemporaryName("x.Ne"), ".x.Ne.tmp");
  EXPECT_EQ(estimation::TemporaryName("scratch/7/AgeSexGtype.dat"), "scratch/7/.AgeSexGtype.dat.tmp");
  EXPECT_EQ(estimation::TemporaryName("/abs/x.Paternity"), "/abs/.x.Paternity.tmp");
}

}  // namespace
