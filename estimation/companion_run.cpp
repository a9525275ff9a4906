#include "estimation/companion_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

extern char** environ;

namespace estimation {

namespace {

constexpr const char* kCompanionName = "Wendivarquil";

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The companion's name looked up on PATH as a shell would (an empty entry
// is the working directory).
std::string SearchPath() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string all(path);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::filesystem::path dir(all.substr(start, end - start));
    if (dir.empty()) dir = ".";
    const std::string candidate = (dir / kCompanionName).string();
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::string BesideExecutable() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (self.parent_path() / kCompanionName).string();
}

}  // namespace

std::string LocateCompanion(int CrrtOS, std::string& lookedFor) {
  const std::string onPath = std::string(kCompanionName) + " on the search path PATH";
  std::string found;
  if (CrrtOS == 2) {
    const std::string here = std::string("./") + kCompanionName;
    lookedFor = here + " in the working directory";
    if (IsExecutableFile(here)) return here;
  } else {
    lookedFor = onPath;
    found = SearchPath();
    if (!found.empty()) return found;
  }
  const std::string beside = BesideExecutable();
  if (!beside.empty()) {
    lookedFor += (CrrtOS == 2 ? ", " : " and ") + beside;
    if (IsExecutableFile(beside)) return beside;
  }
  // The two programs may sit in different folders of PATH.
  if (CrrtOS == 2) {
    lookedFor += " and " + onPath;
    found = SearchPath();
  }
  return found;
}

void StartCompanion(AgeVariables& av) {
  std::string lookedFor;
  const std::string path = LocateCompanion(av.CrrtOS, lookedFor);
  if (path.empty())
    throw StopError("Companion program not found: looked for " + lookedFor);

  // The companion writes to the same standard output: what we have written
  // so far must stand before its lines.
  av.Console->flush();
  std::cout.flush();

  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0)
    throw StopError("Companion program " + path + " could not be started: " + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string ResolveCompanionPath(int CrrtOS) {
  std::string lookedFor;
  const std::string path = LocateCompanion(CrrtOS, lookedFor);
  if (path.empty()) return {};
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? std::string() : absolute.string();
}

namespace {

// Owns what posix_spawn needs and frees it on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
};

}  // namespace

void RunCompanionIn(const std::string& path, const std::string& dir, const CompanionCallbacks& cb) {
  int fds[2];
  // Close-on-exec, so that a companion started at the same time by another
  // thread does not hold this pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0)
    throw StopError("Companion program " + path + " could not be started: " + std::strerror(errno));
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());
  // The caller may block the signals that end a run; the companion must die of them.
  sigset_t none, ending;
  sigemptyset(&none);
  sigemptyset(&ending);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&ending, sig);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &ending);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv, environ);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw StopError("Companion program " + path + " could not be started: " + std::strerror(rc));
  }
  std::exception_ptr failure;
  try {
    if (cb.Started) cb.Started(pid);
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (cb.Output) cb.Output(buf, static_cast<std::size_t>(n));
    }
  } catch (...) {
    // The caller cannot take the rest: the companion must not outlive it.
    failure = std::current_exception();
    kill(pid, SIGKILL);
  }
  ::close(fds[0]);
  // Wait for the end without reaping, so that the pid cannot be taken by
  // another process while the caller may still signal it.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  if (cb.Ended) cb.Ended();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace estimation
