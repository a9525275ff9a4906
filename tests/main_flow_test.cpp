#include "estimation/main_flow.h"
#include "estimation/parallel_bootstrap.h"
#include "estimation/pass_tables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sample_generator.h"
#include "test_util.h"

namespace {

using estimation::AgeVariables;

const std::string kLine(82, '-');
const std::string kBanner =
    "\n" + kLine + "\n" +
    "Tavimorelund, Version 1.1, Build 20160719\n"
    "Estimates reproductive share, size and sampling rate of each sex and age class, Ne\n"
    "from parentage within a sample\n" +
    kLine + "\n\n\n";

// A control file that passes the header checks; individuals are appended.
std::string ControlFile(const std::string& individuals) {
  return "Run\nout\n2\n2 2\n1 1\n1\n0\n0\n1\n95\nM1\n0\n0\n0\n" + individuals +
         "0.5 0.5\n0\n0\n0\n0\n";
}

bool AnyReportWritten() {
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.is_regular_file() && e.path().extension() == ".Ne") return true;
  return false;
}

// The whole run in this process: exit status, console and standard error.
testutil::RunResult RunInProcess() {
  std::ostringstream console;
  std::ostringstream err;
  std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
  AgeVariables av;
  av.Console = &console;
  testutil::RunResult r;
  r.exit_status = estimation::RunMain(av);
  std::cerr.rdbuf(old_err);
  r.out = console.str();
  r.err = err.str();
  return r;
}

// A father and a mother of the oldest age (2) and two newborns at one
// codominant locus, with the number of replicates and the confidence level
// given.
std::string FamilyControlFile(int reps, int level) {
  return "Run\nout\n4\n2 2\n1 1\n1\n0\n" + std::to_string(reps) + "\n1\n" + std::to_string(level) +
         "\nM1\n0\n0\n0\n"
         "Dad 1 2 1 2\nMum 2 2 1 2\nKid1 1 0 1 1\nKid2 2 0 2 2\n"
         "0.5 0.5\n0\n0\n0\n0\n";
}

// A companion in the working directory that runs the given shell lines.
void InstallScriptCompanion(const std::string& lines) {
  testutil::WriteFile("Wendivarquil", "#!/bin/sh\n" + lines);
  chmod("Wendivarquil", 0755);
}

// Outputs that an earlier run with output name "out" left, each holding
// "earlier\n".
const std::vector<std::string> kEarlierOutputs = {
    "out.Ne", "out.Paternity", "out.PairwisePaternity", "out.Maternity", "out.PairwiseMaternity",
    "ErrorMessage"};

void LeaveEarlierOutputs() {
  for (const std::string& name : kEarlierOutputs) testutil::WriteFile(name, "earlier\n");
  // and the replicates' folder of a run that was killed outright
  std::filesystem::create_directories(std::string(estimation::kReplicateScratch) + "/3");
  testutil::WriteFile(std::string(estimation::kReplicateScratch) + "/3/AgeSexGtype.dat", "earlier\n");
}

// The earlier outputs still in the folder as they were left.
std::vector<std::string> EarlierOutputsLeft() {
  std::vector<std::string> left;
  for (const std::string& name : kEarlierOutputs)
    if (testutil::FileExists(name) && testutil::ReadFile(name) == "earlier\n") left.push_back(name);
  return left;
}

// The run stopped with status 1, `stop` on the last console line and the
// stop text on standard error.
void ExpectStopLine(const testutil::RunResult& r, const std::string& stop) {
  EXPECT_EQ(r.exit_status, 1);
  const std::string line = " StopOnError: " + stop + "\n";
  ASSERT_GE(r.out.size(), line.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
  EXPECT_EQ(r.err, "program terminated by StopOnError\n");
}

TEST(MainFlow, BannerHasEightLinesWithCreditsOf82And30Characters) {
  std::ostringstream out;
  estimation::ShowVersion(out);
  EXPECT_EQ(out.str(), kBanner);
  std::istringstream lines(out.str());
  std::vector<std::string> v;
  for (std::string l; std::getline(lines, l);) v.push_back(l);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[3].size(), 82u);
  EXPECT_EQ(v[4].size(), 30u);
}

