// Progress of an operation that walks the device, on stderr: blocks done of
// the total, the rate and the time left. On a terminal one line is redrawn
// in place; otherwise a line is printed at every tenth of the way, so that a
// log or a pipe shows the job moving too.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace nandjob {

class JobProgress {
 public:
  enum class Mode { Off, Terminal, Lines };
  explicit JobProgress(Mode mode, std::FILE* out = stderr) : mode_(mode), out_(out) {}

  // Starts an operation of `total` blocks; `done` answers the blocks done.
  void Start(const std::string& op, uint32_t total, std::function<uint32_t()> done);
  // Samples the count and shows it when due.
  void Tick();
  // Ends the operation: the last count is shown (complete when it completed).
  void Finish(bool completed);

 private:
  void Show(uint32_t done, bool final);

  Mode mode_;
  std::FILE* out_;
  bool active_ = false;
  std::string op_;
  uint32_t total_ = 0;
  std::function<uint32_t()> done_;
  std::chrono::steady_clock::time_point start_, lastDraw_;
  int tenthsShown_ = 0;
  uint32_t last_ = 0;
};

}  // namespace nandjob
