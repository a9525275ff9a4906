#include "estimation/companion_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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

namespace {

std::string CouldNotStart(const std::string& path, int errnum) {
  return "Companion program " + path + " could not be started: " + std::strerror(errnum);
}

// Starts `path` with no arguments, in folder `dir` when it is not empty and
// with its standard output on `outFd` when that is not negative. The child
// starts with no signal blocked (the caller may block those that end a
// run), and signals that the caller ignores stay ignored, as nohup and
// scripts ask. It is bound to the life of the calling thread: when that
// ends, also by kill -9 of the whole process, the child gets SIGKILL, so
// that no companion outlives the run.
pid_t Spawn(const std::string& path, const std::string& dir, int outFd) {
  int report[2];  // the child's errno when it cannot start the program
  if (pipe2(report, O_CLOEXEC) != 0) throw StopError(CouldNotStart(path, errno));
  // Everything the child needs is made before the fork: after it, in a
  // process with other threads, the child may only make system calls.
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  const char* program = path.c_str();
  const char* folder = dir.empty() ? nullptr : dir.c_str();
  sigset_t none;
  sigemptyset(&none);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid == 0) {
    int err = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
      err = errno;
    } else if (getppid() != parent) {
      _exit(127);  // the run ended before the binding was made
    } else if (folder != nullptr && chdir(folder) != 0) {
      err = errno;
    } else if (outFd >= 0 && dup2(outFd, STDOUT_FILENO) < 0) {
      err = errno;
    } else {
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(program, argv, environ);
      err = errno;
    }
    while (write(report[1], &err, sizeof err) < 0 && errno == EINTR) {
    }
    _exit(127);
  }
  const int forkErr = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    throw StopError(CouldNotStart(path, forkErr));
  }
  int err = 0;
  ssize_t n = 0;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw StopError(CouldNotStart(path, err != 0 ? err : ECHILD));
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

int StartCompanion(AgeVariables& av) {
  std::string lookedFor;
  const std::string path = LocateCompanion(av.CrrtOS, lookedFor);
  if (path.empty())
    throw StopError("Companion program not found: looked for " + lookedFor);

  // The companion writes to the same standard output: what we have written
  // so far must stand before its lines.
  av.Console->flush();
  std::cout.flush();
  return WaitFor(Spawn(path, "", -1));
}

std::string CompanionKilledMessage(int waitStatus) {
  if (!WIFSIGNALED(waitStatus)) return "";
  const int sig = WTERMSIG(waitStatus);
  const char* abbrev = sigabbrev_np(sig);
  const char* description = sigdescr_np(sig);
  const std::string name = abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(sig);
  return "The companion program Wendivarquil was ended by signal " + name +
         (description != nullptr ? std::string(" (") + description + ")" : std::string()) +
         " before it finished, so its assignments may be incomplete";
}

std::string ResolveCompanionPath(int CrrtOS) {
  std::string lookedFor;
  const std::string path = LocateCompanion(CrrtOS, lookedFor);
  if (path.empty()) return {};
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? std::string() : absolute.string();
}

int RunCompanionIn(const std::string& path, const std::string& dir, const CompanionCallbacks& cb) {
  int fds[2];
  // Close-on-exec, so that a companion started at the same time by another
  // thread does not hold this pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0) throw StopError(CouldNotStart(path, errno));
  pid_t pid = 0;
  try {
    pid = Spawn(path, dir, fds[1]);
  } catch (...) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw;
  }
  ::close(fds[1]);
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
  const int status = WaitFor(pid);
  if (failure) std::rethrow_exception(failure);
  return status;
}

}  // namespace estimation