TEST(MainFlow, CopyFileKeepsLongLinesWholeAndDropsTrailingBlanks) {
  testutil::ScopedTempDir dir;
  const std::string long_line = std::string(4999, '7') + "8";
  testutil::WriteFile("src.dat", "first line   \n" + long_line + "  \n\n   \n\tkept tab\t\nlast  ");
  testutil::WriteFile("dst.dat", std::string(20000, 'o'));  // an old, longer copy
  estimation::CopyFile("  src.dat ", "dst.dat  ");
  EXPECT_EQ(testutil::ReadFile("dst.dat"),
            "first line\n" + long_line + "\n\n\n\tkept tab\t\nlast\n");
}

TEST(MainFlow, CopyFileOfAMissingSourceCreatesAndChangesNothing) {
  testutil::ScopedTempDir dir;
  estimation::CopyFile("missing.dat", "new.dat");
  EXPECT_FALSE(testutil::FileExists("new.dat"));
  testutil::WriteFile("old.dat", "keep\n");
  estimation::CopyFile("missing.dat", "old.dat");
  EXPECT_EQ(testutil::ReadFile("old.dat"), "keep\n");
}

TEST(MainFlow, RemoveFileDeletesAnExistingFileAndIgnoresAMissingOne) {
  testutil::ScopedTempDir dir;
  estimation::RemoveFile("missing.dat");
  testutil::WriteFile("old.dat", "x\n");
  estimation::RemoveFile(" old.dat ");
  EXPECT_FALSE(testutil::FileExists("old.dat"));
}

// A link is removed, not what it points to; a folder of the name cannot be
// removed, and the companion could not write the file in its place.
TEST(MainFlow, RemoveFileTakesALinkAndStopsOnAFolder) {
  testutil::ScopedTempDir dir;
  std::filesystem::create_directory("target");
  std::filesystem::create_directory_symlink("target", "link.dat");
  estimation::RemoveFile("link.dat");
  EXPECT_FALSE(std::filesystem::is_symlink("link.dat"));
  EXPECT_TRUE(std::filesystem::is_directory("target"));
  try {
    estimation::RemoveFile(" target ");
    ADD_FAILURE() << "no stop";
  } catch (const estimation::StopError& e) {
    EXPECT_STREQ(e.what(), "Error in deleting file target: Is a directory");
  }
  EXPECT_TRUE(std::filesystem::is_directory("target"));
}

TEST(MainFlow, InitiateSeedsTheStreamSizesEstimateAndReadsPath) {
  struct Case {
    const char* path;  // nullptr: unset
    int crrt_os;
  };
  const std::vector<Case> cases = {{"/usr/local/bin:/usr/bin", 2}, {"/", 2},    {"usr/bin", 1},
                                   {" /usr/bin", 1},               {"C:\\bin", 1}, {"", 1},
                                   {nullptr, 1}};
  for (const Case& c : cases) {
    if (c.path == nullptr)
      unsetenv("PATH");
    else
      setenv("PATH", c.path, 1);
    AgeVariables av;
    av.NumAgeClass = {5, 2, 3};
    av.Rng.Idum = 77;
    av.CrrtOS = 0;
    estimation::Initiate(av);
    EXPECT_EQ(av.CrrtOS, c.crrt_os) << (c.path ? c.path : "(unset)");
    EXPECT_EQ(av.Rng.Idum, -1234);
    for (const auto& layer : av.Estimate) {
      EXPECT_EQ(layer.RowLo(), 1);
      EXPECT_EQ(layer.RowHi(), 5);
      EXPECT_EQ(layer.ColLo(), 1);
      EXPECT_EQ(layer.ColHi(), 4);
    }
  }
}

