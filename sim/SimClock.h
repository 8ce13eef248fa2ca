// The simulated programmer's one clock. Time is virtual: it advances only
// when something says so (a register access, a spin loop, a host delay), so
// every run is repeatable and nothing sleeps.
#pragma once

#include <cstdint>

namespace sim {

class SimClock {
 public:
  uint64_t NowNs() const { return now_ns_; }
  void AdvanceNs(uint64_t ns) { now_ns_ += ns; }
  // Move to t when t is later (waiting for an event).
  void AdvanceTo(uint64_t t) {
    if (t > now_ns_) now_ns_ = t;
  }
  void Reset() { now_ns_ = 0; }

 private:
  uint64_t now_ns_ = 0;
};

}  // namespace sim
