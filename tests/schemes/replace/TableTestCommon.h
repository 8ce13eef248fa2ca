// Helpers shared by the replacement-table scheme tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/FlashAlg.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace repl1 {

constexpr uint32_t kNone = 0xFFFFFFFFu;
using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;

// The raise f ends with; a test failure when it returns normally.
sim::HostRaise RaiseOf(const std::function<void()>& f);

V Translate(BadBlockMgr* s, uint32_t logical);

// The page PageDataGet hands DUT d, as many bytes as the page holds; empty
// when the DUT gets no data.
Bytes PageOf(harness::SchemeHarness& h, uint32_t block, uint32_t page, int dut, ImagePageInfo& info);

// The image's bytes of one page.
Bytes ImagePage(harness::SchemeHarness& h, uint32_t block, uint32_t page);

// Line and column parities of n bytes, read plainly: lp[i] for LP0..LP(2k-1),
// cp[i] for CP0..CP5.
struct Parities {
  bool lp[18] = {};
  bool cp[6] = {};
};
Parities ParitiesOf(const uint8_t* data, uint32_t n);

// The 24-bit code packed LP7..LP0 / LP15..LP8 / CP5..CP0 LP17 LP16 over 512
// bytes, inverted or not.
Bytes LineColumnCode(const uint8_t* data, bool invert);

}  // namespace repl1