// A stop inside the run: banner first, then the stop line; the stop text on
// standard error, status 1, and the working directory as it was.
TEST(MainFlow, RunMainStopsAfterTheBannerAndLeavesFilesAlone) {
  testutil::ScopedTempDir dir;
  testutil::WriteFile("Tavimorelund.dat", ControlFile("A 1 1 1 2\nB 3 1 1 2\n"));
  testutil::WriteFile("AgeSexGtype.dat", "stale\n");
  LeaveEarlierOutputs();
  const testutil::RunResult r = RunInProcess();

  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            kBanner +
                " StopOnError: Error in reading line  16, Data or data format error in offspring "
                "ID/Sex/Age/genotypes\n");
  EXPECT_EQ(r.err, "program terminated by StopOnError\n");
  EXPECT_EQ(testutil::ReadFile("AgeSexGtype.dat"), "stale\n");
  EXPECT_EQ(EarlierOutputsLeft(), kEarlierOutputs);
}

TEST(MainFlow, ProgramStopsWithStatusOneAndTheStopText) {
  struct Case {
    const char* name;
    const char* control;  // nullptr: no control file
    std::string stop_line;
  };
  const std::vector<Case> cases = {
      {"no control file", nullptr,
       " StopOnError: Error in reading file Tavimorelund.dat in Subroutine ReadData\n"},
      {"female older than the female maximum", "Run\nout\n1\n3 2\n1 1\n1\n0\n0\n1\n95\nM1\n0\n0\n0\n"
                                               "A 2 3 1 2\n0.5 0.5\n",
       " StopOnError: Error in reading line  15, Data or data format error in offspring "
       "ID/Sex/Age/genotypes\n"},
      {"too many bootstrap replicates", "Run\nout\n1\n3 2\n1 1\n1\n0\n100001\n",
       " StopOnError: The number of bootstrapping samples is too big!\n"},
  };
  for (const Case& c : cases) {
    testutil::ScopedTempDir dir;
    if (c.control != nullptr) testutil::WriteFile("Tavimorelund.dat", c.control);
    const testutil::RunResult r = testutil::RunProgram(MAIN_EXE);
    EXPECT_EQ(r.exit_status, 1) << c.name;
    EXPECT_EQ(r.out, kBanner + c.stop_line) << c.name;
    EXPECT_EQ(r.err, "program terminated by StopOnError\n") << c.name;
    EXPECT_FALSE(testutil::FileExists("AgeSexGtype.dat")) << c.name;
    EXPECT_FALSE(AnyReportWritten()) << c.name;
  }
}

// Above 95 only parents known in advance are accepted, and a simulated
// replicate has none: with replicates the run is refused right after the
// control file, before the earlier run's error file or the old sample file
// are removed or the companion runs. Without replicates, and at 95 with
// them, the run goes on to the companion (here one that leaves no
// assignments, so the pass stops after it), which leaves the earlier report
// and kept copies as they were.
TEST(MainFlow, LevelAbove95WithReplicatesIsRefusedBeforeAnyFileIsTouched) {
  testutil::ScopedPath path("/usr/bin:/bin");
  struct Case {
    int level, reps;
    bool refused;
  };
  for (const Case& c : {Case{95, 0, false}, Case{95, 1, false}, Case{96, 0, false},
                        Case{96, 1, true}, Case{100, 0, false}, Case{100, 1, true}}) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", replicates " + std::to_string(c.reps));
    testutil::ScopedTempDir dir;
    const std::string control = FamilyControlFile(c.reps, c.level);
    testutil::WriteFile("Tavimorelund.dat", control);
    testutil::WriteFile("AgeSexGtype.dat", "stale\n");
    LeaveEarlierOutputs();
    InstallScriptCompanion("touch ran.txt\n");
    const testutil::RunResult r = RunInProcess();

    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "program terminated by StopOnError\n");
    if (c.refused) {
      EXPECT_EQ(r.out, kBanner +
                           " StopOnError: Bootstrapping impossible at the confidence level of " +
                           std::to_string(c.level) +
                           ": above 95 only parents known in advance are accepted, and simulated "
                           "replicates carry none; re-run with a confidence level of 95 or less, "
                           "or with 0 bootstrapping samples\n");
      EXPECT_EQ(testutil::ReadFile("AgeSexGtype.dat"), "stale\n");
      EXPECT_FALSE(testutil::FileExists("ran.txt"));
      EXPECT_EQ(EarlierOutputsLeft(), kEarlierOutputs);
    } else {
      EXPECT_NE(r.out.find("Estimating from original data"), std::string::npos) << r.out;
      EXPECT_EQ(testutil::ReadFile("AgeSexGtype.dat"), control);
      EXPECT_TRUE(testutil::FileExists("ran.txt"));
      EXPECT_EQ(testutil::ListDirectory(),
                (std::vector<std::string>{"AgeSexGtype.dat", "Tavimorelund.dat", "Wendivarquil",
                                          "out.Maternity", "out.Ne", "out.Paternity", "ran.txt"}));
      EXPECT_EQ(EarlierOutputsLeft(),
                (std::vector<std::string>{"out.Ne", "out.Paternity", "out.Maternity"}));
    }
  }
}

