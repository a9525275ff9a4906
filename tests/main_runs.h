// Whole runs of the main program for the tests of the bootstrap and of the
// conditions of long jobs: control files with replicates, the companion in
// the working folder (or a stand-in script for it), what a run leaves, and
// a run in the background that a test can signal or starve of its console.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sample_generator.h"
#include "test_util.h"

namespace testutil {

// The control file with its number of replicates (line 8) replaced; with
// `knownS` also the sampling proportions given (line 7 and two new lines).
std::string WithReplicates(const std::string& control, int reps, const std::string& knownS = "");

// The output name (line 2) replaced.
std::string WithOutputName(const std::string& control, const std::string& name);

// A sample of 160 individuals with output name "Side" whose replicates run
// in about a second each.
SamplePlan SmallPlan(int maxAge);

// What a run leaves: exit status, console, standard error and every entry
// of its folder (folders as "name/"), reports without their times.
struct Outcome {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> files;
};
std::map<std::string, std::string> FolderContents(const std::filesystem::path& dir);

// The companion as the main program finds it in `dir`: the one built here,
// or a shell script that stands in for it.
void InstallCompanion(const std::filesystem::path& dir, const std::string& standIn = "");

// The main program in a new folder `name` under the working folder, with
// TAVIMORELUND_THREADS set to `threads`.
Outcome RunMainIn(const std::string& name, const std::string& control, const char* threads,
                  const std::string& standIn = "");

// The same console, standard error, exit status and files.
void ExpectSameOutcome(const Outcome& one, const Outcome& many);

// Processes but this one whose working folder lies in `dir`.
int OtherProcessesWorkingIn(const std::filesystem::path& dir);

// Entries of a folder; 0 when it does not exist.
int EntriesIn(const std::filesystem::path& dir);

// Polls `done` every 20 ms until it holds or `limit` has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A program started in the background in the working folder with no
// arguments and no input, its standard error into the file "run.stderr".
class BackgroundRun {
 public:
  struct Options {
    std::vector<int> ignored;  // signals ignored when it starts, as nohup or a script leaves them
    bool ownGroup = false;     // in a process group of its own (signalled as a job)
    bool pipeOut = false;      // standard output into a pipe read by the test, else /dev/null
  };
  BackgroundRun(const std::string& exe, const Options& options);
  ~BackgroundRun();  // kills and reaps a run still going
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  pid_t Pid() const { return pid_; }
  // Reads standard output until it holds `text`; false at its end or after
  // `limit`.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds limit);
  const std::string& Output() const { return out_; }
  void CloseOutput();  // the reader goes, as `head` does
  int Wait();          // the wait status

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string out_;
  bool reaped_ = false;
};

}  // namespace testutil
