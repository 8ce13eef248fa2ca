// Helpers shared by the tests of the fixed, packed and table partition
// schemes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace extb {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The raise f ends with; a test failure when it returns normally.
inline sim::HostRaise RaiseOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const sim::HostRaise& r) {
    return r;
  }
  ADD_FAILURE() << "no raise";
  return sim::HostRaise(0, 0, "", nullptr);
}

inline std::vector<uint32_t> Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {0, 0, 0, 0};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

// Number of listed blocks of one DUT in [lo, hi].
inline uint32_t CountIn(const std::vector<uint32_t>& bad, uint32_t lo, uint32_t hi) {
  uint32_t n = 0;
  for (uint32_t b : bad) n += (lo <= b && b <= hi) ? 1 : 0;
  return n;
}

}  // namespace extb