// The family's control file, assignment lists for the script companion
// and the companion that copies them (after the shell lines given).
void SetUpFamilyRun(const std::string& companionLines = "") {
  testutil::WriteFile("Tavimorelund.dat", FamilyControlFile(0, 95));
  testutil::WriteFile("pat.txt", "OffspringID CandidateID Confidence\nKid1 Dad 95%\n");
  testutil::WriteFile("mat.txt", "OffspringID CandidateID Confidence\nKid1 Mum 95%\n");
  InstallScriptCompanion(companionLines +
                         "cp pat.txt out.PairwisePaternity\ncp mat.txt out.PairwiseMaternity\n");
}

// Every file the run writes or must first remove: a failure stops the run
// with the file's name and the system's reason, and no report is written,
// so that no old file passes for this run's result. These rows fail for
// any user, root included; all but the report's stop before the search.
TEST(MainFlow, AFileThatCannotBeWrittenOrRemovedStopsTheRun) {
  testutil::ScopedPath path("/usr/bin:/bin");
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string stop;
    std::string companionLines = "";
    unsigned long sizeLimit = 0;  // bytes; 0: none
    bool searched = false;
  };
  namespace fs = std::filesystem;
  const std::vector<Case> cases = {
      {"a folder where the report goes", [] { fs::create_directory("out.Ne"); },
       "Error in writing file out.Ne: Is a directory", "", 0, true},
      {"a folder where the kept paternity copy goes", [] { fs::create_directory("out.Paternity"); },
       "Error in writing file out.Paternity: Is a directory"},
      {"earlier companion error file is a folder", [] { fs::create_directory("ErrorMessage"); },
       "Error in deleting file ErrorMessage: Is a directory"},
      {"old sample file is a folder", [] { fs::create_directory("AgeSexGtype.dat"); },
       "Error in deleting file AgeSexGtype.dat: Is a directory"},
      {"old paternity file is a folder", [] { fs::create_directory("out.PairwisePaternity"); },
       "Error in deleting file out.PairwisePaternity: Is a directory"},
      {"sample file past a file-size limit", [] {},
       "Error in writing file AgeSexGtype.dat: File too large", "", 64},
      {"the companion leaves a folder where the kept maternity copy goes", [] {},
       "Error in writing file out.Maternity: Is a directory", "mkdir out.Maternity\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScopedTempDir dir;
    SetUpFamilyRun(c.companionLines);
    c.setUp();
    std::optional<testutil::ScopedFileSizeLimit> limit;
    if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
    const testutil::RunResult r = RunInProcess();
    limit.reset();

    ExpectStopLine(r, c.stop);
    EXPECT_FALSE(AnyReportWritten());
    EXPECT_EQ(r.out.find("Estimating paternal parameters") != std::string::npos, c.searched);
    for (const std::string& name : testutil::ListDirectory()) EXPECT_NE(name[0], '.') << name;
  }
}

