// The MTK software Hamming codes.
#include "schemes/ftl/MtkEcc.h"

#include "ecc/LineColumnParity.h"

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

}  // namespace mtk
