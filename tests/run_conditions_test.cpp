// The main program under the conditions of real long jobs: a companion
// killed in the middle of its files, a file-size limit, signals sent to the
// main program alone or ignored by its caller (nohup, scripts), a console
// pipe whose reader goes away, and an output name that holds a folder.
// Every case ends the run as one thread would, with no companion and no
// replicates' folder left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "estimation/parallel_bootstrap.h"
#include "main_runs.h"
#include "sample_generator.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testutil::ExpectSameOutcome;
using testutil::Outcome;
using testutil::RunMainIn;
using testutil::SmallPlan;
using testutil::WithReplicates;

// A stand-in companion: the real one for the data (its first run, noted in
// the file `seen`), the shell lines `onReplicate` for every later run.
std::string StandIn(const fs::path& seen, const std::string& onReplicate) {
  return "#!/bin/sh\n"
         "if [ ! -e '" + seen.string() + "' ]; then\n"
         "  : > '" + seen.string() + "'\n"
         "  exec '" COMPANION_EXE "'\n"
         "fi\n" + onReplicate;
}

// Shell lines of a companion that writes its files, cuts the maternity
// file, then dies of `signal` (a name for kill -s).
std::string CutAndDie(const std::string& signal) {
  return "'" COMPANION_EXE "'\n"
         "head -c 300 Side.PairwiseMaternity > cut.tmp && mv cut.tmp Side.PairwiseMaternity\n"
         "kill -s " + signal + " $$\n";
}

std::string EndOf(const std::string& text, std::size_t n) {
  return text.size() <= n ? text : text.substr(text.size() - n);
}

void ExpectStopLine(const Outcome& o, const std::string& message) {
  const std::string line = " StopOnError: " + message + "\n";
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(EndOf(o.out, line.size()), line) << o.out;
}

// A companion that a signal ends after it has cut one of its files stops
// the run with a message naming the signal, on the data and on a replicate,
// and its files are not kept; side by side the run stops as on one thread.
TEST(RunConditions, ACompanionEndedByASignalStopsTheRun) {
  testutil::ScopedTempDir dir;
  const std::string control = WithReplicates(testutil::GenerateSample(SmallPlan(3)).Text, 4);
  const std::string killedBy = "The companion program Wendivarquil was ended by signal ";
  const std::string incomplete = " before it finished, so its assignments may be incomplete";

  // On the data: nothing of the companion's is kept, not even its copies.
  const Outcome data = RunMainIn("data", control, "1", "#!/bin/sh\n" + CutAndDie("TERM"));
  ExpectStopLine(data, killedBy + "SIGTERM (Terminated)" + incomplete);
  for (const char* name : {"Side.PairwisePaternity", "Side.PairwiseMaternity", "Side.Paternity",
                           "Side.Maternity", "Side.Ne"})
    EXPECT_FALSE(data.files.count(name)) << name;

  // On the first replicate, one thread and side by side.
  const Outcome one =
      RunMainIn("one", control, "1", StandIn(dir.path() / "seen1", CutAndDie("KILL")));
  ExpectStopLine(one, killedBy + "SIGKILL (Killed)" + incomplete);
  EXPECT_NE(one.out.find("replicate=1\n"), std::string::npos);
  EXPECT_FALSE(one.files.count("Side.PairwiseMaternity"));
  EXPECT_FALSE(one.files.count("Side.Ne"));
  EXPECT_TRUE(one.files.count("Side.Maternity"));  // the data's, complete
  ExpectSameOutcome(one, RunMainIn("many", control, "4",
                                   StandIn(dir.path() / "seen4", CutAndDie("KILL"))));
}

