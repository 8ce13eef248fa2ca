// The MTK software Hamming codes.
#include "schemes/ftl/MtkEcc.h"

#include "ecc/LineColumnParity.h"
#include "platform/ByteOrder.h"

namespace mtk {

void GetECCVal(const uint8_t* data, uint8_t* ecc) {
  const LineColumnParity p = LineColumnParity::Of(data, 512, 9);
  ecc[0] = static_cast<uint8_t>(
      PackBits({p.LP(8), p.LP(6), p.LP(4), p.LP(2), p.LP(0), p.CP(4), p.CP(2), p.CP(0)}));
  ecc[1] = static_cast<uint8_t>(PackBits({p.LP(16), p.LP(14), p.LP(12), p.LP(10)}));
  ecc[2] = static_cast<uint8_t>(
      PackBits({p.LP(9), p.LP(7), p.LP(5), p.LP(3), p.LP(1), p.CP(5), p.CP(3), p.CP(1)}));
  ecc[3] = static_cast<uint8_t>(PackBits({p.LP(17), p.LP(15), p.LP(13), p.LP(11)}));
}

void make_ecc_256_ECC2(uint8_t* ecc, const uint8_t* data) {
  const LineColumnParity p = LineColumnParity::Of(data, 256, 8);
  auto n = [](uint32_t bit) { return bit ^ 1u; };
  ecc[0] = static_cast<uint8_t>(
      PackBits({0, n(p.LP(14)), n(p.LP(12)), n(p.LP(10)), n(p.LP(8)), n(p.LP(6)), n(p.LP(4)), n(p.LP(2))}));
  ecc[1] = static_cast<uint8_t>(
      PackBits({n(p.LP(0)), n(p.CP(4)), n(p.CP(2)), n(p.CP(0)), 0, n(p.LP(15)), n(p.LP(13)), n(p.LP(11))}));
  ecc[2] = static_cast<uint8_t>(PackBits(
      {n(p.LP(9)), n(p.LP(7)), n(p.LP(5)), n(p.LP(3)), n(p.LP(1)), n(p.CP(5)), n(p.CP(3)), n(p.CP(1))}));
}

void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data) {
  const LineColumnParity p = LineColumnParity::Of(data, 8, 3);
  auto n = [](uint32_t bit) { return bit ^ 1u; };
  ecc[0] = static_cast<uint8_t>(
      PackBits({0, n(p.Parity()), n(p.LP(4)), n(p.LP(2)), n(p.LP(0)), n(p.CP(4)), n(p.CP(2)), n(p.CP(0))}));
  ecc[1] = static_cast<uint8_t>(
      PackBits({0, 1, n(p.LP(5)), n(p.LP(3)), n(p.LP(1)), n(p.CP(5)), n(p.CP(3)), n(p.CP(1))}));
}

void SpareLayoutFill(const uint8_t* main, uint8_t* spare, uint32_t spareBytes, bool large, bool pattern,
                     bool putValue, uint32_t value, bool second, uint32_t patternSectors) {
  auto put = [&](uint32_t at, const uint8_t* src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (at + i < spareBytes) spare[at + i] = src[i];
    }
  };
  uint8_t ecc[6];
  if (!second) {
    if (pattern) {
      const uint32_t sectors = large ? patternSectors : 1;
      for (uint32_t s = 0; s < sectors; ++s) {
        GetECCVal(main + 512 * s, ecc);
        put(large ? 8 + 16 * s : 0, ecc, 4);
      }
      if (putValue) {
        uint8_t v[4];
        plat::PutLE32(v, value);
        put(large ? 4 : 12, v, 4);
      }
      return;
    }
    const uint32_t sectors = large ? 4 : 1;
    for (uint32_t s = 0; s < sectors; ++s) {
      GetECCVal(main + 512 * s, ecc);
      put(large ? 44 + 4 * s : 8, ecc, 4);
    }
    if (spareBytes >= 2) {
      uint32_t sum = 0;
      for (uint32_t w = 0; w + 1 < spareBytes / 2; ++w) sum += plat::GetLE16(spare + 2 * w);
      plat::PutLE16(spare + spareBytes - 2, static_cast<uint16_t>(sum));
    }
    return;
  }
  const uint32_t sectors = large ? (pattern ? patternSectors : 4) : 1;
  for (uint32_t s = 0; s < sectors; ++s) {
    const uint32_t p = 16 * s + 8;
    make_ecc_256_ECC2(ecc, main + 512 * s);
    make_ecc_256_ECC2(ecc + 3, main + 512 * s + 256);
    put(p, ecc, 6);
    if (pattern && p + 8 <= spareBytes) {
      make_ecc_8_ECC2(ecc, spare + p - 8);
      put(p + 6, ecc, 2);
    }
  }
}

}  // namespace mtk
