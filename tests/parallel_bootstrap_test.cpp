// Bootstrap replicates side by side: every output the same, byte for byte,
// as when they run one after the other on one thread.
#include "estimation/parallel_bootstrap.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "estimation/main_flow.h"
#include "sample_generator.h"
#include "test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The control file with its number of replicates (line 8) replaced; with
// `knownS` also the sampling proportions given (line 7 and two new lines).
std::string WithReplicates(const std::string& control, int reps, const std::string& knownS = "") {
  std::istringstream in(control);
  std::string out, line;
  for (int k = 1; std::getline(in, line); ++k) {
    if (k == 7 && !knownS.empty())
      out += "1\n" + knownS;
    else if (k == 8)
      out += std::to_string(reps) + "\n";
    else
      out += line + "\n";
  }
  return out;
}

testutil::SamplePlan SmallPlan(int maxAge) {
  testutil::SamplePlan plan;
  plan.SmplSize = 160;
  plan.NumLoci = 10;
  plan.NumDominantLoci = 1;
  plan.NumAgeClass = {0, maxAge, maxAge};
  plan.PropPrntSampled = {0.0, 0.5, 0.5};
  plan.Seed = 11;
  plan.FName = "Side";
  return plan;
}

// What a run leaves: exit status, console, standard error and every entry
// of its folder (folders as "name/"), the report without its times.
struct Outcome {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> files;
};

Outcome Collect(const fs::path& dir, const testutil::RunResult& r) {
  Outcome o{r.exit_status, r.out, r.err, {}};
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (name == "Tavimorelund.dat" || name == "Wendivarquil") continue;
    if (e.is_directory()) {
      o.files[name + "/"] = "";
      continue;
    }
    const std::string text = testutil::ReadFile(e.path().string());
    o.files[name] = e.path().extension() == ".Ne" ? testutil::WithoutTimeLines(text) : text;
  }
  return o;
}

// The companion as the main program finds it in its working folder.
void InstallCompanion(const fs::path& dir, const std::string& standIn = "") {
  const fs::path to = dir / "Wendivarquil";
  if (standIn.empty()) {
    fs::copy_file(COMPANION_EXE, to);
  } else {
    std::ofstream(to) << standIn;
  }
  fs::permissions(to, fs::perms::owner_all);
}

// The main program in a new folder `name` under the working folder.
Outcome RunMainIn(const std::string& name, const std::string& control, const char* threads,
                  const std::string& standIn = "") {
  const fs::path dir = fs::current_path() / name;
  fs::create_directory(dir);
  std::ofstream(dir / "Tavimorelund.dat") << control;
  InstallCompanion(dir, standIn);
  testutil::ScopedEnv env("TAVIMORELUND_THREADS", threads);
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  const testutil::RunResult r = testutil::RunProgram(MAIN_EXE);
  fs::current_path(back);
  return Collect(dir, r);
}

void ExpectSameOutcome(const Outcome& one, const Outcome& many) {
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err, one.err);
  EXPECT_EQ(many.files.size(), one.files.size());
  for (const auto& [name, text] : one.files) {
    const auto it = many.files.find(name);
    if (it == many.files.end()) {
      ADD_FAILURE() << name << " missing";
      continue;
    }
    EXPECT_EQ(it->second, text) << name;
  }
  for (const auto& [name, text] : many.files)
    EXPECT_TRUE(one.files.count(name)) << name << " left only by the run on several threads";
}

// One thread against several on one control file: the same console,
// report, kept copies, last replicate's files and nothing else.
void ExpectSameOnAnyThreads(const std::string& control) {
  const Outcome one = RunMainIn("one", control, "1");
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  ASSERT_NE(one.out.find("replicate=6"), std::string::npos) << one.out;
  for (const char* threads : {"3", "8"}) {
    SCOPED_TRACE(std::string("TAVIMORELUND_THREADS=") + threads);
    ExpectSameOutcome(one, RunMainIn(std::string("t") + threads, control, threads));
  }
}

TEST(SideBySideBootstrap, ExampleGivesTheOutputOfOneThread) {
  testutil::ScopedTempDir dir;
  const std::string example = testutil::ReadFile(std::string(SOURCE_ROOT) + "/examples/Tavimorelund.dat");
  ExpectSameOnAnyThreads(WithReplicates(example, 6));
}

TEST(SideBySideBootstrap, KnownSamplingProportionsGiveTheOutputOfOneThread) {
  testutil::ScopedTempDir dir;
  const std::string sample = testutil::GenerateSample(SmallPlan(3)).Text;
  ExpectSameOnAnyThreads(WithReplicates(sample, 6, "0.5 0.45 0.4\n0.6 0.5 0.5\n"));
}

TEST(SideBySideBootstrap, OneAgeClassGivesTheOutputOfOneThread) {
  testutil::ScopedTempDir dir;
  ExpectSameOnAnyThreads(WithReplicates(testutil::GenerateSample(SmallPlan(1)).Text, 6));
}

