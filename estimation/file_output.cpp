#include "estimation/file_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/write_all.h"
#include "estimation/age_variables.h"

namespace estimation {

std::string FileErrorMessage(const std::string& doing, const std::string& name, int errnum) {
  return "Error in " + doing + " file " + name + ": " + std::strerror(errnum);
}

// One fixed name per output, so that a run killed while writing leaves at
// most one hidden file per output, which the next write of it replaces.
std::string TemporaryName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, base) + "." + name.substr(base) + ".tmp";
}

void WriteWholeFile(const std::string& name, const std::string& text) {
  WriteWholeFile("", name, text);
}

void WriteWholeFile(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string path = folder + name;
  const std::string temp = TemporaryName(path);
  ::unlink(temp.c_str());  // left by a killed run; a link there is not followed
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw StopError(FileErrorMessage("writing", name, errno));
  int errnum = common::WriteAll(fd, text);
  // A full disk or a lost network file system may show only at the close.
  if (::close(fd) != 0 && errnum == 0) errnum = errno;
  if (errnum == 0 && std::rename(temp.c_str(), path.c_str()) != 0) errnum = errno;
  if (errnum != 0) {
    ::unlink(temp.c_str());
    throw StopError(FileErrorMessage("writing", name, errnum));
  }
}

}  // namespace estimation
