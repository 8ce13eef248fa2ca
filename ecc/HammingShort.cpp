#include "ecc/HammingShort.h"

#include "ecc/LineColumnParity.h"

uint32_t make_ecc_3byte(const uint8_t* data) {
  const LineColumnParity p = LineColumnParity::Of(data, 3, 2);
  const uint32_t v =
      PackBits({p.LP(1), p.LP(0), p.CP(5), p.CP(4), p.CP(3), p.CP(2), p.CP(1), p.CP(0), p.LP(3), p.LP(2)});
  return ~v & 0x3FFu;
}