// The same for a folder or file that refuses changes: for root too, through
// the immutable attribute where the file system allows it. The working
// folder that refuses changes stops the copy to the sample file and the
// removal of an old one, leaving the folder as it was; an earlier report
// that refuses changes stops the writing of the new one and stays as it was.
TEST(MainFlow, AFileOrFolderThatRefusesChangesStopsTheRun) {
  testutil::ScopedPath path("/usr/bin:/bin");
  struct Case {
    const char* name;
    const char* oldFile;  // left before the run, nullptr: none
    const char* locked;   // refuses changes during the run
    std::string stop;     // the reason follows
  };
  const std::vector<Case> cases = {
      {"working folder", nullptr, ".", "Error in writing file AgeSexGtype.dat: "},
      {"working folder with an old sample file", "AgeSexGtype.dat", ".",
       "Error in deleting file AgeSexGtype.dat: "},
      {"earlier report", "out.Ne", "out.Ne", "Error in writing file out.Ne: "},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScopedTempDir dir;
    SetUpFamilyRun();
    if (c.oldFile != nullptr) testutil::WriteFile(c.oldFile, "earlier\n");
    const std::vector<std::string> before = testutil::ListDirectory();
    testutil::ScopedRefusal lock(c.locked);
    if (!lock.Holds()) {
      skipped.push_back(c.name);
      continue;
    }
    const testutil::RunResult r = RunInProcess();

    ExpectStopLine(r, c.stop + lock.Reason());
    if (std::string(c.locked) == ".") {
      EXPECT_EQ(testutil::ListDirectory(), before);
    }
    if (c.oldFile != nullptr) {
      EXPECT_EQ(testutil::ReadFile(c.oldFile), "earlier\n");
    }
    for (const std::string& name : testutil::ListDirectory()) EXPECT_NE(name[0], '.') << name;
  }
  if (!skipped.empty())
    GTEST_SKIP() << "cannot make a file or folder refuse changes here (no immutable attribute "
                    "on this file system or for this user): "
                 << testing::PrintToString(skipped);
}

