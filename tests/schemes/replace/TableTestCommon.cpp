/*
 * Turns a scheme's answers into plain values that tests can compare, and works out the expected
 * parity code separately. PageOf copies what a scheme hands one DUT, while ImagePage cuts the page
 * at the same block and page out of the host's image. LineColumnCode packs the bits that
 * ParitiesOf gathers over 512 bytes.
 */
#include "tests/schemes/replace/TableTestCommon.h"

#include <cstring>

namespace repl1 {

sim::HostRaise RaiseOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const sim::HostRaise& r) {
    return r;
  }
  ADD_FAILURE() << "no raise";
  return sim::HostRaise(0, 0, "", nullptr);
}

V Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {0, 0, 0, 0};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

Bytes PageOf(harness::SchemeHarness& h, uint32_t block, uint32_t page, int dut, ImagePageInfo& info) {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(block, page, mode, data, info);
  // In common mode the DUTs share data[0]; otherwise the DUT's own pointer counts, and null there
  // means it gets no data.
  const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
  if (p == nullptr) return {};
  return Bytes(p, p + h.Geo().PageBytes());
}

Bytes ImagePage(harness::SchemeHarness& h, uint32_t block, uint32_t page) {
  const uint32_t bytes = h.Geo().PageBytes();
  const uint8_t* at = h.Host().Image().data() + (uint64_t{block} * h.Geo().pagesPerBlk + page) * bytes;
  return Bytes(at, at + bytes);
}

Parities ParitiesOf(const uint8_t* data, uint32_t n) {
  Parities p;
  for (uint32_t i = 0; i < n; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      if (((data[i] >> bit) & 1) == 0) continue;
      // Each set bit toggles one parity of every pair: the even index when that address bit is 0,
      // the odd one when it is 1. Byte 5 toggles lp[1], lp[2] and lp[5].
      for (int a = 0; a < 9; ++a) p.lp[2 * a + ((i >> a) & 1)] ^= true;
      for (int b = 0; b < 3; ++b) p.cp[2 * b + ((bit >> b) & 1)] ^= true;
    }
  }
  return p;
}

Bytes LineColumnCode(const uint8_t* data, bool invert) {
  const Parities p = ParitiesOf(data, 512);
  uint8_t e[3] = {0, 0, 0};
  for (int k = 0; k < 8; ++k) e[0] |= static_cast<uint8_t>(p.lp[k] << k);
  for (int k = 0; k < 8; ++k) e[1] |= static_cast<uint8_t>(p.lp[8 + k] << k);
  e[2] = static_cast<uint8_t>(p.lp[16] | (p.lp[17] << 1));
  for (int k = 0; k < 6; ++k) e[2] |= static_cast<uint8_t>(p.cp[k] << (k + 2));
  const uint8_t x = invert ? 0xFF : 0x00;
  return {static_cast<uint8_t>(e[0] ^ x), static_cast<uint8_t>(e[1] ^ x), static_cast<uint8_t>(e[2] ^ x)};
}

}  // namespace repl1