// A file-size limit set as a shell's `ulimit -f` sets it (SIGXFSZ at its
// default action) makes a write fail with "File too large" instead of
// killing the program halfway through a file: each program stops with its
// message and leaves no cut file.
TEST(RunConditions, AFileSizeLimitStopsWithAMessageAndNoCutFile) {
  struct Case {
    const char* name;
    const char* exe;
    const char* input;
    const char* stopFile;  // where the message goes: "" for the console
    std::string stop;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"main program, its copy of the control file", MAIN_EXE, "Tavimorelund.dat", "",
       " StopOnError: Error in writing file AgeSexGtype.dat: File too large\n",
       {"Tavimorelund.dat"}},
      {"companion, its paternity file", COMPANION_EXE, "AgeSexGtype.dat", "ErrorMessage",
       " Error in writing file Side.PairwisePaternity: File too large\n",
       {"AgeSexGtype.dat", "ErrorMessage"}},
  };
  const std::string sample = testutil::GenerateSample(SmallPlan(3)).Text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScopedTempDir dir;
    testutil::WriteFile(c.input, sample);
    testutil::ScopedFileSizeLimit limit(4096, false);
    const testutil::RunResult r = testutil::RunProgram(c.exe);
    EXPECT_EQ(r.exit_status, 1);
    const std::string shown = *c.stopFile ? testutil::ReadFile(c.stopFile) : r.out;
    EXPECT_NE(shown.find(c.stop), std::string::npos) << shown;
    EXPECT_EQ(testutil::ListDirectory(), c.left);
  }
}

// The main program ended while a companion runs (a signal sent to it
// alone, or kill -9 while replicates run side by side): the companion ends
// with it and writes nothing after the run.
TEST(RunConditions, NoCompanionOutlivesTheRun) {
  struct Case {
    const char* name;
    const char* threads;
    int signal;
    int sleeping;  // companions asleep before the signal
  };
  for (const Case& c : {Case{"one thread, SIGTERM", "1", SIGTERM, 1},
                        Case{"one thread, SIGINT", "1", SIGINT, 1},
                        Case{"side by side, SIGKILL", "4", SIGKILL, 2}}) {
    SCOPED_TRACE(c.name);
    testutil::ScopedTempDir dir;
    fs::create_directory("asleep");
    fs::create_directory("run");
    fs::current_path("run");
    testutil::WriteFile("Tavimorelund.dat",
                        WithReplicates(testutil::GenerateSample(SmallPlan(3)).Text, 20));
    // On a replicate the companion notes itself and sleeps without writing.
    testutil::InstallCompanion(
        fs::current_path(),
        StandIn(dir.path() / "seen", ": > '" + (dir.path() / "asleep").string() + "'/$$\nexec sleep 60\n"));
    testutil::ScopedEnv env("TAVIMORELUND_THREADS", c.threads);
    testutil::BackgroundRun run(MAIN_EXE, {});
    ASSERT_TRUE(testutil::WaitFor(
        [&] { return testutil::EntriesIn(dir.path() / "asleep") >= c.sleeping; }, 120s));
    kill(run.Pid(), c.signal);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_TRUE(testutil::WaitFor(
        [&] { return testutil::OtherProcessesWorkingIn(dir.path()) == 0; }, 10s))
        << "a companion outlived the run";
  }
}

// Started with SIGHUP ignored (nohup) or SIGINT ignored (a background job
// of a script), a run on several threads goes on when that signal reaches
// its whole job, companions included, and completes.
TEST(RunConditions, SignalsIgnoredAtTheStartStayIgnored) {
  for (const int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig == SIGHUP ? "SIGHUP" : "SIGINT");
    testutil::ScopedTempDir dir;
    testutil::WriteFile("Tavimorelund.dat",
                        WithReplicates(testutil::GenerateSample(SmallPlan(3)).Text, 8));
    testutil::InstallCompanion(fs::current_path());
    testutil::ScopedEnv env("TAVIMORELUND_THREADS", "4");
    testutil::BackgroundRun run(MAIN_EXE, {{sig}, true, false});
    ASSERT_TRUE(testutil::WaitFor(
        [] { return testutil::EntriesIn(estimation::kReplicateScratch) >= 2; }, 120s));
    kill(-run.Pid(), sig);
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << testutil::ReadFile("run.stderr");
    EXPECT_TRUE(testutil::FileExists("Side.Ne"));
    EXPECT_FALSE(testutil::FileExists(estimation::kReplicateScratch));
  }
}

