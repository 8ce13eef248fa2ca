// The lock of a state directory: a job runner holds it for the whole job
// (load, run, save), so two runners on one directory cannot interleave
// their devices; `nandjob dump` holds it shared while it reads. The lock is
// an flock on "nandjob.lock" in the directory, which also carries the
// holder's process id for the message the next runner prints. The kernel
// drops the lock when the holder exits, however it exits.
#pragma once

#include <string>

namespace nandjob {

class StateLock {
 public:
  // The lock file inside dir.
  static std::string LockPath(const std::string& dir);
  static constexpr const char* kLockName = "nandjob.lock";

  // Exclusive lock for a job. Creates the directory and the lock file, so
  // that a state directory that cannot be written is found before the job
  // runs. UsageError when it cannot be created or written, or when another
  // runner holds it (naming that runner's process id).
  static StateLock ForJob(const std::string& dir);
  // Shared lock for reading; none when the directory has no lock file.
  // UsageError when a job holds it.
  static StateLock ForRead(const std::string& dir);

  StateLock(StateLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  StateLock& operator=(StateLock&&) = delete;
  StateLock(const StateLock&) = delete;
  ~StateLock();

 private:
  explicit StateLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace nandjob
