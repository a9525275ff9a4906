// Bootstrap replicates side by side: every output the same, byte for byte,
// as when they run one after the other on one thread.
#include "estimation/parallel_bootstrap.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "estimation/main_flow.h"
#include "main_runs.h"
#include "sample_generator.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::ExpectSameOutcome;
using testutil::InstallCompanion;
using testutil::Outcome;
using testutil::RunMainIn;
using testutil::SmallPlan;
using testutil::WithReplicates;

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
  // Many threads against few: the stop tears down a pool with workers
  // that may still be queueing.
  for (const char* threads : {"4", "64"}) {
    SCOPED_TRACE(std::string("TAVIMORELUND_THREADS=") + threads);
    ExpectSameOutcome(one, RunMainIn(std::string("t") + threads, control, threads, standIn));
  }
}

// The whole run in this process, with the console text of the main program.
struct InProcessRun {
  int status = -1;
  std::string console;
  std::string report;
  estimation::AgeVariables::SideBySideInfo seen;
};

InProcessRun RunHere(const std::string& name, const std::string& control, const char* threads,
                     const std::function<void(estimation::AgeVariables&)>& setUp) {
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
  if (setUp) setUp(av);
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
  const InProcessRun one = RunHere("one", control, "1", nullptr);
  ASSERT_EQ(one.status, 0) << one.console;
  ASSERT_FALSE(one.report.empty());

  const InProcessRun plain = RunHere("plain", control, "4", nullptr);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.console, one.console);
  EXPECT_EQ(plain.report, one.report);
  EXPECT_EQ(plain.seen.Replans, 0);
  EXPECT_GT(plain.seen.MostInFlight, 1) << "the replicates' companions never ran at the same time";

  const InProcessRun disturbed = RunHere("disturbed", control, "4",
                                             [](estimation::AgeVariables& av) { av.SideBySide.DisturbPlanOf = 2; });
  EXPECT_EQ(disturbed.status, 0);
  EXPECT_EQ(disturbed.console, one.console);
  EXPECT_EQ(disturbed.report, one.report);
  EXPECT_EQ(disturbed.seen.Replans, 1);
}

// A worker that has just seen its replicate's companion end queues that
// replicate's minimisations while another replicate stops the run. The
// seam holds replicate 2 there until the teardown has stopped the pool,
// and replicate 1 fails only once replicate 2 is held: the pool must stand
// until every worker has ended, and the run must stop with replicate 1's
// message, also when what failed there was memory.
TEST(SideBySideBootstrap, AStopWhileAWorkerQueuesItsSearchesEndsCleanly) {
  using namespace std::chrono_literals;
  struct Case {
    const char* folder;
    std::function<void()> fail;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"stop", [] { throw estimation::StopError("Stand-in stop of replicate 1"); },
       " StopOnError: Stand-in stop of replicate 1\n"},
      {"memory", [] { throw std::bad_alloc(); },
       " StopOnError: Program stops due to insufficient memory!\n"},
  };
  testutil::ScopedTempDir dir;
  const std::string control = WithReplicates(testutil::GenerateSample(SmallPlan(3)).Text, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    struct Gate {
      std::mutex m;
      std::condition_variable cv;
      bool held = false, teardown = false, queuedAfterTeardown = false;
    } gate;
    const InProcessRun r = RunHere(c.folder, control, "8", [&](estimation::AgeVariables& av) {
      av.SideBySide.BeforeSearchesQueued = [&](int rep) {
        std::unique_lock<std::mutex> lock(gate.m);
        if (rep == 2) {
          gate.held = true;
          gate.cv.notify_all();
          gate.cv.wait_for(lock, 60s, [&] { return gate.teardown; });
          gate.queuedAfterTeardown = gate.teardown;
          lock.unlock();
          // Time for the teardown to go on past the stop of the pool.
          std::this_thread::sleep_for(200ms);
        } else if (rep == 1) {
          gate.cv.wait_for(lock, 60s, [&] { return gate.held; });
          lock.unlock();
          c.fail();
        }
      };
      av.SideBySide.TeardownBegun = [&] {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.teardown = true;
        gate.cv.notify_all();
      };
    });
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.console.size(), c.stop.size());
    EXPECT_EQ(r.console.substr(r.console.size() - c.stop.size()), c.stop) << r.console;
    EXPECT_TRUE(gate.held) << "replicate 2 never reached the queueing of its minimisations";
    EXPECT_TRUE(gate.queuedAfterTeardown);
    EXPECT_EQ(testutil::OtherProcessesWorkingIn(fs::current_path()), 0);
  }
}

// A thread count far above what anyone could use runs the replicates on at
// most as many threads as the search of the data has starts, with the
// output of one thread.
TEST(SideBySideBootstrap, AHugeThreadCountIsCappedAndGivesTheOutputOfOneThread) {
  testutil::ScopedTempDir dir;
  const std::string control = WithReplicates(testutil::GenerateSample(SmallPlan(2)).Text, 3);
  const InProcessRun one = RunHere("one", control, "1", nullptr);
  ASSERT_EQ(one.status, 0) << one.console;
  const InProcessRun huge = RunHere("huge", control, "100000", nullptr);
  EXPECT_EQ(huge.status, 0);
  EXPECT_LE(huge.seen.Threads, estimation::kMaxReplicateThreads);
  EXPECT_GT(huge.seen.Threads, 1);
  EXPECT_EQ(huge.console, one.console);
  EXPECT_EQ(huge.report, one.report);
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
    testutil::BackgroundRun run(MAIN_EXE, {});
    // Wait until several replicates are on their way.
    ASSERT_TRUE(testutil::WaitFor(
        [] { return testutil::EntriesIn(estimation::kReplicateScratch) >= 2; },
        std::chrono::seconds(120)));
    kill(run.Pid(), sig);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists(estimation::kReplicateScratch));
    EXPECT_EQ(testutil::OtherProcessesWorkingIn(fs::current_path()), 0);
  }
}

}  // namespace
