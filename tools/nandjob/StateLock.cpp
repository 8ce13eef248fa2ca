/*
 * Both factories open the lock file, check through the descriptor that it is a regular file, and
 * then try a non-blocking flock, exclusive for a job and shared for a read. On success the
 * returned StateLock owns the descriptor, and its destructor closes it, which ends the lock. Until
 * then no object owns it, so the failure paths after the open close it before they throw
 * UsageError.
 */
#include "tools/nandjob/StateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/nandjob/JobOptions.h"

namespace nandjob {

namespace fs = std::filesystem;

namespace {

// The process id the holder wrote into the lock file, as text ("?" when
// unreadable).
std::string HolderOf(int fd) {
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  std::string pid;
  // Stops at the first non-digit: "4711\n" gives "4711". A failed read returns -1, so the loop is
  // skipped and the result is "?".
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) pid += buf[i];
  return pid.empty() ? "?" : pid;
}

[[noreturn]] void Busy(int fd, const std::string& dir) {
  const std::string holder = HolderOf(fd);
  close(fd);
  throw UsageError("state directory " + dir + " is in use by another nandjob (pid " + holder + ")");
}

}  // namespace

std::string StateLock::LockPath(const std::string& dir) {
  return (fs::path(dir) / kLockName).string();
}

StateLock StateLock::ForJob(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw UsageError("cannot create state directory " + dir + ": " + ec.message());
  if (!fs::is_directory(dir, ec)) throw UsageError("state directory " + dir + " is not a directory");
  const std::string path = LockPath(dir);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw UsageError("cannot write state directory " + dir + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw UsageError("state directory " + dir + ": " + kLockName + " is not a regular file");
  }
  // The save adds files to the directory, not only to the lock file.
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    // close may overwrite errno, so the cause is kept first for the message.
    const int e = errno;
    close(fd);
    throw UsageError("cannot write state directory " + dir + ": " + std::strerror(e));
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) Busy(fd, dir);
  const std::string pid = std::to_string(getpid()) + "\n";
  // Runs only once the lock is held, so a runner that is turned away leaves the holder's id
  // intact.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const int e = errno;
    close(fd);
    throw UsageError("cannot write state directory " + dir + ": " + std::strerror(e));
  }
  return StateLock(fd);
}

StateLock StateLock::ForRead(const std::string& dir) {
  const std::string path = LockPath(dir);
  // Without O_NONBLOCK, a FIFO under this name would block the open until a writer came, before
  // fstat could reject it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return StateLock(-1);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw UsageError("state directory " + dir + ": " + kLockName + " is not a regular file");
  }
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) Busy(fd, dir);
  return StateLock(fd);
}

StateLock::~StateLock() {
  // -1 marks an object that holds nothing, such as one that was moved from.
  if (fd_ >= 0) close(fd_);
}

}  // namespace nandjob
