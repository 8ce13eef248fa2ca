#include "ecc/Hamming512.h"

#include "ecc/Crc16Ccitt.h"
#include "ecc/LineColumnParity.h"

uint8_t ecc_gen[3];

namespace {

constexpr size_t kSector = 512;
constexpr int kIndexBits = 9;

// CP5..CP0 LP17 LP16, the third byte of the EccGen3 and make_ecc_512 forms.
uint8_t ColumnByte(const LineColumnParity& p) {
  return static_cast<uint8_t>(
      PackBits({p.CP(5), p.CP(4), p.CP(3), p.CP(2), p.CP(1), p.CP(0), p.LP(17), p.LP(16)}));
}

uint8_t LineByte(const LineColumnParity& p, int first) {
  uint32_t v = 0;
  for (int n = first + 7; n >= first; --n) v = (v << 1) | p.LP(n);
  return static_cast<uint8_t>(v);
}

// LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1.
uint8_t SwappedLowByte(const LineColumnParity& p) {
  return static_cast<uint8_t>(
      PackBits({p.LP(7), p.LP(6), p.LP(5), p.LP(4), p.LP(2), p.LP(3), p.LP(0), p.LP(1)}));
}

uint32_t SwEccBits(const LineColumnParity& p) {
  uint32_t even = 0, odd = 0;
  for (int n = 16; n >= 0; n -= 2) {
    even = (even << 1) | p.LP(n);
    odd = (odd << 1) | p.LP(n + 1);
  }
  even = (even << 3) | PackBits({p.CP(4), p.CP(2), p.CP(0)});
  odd = (odd << 3) | PackBits({p.CP(5), p.CP(3), p.CP(1)});
  return (even << 12) | odd;
}

}  // namespace

void EccGen3(const uint8_t* data, bool invert) {
  const LineColumnParity p = LineColumnParity::Of(data, kSector, kIndexBits);
  const uint8_t x = invert ? 0xFF : 0x00;
  ecc_gen[0] = LineByte(p, 0) ^ x;
  ecc_gen[1] = LineByte(p, 8) ^ x;
  ecc_gen[2] = ColumnByte(p) ^ x;
}

void make_ecc_512(const uint8_t* data) {
  const LineColumnParity p = LineColumnParity::Of(data, kSector, kIndexBits);
  ecc_gen[0] = SwappedLowByte(p);
  ecc_gen[1] = LineByte(p, 8);
  ecc_gen[2] = ColumnByte(p);
}

void ECC_GenM(uint8_t* ecc, const uint8_t* data, uint8_t width) {
  const LineColumnParity p = LineColumnParity::Of(data, kSector, kIndexBits);
  if (width == BW_X08) {
    ecc[0] = static_cast<uint8_t>(~SwappedLowByte(p));
    ecc[1] = static_cast<uint8_t>(~LineByte(p, 8));
    ecc[2] = static_cast<uint8_t>(~ColumnByte(p));
    return;
  }
  ecc[0] = static_cast<uint8_t>(
      ~PackBits({p.LP(9), p.LP(8), p.LP(7), p.LP(6), p.LP(5), p.LP(4), p.LP(2), p.LP(3)}));
  ecc[1] = static_cast<uint8_t>(~LineByte(p, 10));
  ecc[2] = static_cast<uint8_t>(
      ~PackBits({p.LP(0), p.LP(1), p.CP(5), p.CP(4), p.CP(3), p.CP(2), p.CP(1), p.CP(0)}));
}

uint32_t make_ecc_512byte(const uint8_t* data) {
  const LineColumnParity p = LineColumnParity::Of(data, kSector, kIndexBits);
  const uint32_t hi = PackBits({p.LP(1), p.LP(0), p.CP(5), p.CP(4), p.CP(3), p.CP(2), p.CP(1), p.CP(0)});
  const uint32_t mid = LineByte(p, 10);
  const uint32_t lo = LineByte(p, 2);
  return ~((hi << 16) | (mid << 8) | lo) & 0xFFFFFFu;
}

uint32_t NANDCalcSwEcc(const uint8_t* data, uint32_t count) {
  return SwEccBits(LineColumnParity::Of(data, count, kIndexBits));
}

void GenerateECCandCRC_512(const uint8_t* data, uint32_t* ecc, uint8_t* crc) {
  const uint32_t v = SwEccBits(LineColumnParity::Of(data, kSector, kIndexBits));
  *ecc = ((v & 0xFFF000u) << 4) | (v & 0xFFFu);
  *crc = static_cast<uint8_t>(Crc16Ccitt::Compute(0xFFFF, data, kSector));
}