// The reader of the console goes away (as `head` does) while replicates
// run side by side: the run ends by SIGPIPE as on one thread, or, when
// SIGPIPE was ignored at its start, stops with a line on standard error;
// either way with no companion and no replicates' folder left, and no
// report.
TEST(RunConditions, AClosedConsolePipeEndsTheRunCleanly) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
    testutil::ScopedTempDir dir;
    testutil::WriteFile("Tavimorelund.dat",
                        WithReplicates(testutil::GenerateSample(SmallPlan(3)).Text, 60));
    testutil::InstallCompanion(fs::current_path());
    testutil::ScopedEnv env("TAVIMORELUND_THREADS", "4");
    testutil::BackgroundRun::Options options;
    if (ignored) options.ignored = {SIGPIPE};
    options.pipeOut = true;
    testutil::BackgroundRun run(MAIN_EXE, options);
    ASSERT_TRUE(run.ReadUntil("replicate=2", 120s)) << run.Output();
    run.CloseOutput();
    const int status = run.Wait();
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      EXPECT_EQ(testutil::ReadFile("run.stderr"), "Error in writing to standard output\n");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    }
    EXPECT_FALSE(testutil::FileExists("Side.Ne"));
    EXPECT_FALSE(testutil::FileExists(estimation::kReplicateScratch));
    EXPECT_TRUE(testutil::WaitFor(
        [&] { return testutil::OtherProcessesWorkingIn(dir.path()) == 0; }, 10s));
  }
}

// An output name with a folder in it gives on several threads what it
// gives on one: relative, the replicates' companions write under it in
// their own folders; absolute, where every companion would write the same
// files, the replicates run one at a time.
TEST(RunConditions, AnOutputNameWithAFolderGivesTheOutputOfOneThread) {
  testutil::ScopedTempDir dir;
  const std::string sample = WithReplicates(testutil::GenerateSample(SmallPlan(2)).Text, 6);
  {
    SCOPED_TRACE("relative");
    // Quoted: a "/" outside quotes would end the name.
    const std::string control = testutil::WithOutputName(sample, "'sub/x'");
    for (const char* run : {"one", "many"}) fs::create_directories(fs::path(run) / "sub");
    const Outcome one = RunMainIn("one", control, "1");
    ASSERT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_TRUE(one.files.count("sub/x.Ne"));
    ExpectSameOutcome(one, RunMainIn("many", control, "4"));
  }
  // The output folder `out`, named in the control file by `name`, is
  // compared apart from the run folders; `setUp` readies a run folder.
  const auto compareOutside = [&](const std::string& name, const fs::path& out,
                                  const std::function<void(const fs::path&)>& setUp) {
    const std::string control = testutil::WithOutputName(sample, "'" + name + "'");
    std::array<std::map<std::string, std::string>, 2> written;
    std::array<Outcome, 2> runs;
    const std::array<const char*, 2> threads = {"1", "4"};
    for (std::size_t k = 0; k < 2; ++k) {
      fs::remove_all(out);
      fs::create_directory(out);
      const std::string folder = out.filename().string() + threads[k];
      fs::create_directory(folder);
      setUp(dir.path() / folder);
      runs[k] = RunMainIn(folder, control, threads[k]);
      written[k] = testutil::FolderContents(out);
    }
    ASSERT_EQ(runs[0].status, 0) << runs[0].out << runs[0].err;
    EXPECT_TRUE(written[0].count("x.Ne"));
    ExpectSameOutcome(runs[0], runs[1]);
    EXPECT_EQ(written[1], written[0]);
  };
  {
    SCOPED_TRACE("absolute");
    const fs::path out = dir.path() / "out";
    compareOutside((out / "x").string(), out, [](const fs::path&) {});
  }
  {
    SCOPED_TRACE("a folder that links to another file system");
    // The replicates' files reach it by a copy, since a rename cannot.
    const fs::path out = fs::path("/dev/shm") / dir.path().filename();
    struct stat here {}, there {};
    if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev) {
      GTEST_SKIP() << "no second file system at /dev/shm";
    }
    struct RemovedAtTheEnd {
      fs::path path;
      ~RemovedAtTheEnd() {
        std::error_code ec;
        fs::remove_all(path, ec);
      }
    } removed{out};
    compareOutside("link/x", out,
                   [&](const fs::path& run) { fs::create_directory_symlink(out, run / "link"); });
  }
}

}  // namespace
