// Helpers shared by the tests: a scratch working directory, file I/O and
// running a built program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testutil {

// Creates a fresh directory and makes it the working directory for the
// lifetime of the object (each test case runs as its own process).
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

// Sets (or, for a null value, unsets) an environment variable for the
// lifetime of the object and then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Sets PATH for the lifetime of the object and then restores it.
class ScopedPath : public ScopedEnv {
 public:
  explicit ScopedPath(const std::string& path) : ScopedEnv("PATH", path.c_str()) {}
};

// Makes a file or folder refuse changes for the lifetime of the object: the
// immutable attribute where the file system and the user's rights allow it
// (root's usually do), else, for a folder and a user other than root,
// permission bits that forbid writing in it. (Permission bits bind neither
// root nor, for a file, a rename over it or its removal.)
class ScopedRefusal {
 public:
  explicit ScopedRefusal(const std::string& path);
  ~ScopedRefusal();
  ScopedRefusal(const ScopedRefusal&) = delete;
  ScopedRefusal& operator=(const ScopedRefusal&) = delete;
  bool Holds() const { return errnum_ != 0; }
  // The system's reason that a refused change gives.
  std::string Reason() const;

 private:
  std::filesystem::path path_;
  bool immutable_ = false;
  unsigned old_mode_ = 0;
  int errnum_ = 0;  // EPERM (immutable), EACCES (permission bits) or 0 (neither holds)
};

// Limits the size of every file this process and its children write to
// `bytes` for the lifetime of the object, with SIGXFSZ ignored, so that a
// write past the limit fails with "File too large" instead of ending the
// process; with `ignoreSignal` false SIGXFSZ keeps its default action, as a
// shell's `ulimit -f` leaves it, and a program must ignore it itself.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes, bool ignoreSignal = true);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  unsigned long old_soft_ = 0;
  void (*old_handler_)(int) = nullptr;
};

void WriteFile(const std::string& name, const std::string& content);
// A report without its start and finish times, the lines that differ
// between two runs of the same input.
std::string WithoutTimeLines(const std::string& report);

// ASCII text as an editor saves it in UTF-16: each byte beside a NUL byte,
// the NUL after it in little-endian order, before it in big-endian order.
std::string Utf16(const std::string& ascii, bool big_endian);
std::string ReadFile(const std::string& name);
bool FileExists(const std::string& name);
// The names in the working directory, sorted.
std::vector<std::string> ListDirectory();

struct RunResult {
  int exit_status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};
// Runs a program in the working directory with no arguments and no input.
RunResult RunProgram(const std::string& exe);
// The same with the given arguments.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args);

}  // namespace testutil
