/*
 * Implements the test helpers declared in the header: guards that change process state in the
 * constructor and put it back in the destructor, plus whole-file I/O and a shell-based program
 * runner. The guards cover the working directory, one environment variable, a path's refusal to
 * change, and the file size limit with SIGXFSZ handling. RunProgram and ListDirectory both work on
 * the current directory, which ScopedTempDir sets. So a test normally creates a ScopedTempDir
 * first.
 */
#include "test_util.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testutil {

ScopedTempDir::ScopedTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "agetest.XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so tmpl holds the created path afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  old_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // The error_code overloads keep the destructor from throwing, and leaving dir_ before removing
  // it keeps the process out of a deleted directory.
  std::filesystem::current_path(old_, ec);
  std::filesystem::remove_all(dir_, ec);
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(name) {
  const char* old = std::getenv(name_.c_str());
  had_ = old != nullptr;
  // The value is copied because the pointer from getenv may be invalidated by the setenv or
  // unsetenv below.
  if (had_) old_ = old;
  if (value != nullptr)
    setenv(name_.c_str(), value, 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

std::string Utf16(const std::string& ascii, bool big_endian) {
  std::string out;
  for (const char c : ascii) {
    // For example "A" becomes 'A','\0' in little-endian order and '\0','A' in big-endian order.
    out += big_endian ? '\0' : c;
    out += big_endian ? c : '\0';
  }
  return out;
}

namespace {

// Sets or clears the immutable attribute; false when the file system or the
// user's rights do not allow it.
bool SetImmutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Only the immutable bit is toggled; the file's other attribute flags are written back
    // unchanged.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

ScopedRefusal::ScopedRefusal(const std::string& path) : path_(std::filesystem::absolute(path)) {
  if (SetImmutable(path_, true)) {
    immutable_ = true;
    errnum_ = EPERM;
    return;
  }
  // This fallback applies only to a directory and a user other than root: mode 0555 removes the
  // write bits, so adding or removing entries fails with EACCES.
  struct stat st {};
  if (::geteuid() != 0 && ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      ::chmod(path_.c_str(), 0555) == 0) {
    // The mode is saved only after chmod succeeds, so the destructor restores only a change that
    // was made.
    old_mode_ = st.st_mode & 07777;
    errnum_ = EACCES;
  }
}

ScopedRefusal::~ScopedRefusal() {
  // A nonzero errnum_ without immutable_ means the chmod path was taken.
  if (immutable_)
    SetImmutable(path_, false);
  else if (errnum_ != 0)
    ::chmod(path_.c_str(), old_mode_);
}

std::string ScopedRefusal::Reason() const { return errnum_ == 0 ? "" : std::strerror(errnum_); }

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes, bool ignoreSignal) {
  rlimit lim {};
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("getrlimit failed");
  // Only the soft limit is saved and changed; the hard limit stays as it was.
  old_soft_ = lim.rlim_cur;
  old_handler_ = std::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
  // The soft limit is clamped because setrlimit fails when it exceeds the hard limit: bytes 1000
  // with a hard limit of 500 gives 500.
  lim.rlim_cur = std::min<rlim_t>(bytes, lim.rlim_max);
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit lim {};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  lim.rlim_cur = old_soft_;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  std::signal(SIGXFSZ, old_handler_);
}

std::string WithoutTimeLines(const std::string& report) {
  std::istringstream in(report);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("  Time ", 0) != 0) kept += line + '\n';
  return kept;
}

void WriteFile(const std::string& name, const std::string& content) {
  std::ofstream f(name, std::ios::binary);
  f << content;
}

std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

std::vector<std::string> ListDirectory() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    names.push_back(e.path().filename().string());
  // Sorting makes the order independent of directory_iterator, whose order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

RunResult RunProgram(const std::string& exe) { return RunProgram(exe, {}); }

RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args) {
  RunResult r;
  // Each word in single quotes, a quote in it as '\''.
  const auto quoted = [](const std::string& word) {
    std::string q = "'";
    // For example it's becomes 'it'\''s', which the shell reads as one word.
    for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string cmd = quoted(exe);
  for (const std::string& a : args) cmd += " " + quoted(a);
  // The capture files sit in the working directory until removed below, and they are overwritten
  // on each run.
  cmd += " </dev/null >run.stdout 2>run.stderr";
  const int st = std::system(cmd.c_str());
  // Death by a signal, or a failed std::system, gives -1.
  r.exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = ReadFile("run.stdout");
  r.err = ReadFile("run.stderr");
  std::filesystem::remove("run.stdout");
  std::filesystem::remove("run.stderr");
  return r;
}

}  // namespace testutil
