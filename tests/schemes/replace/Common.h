// Helpers shared by the replacement-table scheme tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "frame/FlashAlg.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace repl2 {

constexpr uint32_t kNone = 0xFFFFFFFFu;
using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;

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

inline V Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {kNone, kNone, kNone, kNone};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

// One image block anywhere in the image, as the host would slice it: the
// bytes are a function of the image offset, so pages tell themselves apart.
struct BlockSlice {
  Bytes bytes;
  ImagePageInfo info{};

  BlockSlice(const harness::Geometry& g, uint32_t block, uint32_t count = 1) {
    const uint64_t offset = uint64_t{block} * g.BlockBytes();
    bytes.resize(size_t{count} * g.BlockBytes());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = Pattern(offset + i);
    info.beg_data_p = bytes.data();
    info.end_data_p = bytes.data() + bytes.size() - 1;
    info.data_offs_lo = static_cast<uint32_t>(offset);
    info.data_offs_hi = static_cast<uint32_t>(offset >> 32);
    info.first_sect = block;
    info.num_sects = count;
    info.stream_offs = ~uint64_t{0};
  }
  static uint8_t Pattern(uint64_t at) { return static_cast<uint8_t>((at * 131u) ^ (at >> 8) ^ (at >> 17)); }
  // The image bytes of one page of the slice.
  Bytes Page(const harness::Geometry& g, uint32_t block, uint32_t page) const {
    const uint64_t at = (uint64_t{block} * g.pagesPerBlk + page) * g.PageBytes() - info.data_offs_lo;
    return Bytes(bytes.begin() + static_cast<long>(at),
                 bytes.begin() + static_cast<long>(at + g.PageBytes()));
  }
};

// What PageDataGet hands to one DUT, copied out (empty when nothing).
inline Bytes PageOf(BadBlockMgr* s, uint32_t block, uint32_t page, int dut, ImagePageInfo& info,
                    uint32_t bytes, BadBlockMgr::DATA_MODE_E* modeOut = nullptr) {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  s->PageDataGet(block, page, mode, data, info);
  if (modeOut != nullptr) *modeOut = mode;
  const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
  if (p == nullptr) return {};
  return Bytes(p, p + bytes);
}

}  // namespace repl2