// A companion that fails at one replicate stops the run there, as on one
// thread: the same console up to the stop, the same message, its
// ErrorMessage and that replicate's sample file in the working folder, no
// report, no folder of the replicates.
TEST(SideBySideBootstrap, CompanionFailingAtAReplicateStopsAsOnOneThread) {
  testutil::ScopedTempDir dir;
  const std::string control = WithReplicates(testutil::GenerateSample(SmallPlan(3)).Text, 7);
  // Stands in for the companion: notes the checksum of each input, fails
  // on the input whose checksum is FAIL_ON, runs the real one on the others.
  const std::string standIn =
      "#!/bin/sh\n"
      "sum=$(cksum < AgeSexGtype.dat)\n"
      "[ -n \"$INPUTS_LOG\" ] && echo \"$sum\" >> \"$INPUTS_LOG\"\n"
      "if [ \"$sum\" = \"$FAIL_ON\" ]; then\n"
      "  echo ' Stand-in companion stops'\n"
      "  printf 'Stand-in stop\\n' > ErrorMessage\n"
      "  exit 1\n"
      "fi\n"
      "exec '" COMPANION_EXE "'\n";
  const std::string log = (fs::current_path() / "inputs.log").string();
  {
    testutil::ScopedEnv logEnv("INPUTS_LOG", log.c_str());
    ASSERT_EQ(RunMainIn("record", control, "1", standIn).status, 0);
  }
  std::ifstream in(log);
  std::string sum;
  for (int k = 0; k <= 4; ++k) std::getline(in, sum);  // the data, then replicates 1 to 4
  ASSERT_FALSE(sum.empty());

  testutil::ScopedEnv failEnv("FAIL_ON", sum.c_str());
  const Outcome one = RunMainIn("one", control, "1", standIn);
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.out.find("replicate=4\n"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("replicate=5"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find(" Stand-in companion stops\n Estimating paternal parameters from "
                         "paternity assigments\n StopOnError: Error in reading file "
                         "ID_Sex_Age.dat or other files\n"),
            std::string::npos)
      << one.out;
  EXPECT_EQ(one.files.at("ErrorMessage"), "Stand-in stop\n");
  EXPECT_FALSE(one.files.count("Side.Ne"));
  ExpectSameOutcome(one, RunMainIn("many", control, "4", standIn));
}

// The whole run in this process, with the console text of the main program.
struct InProcessRun {
  int status = -1;
  std::string console;
  std::string report;
  estimation::AgeVariables::SideBySideInfo seen;
};

InProcessRun RunHere(const std::string& name, const std::string& control, const char* threads,
                     int disturb) {
  const fs::path dir = fs::current_path() / name;
  fs::create_directory(dir);
  std::ofstream(dir / "Tavimorelund.dat") << control;
  InstallCompanion(dir);
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  testutil::ScopedEnv env("TAVIMORELUND_THREADS", threads);
  std::ostringstream console, err;
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  estimation::AgeVariables av;
  av.Console = &console;
  av.SideBySide.DisturbPlanOf = disturb;
  InProcessRun r;
  r.status = estimation::RunMain(av);
  std::cerr.rdbuf(oldErr);
  r.console = console.str();
  r.report = testutil::WithoutTimeLines(testutil::ReadFile("Side.Ne"));
  r.seen = av.SideBySide;
  EXPECT_FALSE(fs::exists(estimation::kReplicateScratch));
  fs::current_path(back);
  return r;
}

// A replicate planned from a stream one draw off fails its check on its
// real tables; it takes the draws made there, the replicates after it are
// planned again, and nothing of the output changes. The run also shows
// that the replicates did run side by side.
TEST(SideBySideBootstrap, FailedCheckPlansTheLaterReplicatesAgain) {
  testutil::ScopedTempDir dir;
  const std::string control = WithReplicates(testutil::GenerateSample(SmallPlan(3)).Text, 5);
  const InProcessRun one = RunHere("one", control, "1", 0);
  ASSERT_EQ(one.status, 0) << one.console;
  ASSERT_FALSE(one.report.empty());

  const InProcessRun plain = RunHere("plain", control, "4", 0);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.console, one.console);
  EXPECT_EQ(plain.report, one.report);
  EXPECT_EQ(plain.seen.Replans, 0);
  EXPECT_GT(plain.seen.MostInFlight, 1) << "the replicates' companions never ran at the same time";

  const InProcessRun disturbed = RunHere("disturbed", control, "4", 2);
  EXPECT_EQ(disturbed.status, 0);
  EXPECT_EQ(disturbed.console, one.console);
  EXPECT_EQ(disturbed.report, one.report);
  EXPECT_EQ(disturbed.seen.Replans, 1);
}

// Processes but this one whose working folder lies in `dir`.
int OtherProcessesWorkingIn(const fs::path& dir) {
  int n = 0;
  const std::string prefix = fs::canonical(dir).string();
  const std::string self = std::to_string(getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name == self || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const fs::path cwd = fs::read_symlink(e.path() / "cwd", ec);
    if (!ec && cwd.string().rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

// An interrupted run ends by its signal and leaves no companion running and
// no folder of the replicates.
TEST(SideBySideBootstrap, InterruptedRunLeavesNoCompanionAndNoReplicateFolder) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    testutil::ScopedTempDir dir;
    testutil::WriteFile("Tavimorelund.dat",
                        WithReplicates(testutil::GenerateSample(SmallPlan(3)).Text, 60));
    InstallCompanion(fs::current_path());
    testutil::ScopedEnv env("TAVIMORELUND_THREADS", "4");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(MAIN_EXE), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, MAIN_EXE, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Wait until several replicates are on their way.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int inFlight = 0;
    while (std::chrono::steady_clock::now() < give_up) {
      std::error_code ec;
      inFlight = 0;
      for (auto it = fs::directory_iterator(estimation::kReplicateScratch, ec);
           !ec && it != fs::directory_iterator(); it.increment(ec))
        ++inFlight;
      if (inFlight >= 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(inFlight, 2);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists(estimation::kReplicateScratch));
    EXPECT_EQ(OtherProcessesWorkingIn(fs::current_path()), 0);
  }
}

}  // namespace