// A run that stops once the control file has been found valid keeps the
// earlier run's report, and each kept copy of the assignments until the
// companion's new one replaces it; the earlier run's error file and the
// replicates' folder of a killed run go, so that ErrorMessage is this run's
// own. The companion's files of the earlier pass go when the new pass starts.
TEST(MainFlow, ARunThatStopsKeepsTheEarlierReport) {
  testutil::ScopedPath path("/usr/bin:/bin");
  struct Case {
    const char* name;
    std::string companionLines;
    std::string stop;
    std::vector<std::string> kept;     // of the earlier outputs, as they were
    std::vector<std::string> outputs;  // this run's
    unsigned long sizeLimit = 0;       // bytes; 0: none
  };
  const std::vector<Case> cases = {
      {"the sample file cannot be written", "",
       "Error in writing file AgeSexGtype.dat: File too large",
       {"out.Ne", "out.Paternity", "out.PairwisePaternity", "out.Maternity",
        "out.PairwiseMaternity"},
       {}, 64},
      {"no accepted father", "sed -i s/95%/90%/ pat.txt\n",
       estimation::NoPairsMessage(1, 95, 2, "out"),
       {"out.Ne"},
       {"AgeSexGtype.dat", "out.Maternity", "out.PairwiseMaternity", "out.Paternity",
        "out.PairwisePaternity"}},
      {"the companion stops", "echo ' Bad data' > ErrorMessage\nexit 1\n",
       "Error in reading file ID_Sex_Age.dat or other files",
       {"out.Ne", "out.Paternity", "out.Maternity"},
       {"AgeSexGtype.dat", "ErrorMessage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScopedTempDir dir;
    SetUpFamilyRun(c.companionLines);
    LeaveEarlierOutputs();
    std::optional<testutil::ScopedFileSizeLimit> limit;
    if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
    const testutil::RunResult r = RunInProcess();
    limit.reset();

    ExpectStopLine(r, c.stop);
    EXPECT_EQ(EarlierOutputsLeft(), c.kept);
    std::vector<std::string> want = c.kept;
    want.insert(want.end(), c.outputs.begin(), c.outputs.end());
    for (const char* name : {"Tavimorelund.dat", "Wendivarquil", "mat.txt", "pat.txt"})
      want.push_back(name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(testutil::ListDirectory(), want);
  }
}

// TAVIMORELUND_THREADS reaches both searches of the original data: they run
// their minimisations on that many threads.
TEST(MainFlow, TheThreadSettingReachesTheSearchOfTheOriginalData) {
  testutil::ScopedPath path("/usr/bin:/bin");
  for (const int threads : {1, 5}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    testutil::ScopedEnv env("TAVIMORELUND_THREADS", std::to_string(threads).c_str());
    testutil::ScopedTempDir dir;
    SetUpFamilyRun();
    std::ostringstream console;
    AgeVariables av;
    av.Console = &console;
    ASSERT_EQ(estimation::RunMain(av), 0) << console.str();
    EXPECT_EQ(av.OriginalSearchThreads[1], threads);
    EXPECT_EQ(av.OriginalSearchThreads[2], threads);
  }
}

// A control file of 60 generated individuals at the level of 100: the
// companion assigns parents, but none is known in advance, so none is
// accepted.
std::string NoKnownParentAt100() {
  testutil::SamplePlan plan;
  plan.SmplSize = 60;
  plan.NumLoci = 8;
  plan.NumAgeClass = {0, 2, 2};
  plan.Seed = 13;
  plan.FName = "noknown";
  std::string control = testutil::GenerateSample(plan).Text;
  const std::string level = "\n95   ! confidence level\n";
  const std::size_t at = control.find(level);
  if (at == std::string::npos) return "";
  return control.replace(at, level.size(), "\n100   ! confidence level\n");
}

// With the real companion, a sex without an accepted pair that the model can
// use stops the run once the kept copies are written, before any search, and
// writes no report: when no pair is accepted at all, and when the only
// father accepted is a known one as old as his offspring (the mothers' known
// pair is one the model uses).
TEST(MainFlow, NoPairTheEstimatesCanUseStopsTheRunWithoutAReport) {
  struct Case {
    const char* name;
    std::string control;
    std::string stem;
    const char* kept;  // in the kept paternity copy: what the companion assigned
  };
  const Case cases[] = {
      {"no pair accepted", NoKnownParentAt100(), "noknown", "95%"},
      {"known father of the offspring's own age",
       "Run\nout\n6\n2 2\n1 1\n1\n0\n0\n1\n100\nM1\n0\n0\n0\n"
       "Dad 1 1 1 2\nDad2 1 2 1 1\nMum 2 2 1 2\nKid1 1 1 1 1\nKid2 2 0 2 2\n"
       "Kid3 2 0 1 2\n0.5 0.5\n1\nKid1 Dad\n1\nKid2 Mum\n0\n0\n",
       "out", "100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.control.empty());
    testutil::ScopedTempDir dir;
    testutil::WriteFile("Tavimorelund.dat", c.control);
    const testutil::RunResult r = testutil::RunProgram(MAIN_EXE);

    EXPECT_EQ(r.exit_status, 1);
    const std::string line =
        " StopOnError: No paternity assignment accepted at the confidence level of 100 has an "
        "offspring younger than the maximal age of males (2) and a father older than that "
        "offspring; the estimates need at least one such father-offspring pair, and the "
        "companion's assignments are in " + c.stem + ".Paternity\n";
    ASSERT_GE(r.out.size(), line.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
    EXPECT_EQ(r.out.find("Estimating paternal parameters"), std::string::npos);
    EXPECT_EQ(r.err, "program terminated by StopOnError\n");
    EXPECT_NE(testutil::ReadFile(c.stem + ".Paternity").find(c.kept), std::string::npos);
    EXPECT_TRUE(testutil::FileExists(c.stem + ".Maternity"));
    EXPECT_FALSE(AnyReportWritten());
  }
}

// The example with the males' maximal age raised from 4 to 5, with no male of
// age 5 sampled and the sampling proportions estimated: the run stops before
// the companion runs (no assignment file, no kept copy, no report), naming
// the males' oldest class and the age to set.
TEST(MainFlow, AnOldestClassWithoutASampledMemberStopsBeforeTheCompanion) {
  testutil::ScopedTempDir dir;
  std::string control =
      testutil::ReadFile(std::string(SOURCE_ROOT) + "/examples/Tavimorelund.dat");
  const std::string ages = "\n4 6 ";
  const std::size_t at = control.find(ages);
  ASSERT_NE(at, std::string::npos);
  control.replace(at, ages.size(), "\n5 6 ");
  testutil::WriteFile("Tavimorelund.dat", control);
  const testutil::RunResult r = testutil::RunProgram(MAIN_EXE);

  ExpectStopLine(r,
                 "No male of age 5, the maximal age of males, is sampled (the oldest sampled male "
                 "is of age 4); with the sampling proportions estimated, the size and share of an "
                 "oldest age class without a sampled member cannot be estimated: set the maximal "
                 "age of males to 4");
  EXPECT_EQ(r.out.find("Estimating paternal parameters"), std::string::npos);
  EXPECT_EQ(testutil::ListDirectory(),
            (std::vector<std::string>{"AgeSexGtype.dat", "Tavimorelund.dat"}));
}

// A known sampling proportion of 1e-7 leaves no start of that sex's search
// a point the model admits. The run stops right after that search's dots and
// line end, with the sex named; the males' stop comes before the mothers'
// heading, the females' after a full search of the fathers.
TEST(MainFlow, EverySearchStartFailedStopsAfterThatSexsDots) {
  testutil::ScopedPath path("/usr/bin:/bin");
  struct Case {
    const char* sex;
    const char* males;  // known sampling proportions of ages 1, 2
    const char* females;
    const char* heading;  // of the failed search
  };
  const Case cases[] = {
      {"males", "1e-7 0.5", "0.5 0.5",
       " Estimating paternal parameters from paternity assigments\n"},
      {"females", "0.5 0.5", "0.5 1e-7",
       " Estimating maternal parameters from maternity assigments\n"},
  };
  std::string dots;
  for (int t = 500; t >= 1; --t) dots += (t < 500 && t % 100 == 0) ? ".\n" : ".";
  dots += '\n';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sex);
    testutil::ScopedTempDir dir;
    testutil::WriteFile("Tavimorelund.dat",
                        std::string("Run\nout\n8\n2 2\n1 1\n1\n1\n") + c.males + "\n" + c.females +
                            "\n0\n1\n95\nM1\n0\n0\n0\n"
                            "Dad 1 1 1 2\nDad2 1 2 1 1\nMum 2 1 1 2\nMum2 2 2 2 2\n"
                            "Kid1 1 0 1 1\nKid2 2 0 1 2\nKid3 1 0 1 2\nKid4 2 0 2 2\n"
                            "0.5 0.5\n0\n0\n0\n0\n");
    testutil::WriteFile("pat.txt",
                        "OffspringID CandidateID Confidence\nKid1 Dad 95%\nKid2 Dad2 95%\n");
    testutil::WriteFile("mat.txt",
                        "OffspringID CandidateID Confidence\nKid3 Mum 95%\nKid4 Mum2 95%\n");
    InstallScriptCompanion("cp pat.txt out.PairwisePaternity\ncp mat.txt out.PairwiseMaternity\n");
    const testutil::RunResult r = RunInProcess();

    EXPECT_EQ(r.exit_status, 1);
    const std::string tail = std::string(c.heading) + dots +
                             " StopOnError: Every one of the 500 starts of the search for the " +
                             c.sex + "' parameters failed, so nothing can be estimated for the " +
                             c.sex +
                             "; likely causes are a known sampling proportion below 1e-6, or class "
                             "sizes that cannot hold the sample (at its sampling proportion an age "
                             "class would need 10000 or more members to give the " +
                             c.sex + " sampled in it)\n";
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(r.err, "program terminated by StopOnError\n");
    EXPECT_FALSE(AnyReportWritten());
  }
}

}  // namespace
