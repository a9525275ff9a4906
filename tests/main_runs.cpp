/*
 * Runs the main program end to end for the tests and records what each run leaves behind. The
 * helpers rewrite control files line by line, set up a fresh subfolder with the control file and a
 * companion, and run the program there. They then snapshot the folder's files so that two outcomes
 * can be compared entry by entry. Other helpers count processes whose working folder lies inside a
 * folder, by scanning /proc. BackgroundRun starts a child with chosen signal dispositions and an
 * optional stdout pipe; it is reaped by Wait, or else killed and reaped by its destructor.
 */
#include "main_runs.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testutil {

namespace fs = std::filesystem;

namespace {

// The control file with line k replaced by `replace(line)`.
std::string ReplaceLine(const std::string& control, int k,
                        const std::function<std::string(const std::string&)>& replace) {
  // Lines are counted from 1, and `replace` must supply its own newline. Every other line gets a
  // newline, even a last line that had none: with "a\nb" and k=1 the result is replace("a") +
  // "b\n". If the control has fewer than k lines it comes back unchanged.
  std::istringstream in(control);
  std::string out, line;
  for (int n = 1; std::getline(in, line); ++n) out += n == k ? replace(line) : line + "\n";
  return out;
}

}  // namespace

std::string WithReplicates(const std::string& control, int reps, const std::string& knownS) {
  std::string out = ReplaceLine(control, 8, [&](const std::string&) { return std::to_string(reps) + "\n"; });
  if (!knownS.empty()) out = ReplaceLine(out, 7, [&](const std::string&) { return "1\n" + knownS; });
  return out;
}

std::string WithOutputName(const std::string& control, const std::string& name) {
  return ReplaceLine(control, 2, [&](const std::string&) { return name + "\n"; });
}

SamplePlan SmallPlan(int maxAge) {
  SamplePlan plan;
  plan.SmplSize = 160;
  plan.NumLoci = 10;
  plan.NumDominantLoci = 1;
  plan.NumAgeClass = {0, maxAge, maxAge};
  plan.PropPrntSampled = {0.0, 0.5, 0.5};
  plan.Seed = 11;
  plan.FName = "Side";
  return plan;
}

std::map<std::string, std::string> FolderContents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    // The control file and the companion are put there by the harness, not made by the run, so
    // they are left out of the comparison.
    if (name == "Tavimorelund.dat" || name == "Wendivarquil") continue;
    if (e.is_directory()) {
      files[name + "/"] = "";
      continue;
    }
    const std::string text = ReadFile(e.path().string());
    // Time lines in the .Ne reports differ from run to run, so they are stripped before comparing.
    files[name] = e.path().extension() == ".Ne" ? WithoutTimeLines(text) : text;
  }
  return files;
}

void InstallCompanion(const fs::path& dir, const std::string& standIn) {
  const fs::path to = dir / "Wendivarquil";
  if (standIn.empty()) {
    fs::copy_file(COMPANION_EXE, to);
  } else {
    std::ofstream(to) << standIn;
  }
  // owner_all replaces all other bits, leaving the copy or the script executable by its owner
  // alone.
  fs::permissions(to, fs::perms::owner_all);
}

Outcome RunMainIn(const std::string& name, const std::string& control, const char* threads,
                  const std::string& standIn) {
  const fs::path dir = fs::current_path() / name;
  fs::create_directory(dir);
  std::ofstream(dir / "Tavimorelund.dat") << control;
  InstallCompanion(dir, standIn);
  ScopedEnv env("TAVIMORELUND_THREADS", threads);
  const fs::path back = fs::current_path();
  // The working folder is process-wide, so the child started by RunProgram inherits `dir`; the old
  // folder is restored right after.
  fs::current_path(dir);
  const RunResult r = RunProgram(MAIN_EXE);
  fs::current_path(back);
  return Outcome{r.exit_status, r.out, r.err, FolderContents(dir)};
}

void ExpectSameOutcome(const Outcome& one, const Outcome& many) {
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err, one.err);
  // The size check, together with the two loops below, reports both missing and extra entries by
  // name.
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

int OtherProcessesWorkingIn(const fs::path& dir) {
  int n = 0;
  // The path is made canonical so that it matches the resolved links in /proc/<pid>/cwd.
  const std::string prefix = fs::canonical(dir).string();
  const std::string self = std::to_string(getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Only numeric entries are processes; this process is skipped, since the test itself works in
    // the folder.
    if (name == self || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    // Processes can end or be unreadable during the scan; their errors are ignored and they are
    // not counted.
    const fs::path cwd = fs::read_symlink(e.path() / "cwd", ec);
    if (!ec && cwd.string().rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

int EntriesIn(const fs::path& dir) {
  int n = 0;
  std::error_code ec;
  // The error_code form turns a missing folder into 0 instead of an exception, and stops counting
  // at the first error.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // `done` is checked before the clock, so it runs at least once, even with a zero limit.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

BackgroundRun::BackgroundRun(const std::string& exe, const Options& options) {
  int fds[2] = {-1, -1};
  // O_CLOEXEC keeps both pipe ends out of the child; dup2 gives the child a stdout without the
  // flag.
  if (options.pipeOut && pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (options.pipeOut)
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "run.stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The signals a test sends start at their default action, also when the
  // tests themselves run with some ignored (in the background of a script).
  sigset_t defaults;
  sigemptyset(&defaults);
  // A signal the caller wants ignored stays out of the set, so its ignored disposition survives
  // the spawn.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
    if (std::find(options.ignored.begin(), options.ignored.end(), sig) == options.ignored.end())
      sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (options.ownGroup) {
    // Group 0 makes the child the leader of a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  // An ignored signal stays ignored across the start of a program: ignore
  // them here for as long as the start takes.
  std::vector<struct sigaction> old(options.ignored.size());
  for (std::size_t i = 0; i < options.ignored.size(); ++i) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    // The old actions are saved so they can be restored once the spawn is done.
    sigaction(options.ignored[i], &ign, &old[i]);
  }
  std::string arg0 = exe;
  // posix_spawn takes non-const strings, so arg0 provides writable storage.
  char* argv[] = {arg0.data(), nullptr};
  const int rc = posix_spawn(&pid_, exe.c_str(), &fa, &attr, argv, environ);
  for (std::size_t i = 0; i < options.ignored.size(); ++i) sigaction(options.ignored[i], &old[i], nullptr);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (options.pipeOut) {
    ::close(fds[1]);
    outFd_ = fds[0];
  }
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
}

BackgroundRun::~BackgroundRun() {
  CloseOutput();
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

bool BackgroundRun::ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Each poll waits only for the time left: with a 500 ms limit and 200 ms already gone, it waits
  // at most 300 ms. A timeout or an interruption loops back to check the clock again.
  while (out_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (outFd_ < 0 || left.count() <= 0) return false;
    pollfd p{outFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(outFd_, buf, sizeof buf);
    // A read of 0 is end of file: the child closed stdout, so the text can no longer arrive.
    if (n <= 0) return false;
    out_.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

void BackgroundRun::CloseOutput() {
  if (outFd_ >= 0) ::close(outFd_);
  // Resetting to -1 makes a second call, such as the one in the destructor, do nothing.
  outFd_ = -1;
}

int BackgroundRun::Wait() {
  int status = 0;
  // Only EINTR is retried; any other failure still marks the child as reaped and returns status 0.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

}  // namespace testutil
