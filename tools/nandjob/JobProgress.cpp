/*
 * Turns a polled block count into progress output. Start arms the object with a callback, Tick
 * polls it and decides whether output is due, and Finish samples once more, prints the closing
 * line and disarms. While nothing is armed, Tick and Finish return at once.
 */
#include "tools/nandjob/JobProgress.h"

#include <algorithm>

namespace nandjob {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
}

void JobProgress::Start(const std::string& op, uint32_t total, std::function<uint32_t()> done) {
  if (mode_ == Mode::Off || total == 0) return;
  active_ = true;
  op_ = op;
  total_ = total;
  done_ = std::move(done);
  start_ = std::chrono::steady_clock::now();
  lastDraw_ = start_;
  tenthsShown_ = 0;
  last_ = 0;
  if (mode_ == Mode::Terminal) Show(0, false);
}

void JobProgress::Tick() {
  if (!active_) return;
  // Clamped to the total here and held at its maximum below, so the display cannot pass 100% or
  // run backwards.
  const uint32_t done = std::min(done_(), total_);
  last_ = std::max(last_, done);
  if (mode_ == Mode::Terminal) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < kRedrawEvery) return;
    lastDraw_ = now;
    Show(last_, false);
    return;
  }
  const int tenths = static_cast<int>(uint64_t{last_} * 10 / total_);
  // A jump over several tenths prints one line: of 50 blocks, going from 4 to 14 moves tenths from
  // 0 to 2. The tenth tenth is left to Finish.
  if (tenths > tenthsShown_ && tenths < 10) {
    tenthsShown_ = tenths;
    Show(last_, false);
  }
}

void JobProgress::Finish(bool completed) {
  if (!active_) return;
  Tick();
  Show(completed ? total_ : last_, true);
  active_ = false;
}

void JobProgress::Show(uint32_t done, bool final) {
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = s > 0 ? done / s : 0;
  char left[32] = "";
  if (done < total_ && rate > 0)
    std::snprintf(left, sizeof left, ", %.1f s left", (total_ - done) / rate);
  else if (final)
    std::snprintf(left, sizeof left, ", %.1f s", s);
  const int pct = static_cast<int>(uint64_t{done} * 100 / total_);
  std::fprintf(out_, "%s  %-8s %3d%% %5u/%u blocks, %.0f blocks/s%s%s", mode_ == Mode::Terminal ? "\r" : "",
               op_.c_str(), pct, done, total_, rate, left, final && done < total_ ? " (ended early)" : "");
  if (mode_ == Mode::Terminal)
    std::fputs(final ? "\033[K\n" : "\033[K", out_);
  else
    std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace nandjob
