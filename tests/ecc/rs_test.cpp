// Reed-Solomon encoders and the field class: generators from their rule,
// codewords with zero syndromes for random data (decoded from the packed
// bytes, so the packing is checked too), and the worked vectors.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/BinaryGaloisField.h"
#include "ecc/RsM10Bbt.h"
#include "ecc/RsM10SysBlock.h"
#include "ecc/RsM9.h"
#include "tests/ecc/EccTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Symbols = std::vector<uint32_t>;

// The 0xAA fill marks bytes that calc_ecc does not write, which lets WorkedVectors prove that
// bytes 0-6 are left alone.
Bytes CalcEcc(const Bytes& d) {
  Bytes out(16, 0xAA);
  EXPECT_EQ(calc_ecc(d.data(), out.data()), 0);
  return out;
}

// The covered bytes as 9-bit symbols, from the bit-stream definition.
Symbols M9Symbols(const Bytes& d) {
  std::vector<uint32_t> bits;
  // Bytes are complemented before use and their bits are taken lowest first. 519 bytes give 4152
  // bits, which is 461 full symbols and 3 bits over.
  for (int i = 0; i < 519; ++i)
    for (int k = 0; k < 8; ++k) bits.push_back(((d[i] ^ 0xFF) >> k) & 1u);
  Symbols s;
  for (size_t b = 0; b < bits.size(); b += 9) {
    uint32_t v = 0;
    // The second bound ends the 462nd symbol after those 3 bits, so its upper six bits stay zero.
    for (size_t k = 0; k < 9 && b + k < bits.size(); ++k) v |= bits[b + k] << k;
    s.push_back(v);
  }
  return s;
}

// r7 .. r0 back out of the nine stored bytes.
Symbols M9Parity(const Bytes& out) {
  Symbols r;
  for (int s = 0; s < 8; ++s) {
    uint32_t v = 0;
    for (int k = 0; k < 9; ++k) {
      // Symbols run across byte borders: s = 1, k = 0 is bit 9, found in out[8] at bit 1. The
      // complement undoes the one applied on storing.
      const int bit = 9 * s + k;
      v |= (((out[7 + bit / 8] ^ 0xFF) >> (bit % 8)) & 1u) << k;
    }
    r.push_back(v);
  }
  return r;
}

TEST(RsM9, GeneratorFromItsRoots) {
  // The roots are alpha^1 to alpha^8, so the constant term is their product, alpha^(1+2+...+8) =
  // alpha^36.
  const int kExp[8] = {36, 427, 227, 130, 112, 121, 209, 400};  // x^0 .. x^7
  for (int k = 0; k < 8; ++k) EXPECT_EQ(RsM9::Generator(k), dec2gf[kExp[k]]) << "x^" << k;
  EXPECT_EQ(RsM9::Generator(8), 1);
}

TEST(RsM9, FieldTables) {
  EXPECT_EQ(dec2gf[0], 1);
  // From the field polynomial 0x211, x^9 = x^4 + 1, which is 0x11.
  EXPECT_EQ(dec2gf[9], 0x11);
  EXPECT_EQ(dec2gf[511], 1);
  // Exponents 0 and 511 both stand for the element 1, and the inverse table answers 511. The
  // answer 0 is thereby left to the element zero, which has no logarithm, and the round trip below
  // covers 1 to 510 only.
  EXPECT_EQ(gf2dec[1], 511);
  EXPECT_EQ(gf2dec[0], 0);
  for (int i = 1; i < 511; ++i) ASSERT_EQ(gf2dec[dec2gf[i]], i);
}

TEST(RsM9, ParityMakesACodeword) {
  const ecctest::Field f(9, 0x211);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const Bytes d = ecctest::RandomBytes(519, seed);
    Symbols cw = M9Symbols(d);
    ASSERT_EQ(cw.size(), 462u);
    const Symbols p = M9Parity(CalcEcc(d));
    cw.insert(cw.end(), p.begin(), p.end());
    // A codeword is a multiple of the generator, so it must vanish at each of the eight roots. The
    // parity follows the data, r7 first, to match the order Eval is given.
    for (uint32_t j = 1; j <= 8; ++j) ASSERT_EQ(f.Eval(cw, j), 0u) << "seed " << seed << " syndrome " << j;
  }
}

TEST(RsM9, WorkedVectors) {
  // Exactly 519 bytes: the sanitizer build catches a read of byte 519.
  Bytes erased = CalcEcc(Bytes(519, 0xFF));
  EXPECT_EQ(Bytes(erased.begin(), erased.begin() + 7), Bytes(7, 0xAA));  // bytes 0-6 untouched
  // Erased data complements to all-zero symbols, whose parity is zero, and storing the complement
  // gives 0xFF again. An erased sector with erased check bytes is therefore consistent.
  EXPECT_EQ(Bytes(erased.begin() + 7, erased.end()), Bytes(9, 0xFF));
  const Bytes zero = CalcEcc(Bytes(519, 0x00));
  EXPECT_EQ(Bytes(zero.begin() + 7, zero.end()),
            (Bytes{0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}));
  // A table sector: 512 bytes 0xFF, "Bbt0", 0x01, 0xFF, 0xFF.
  Bytes table(512, 0xFF);
  for (uint8_t b : {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}) table.push_back(b);
  const Bytes t = CalcEcc(table);
  EXPECT_EQ(Bytes(t.begin() + 7, t.end()), (Bytes{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
}

TEST(RsM9, SparePackingMatchesCalcEcc) {
  const Bytes d = ecctest::RandomBytes(519, 12);
  const Bytes out = CalcEcc(d);
  const Symbols r = M9Parity(out);
  int parity[8];
  for (int i = 0; i < 8; ++i) parity[i] = static_cast<int>(r[i]);
  Bytes buf(528, 0x55);
  // With true as the first argument the buffer must stay as it was; with false, only the nine
  // bytes from 519 on may change, and they must equal what calc_ecc stores from byte 7 on.
  calc_spare(true, 4, parity, buf.data());
  EXPECT_EQ(buf, Bytes(528, 0x55));
  calc_spare(false, 4, parity, buf.data());
  EXPECT_EQ(Bytes(buf.begin() + 519, buf.end()), Bytes(out.begin() + 7, out.end()));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 519), Bytes(519, 0x55));
}

Bytes SysBlock(const Bytes& d) {
  Bytes out(528, 0xAA);
  RsM10SysBlock::shm_gen_ecc520(d.data(), out.data());
  return out;
}
Bytes Tail(const Bytes& out) {
  return Bytes(out.begin() + 520, out.end());
}

TEST(RsM10SysBlock, GeneratorFromItsRoots) {
  const ecctest::Field f(10, 0x409);
  const int kExp[6] = {966, 303, 603, 308, 976, 15};  // x^5 .. x^0
  for (int k = 0; k < 6; ++k) EXPECT_EQ(RsM10SysBlock::Generator(5 - k), f.Alpha(kExp[k])) << "x^" << 5 - k;
}

TEST(RsM10SysBlock, ParityMakesACodeword) {
  const ecctest::Field f(10, 0x409);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const Bytes d = ecctest::RandomBytes(520, seed);
    const Bytes out = SysBlock(d);
    // The encoder copies the data with the bytes of each 4-byte group reversed: out[0] is d[3] and
    // out[5] is d[6].
    for (int i = 0; i < 520; ++i) ASSERT_EQ(out[i], d[(i & ~3) + 3 - (i & 3)]) << i;
    Symbols cw;
    for (int i = 0; i < 520; ++i) {
      uint32_t s = 0;
      // Each output byte becomes a 10-bit symbol with its bits mirrored into the top: bit 0 goes
      // to bit 9 and bit 7 to bit 2, so 0x01 becomes 0x200. The two low bits stay zero.
      for (int k = 0; k < 8; ++k) s |= ((out[i] >> k) & 1u) << (9 - k);
      cw.push_back(s);
    }
    uint64_t bits = 0;
    // The eight tail bytes are read as one big-endian number. Six 10-bit parity symbols fill 60
    // bits, which leaves the top four zero.
    for (int i = 520; i < 528; ++i) bits = (bits << 8) | out[i];
    ASSERT_EQ(bits >> 60, 0u);
    for (int r = 0; r < 6; ++r) {  // r0 bit 0 first, most significant first
      uint32_t v = 0;
      // For r = 0, b = 0 the shift is 59, and for r = 5, b = 9 it is 0, so the 60 bits are used
      // once each.
      for (int b = 0; b < 10; ++b) v |= ((bits >> (59 - 10 * r - b)) & 1u) << b;
      cw.push_back(v);
    }
    // The roots start at alpha^0 here, not alpha^1 as in the other two codes; the constant term
    // alpha^15 = alpha^(0+1+...+5) agrees.
    for (uint32_t j = 0; j < 6; ++j) ASSERT_EQ(f.Eval(cw, j), 0u) << "seed " << seed << " syndrome " << j;
  }
}

TEST(RsM10SysBlock, WorkedVectors) {
  // No complement is applied in this code, so zero data gives zero parity.
  EXPECT_EQ(SysBlock(Bytes(520, 0)), Bytes(528, 0));
  Bytes last(520, 0);
  last[519] = 0x01;
  Bytes out = SysBlock(last);
  EXPECT_EQ(Bytes(out.begin() + 516, out.begin() + 520), (Bytes{0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Tail(out), (Bytes{0x0F, 0x95, 0x91, 0xF0, 0xAC, 0xD0, 0xC7, 0x4B}));
  Bytes first(520, 0);
  first[0] = 0x01;
  out = SysBlock(first);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Tail(out), (Bytes{0x0A, 0xD0, 0x81, 0xD5, 0xD0, 0x98, 0x9E, 0x4D}));
  EXPECT_EQ(Tail(SysBlock(Bytes(520, 0xFF))), (Bytes{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}));
}

// The generator as the owning scheme builds it with the field class.
TEST(RsM10Bbt, GeneratorFromFieldClass) {
  const BinaryGaloisField gf(10);
  std::vector<uint32_t> g = {1};  // x^0 first
  for (int i = 1; i <= 8; ++i) {
    std::vector<uint32_t> n(g.size() + 1, 0);
    // One pass multiplies g by (x + alpha^i): the x part moves a coefficient up one place, the
    // alpha^i part stays. Starting from {1}, the first pass gives {alpha, 1}.
    for (size_t k = 0; k < g.size(); ++k) {
      n[k + 1] ^= g[k];
      n[k] ^= gf.Multiply(g[k], gf.AlphaFromIndex(i));
    }
    g = n;
  }
  EXPECT_EQ(g[0], gf.AlphaFromIndex(36));
  for (int k = 0; k <= 8; ++k) EXPECT_EQ(RsM10Bbt::Generator(k), g[k]) << "x^" << k;
}

TEST(RsM10Bbt, ParityMakesACodeword) {
  const ecctest::Field f(10, 0x409);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const Bytes d = ecctest::RandomBytes(512, seed);
    Bytes out(10);
    RsM10Bbt::Encode(d.data(), out.data());
    // A data byte is used directly as a 10-bit symbol whose top two bits are zero.
    Symbols cw(d.begin(), d.end());
    Symbols P(8, 0);
    // The 80 parity bits are packed lowest first, so P[1] starts at bit 10, which is out[1] bit 2.
    // P[7] then goes first into the codeword.
    for (int bit = 0; bit < 80; ++bit) P[bit / 10] |= ((out[bit / 8] >> (bit % 8)) & 1u) << (bit % 10);
    for (int k = 7; k >= 0; --k) cw.push_back(P[k]);
    for (uint32_t j = 1; j <= 8; ++j) ASSERT_EQ(f.Eval(cw, j), 0u) << "seed " << seed << " syndrome " << j;
  }
  // The 0xAA fill shows that Encode writes all ten bytes, even when the parity is zero.
  Bytes zero(10, 0xAA);
  RsM10Bbt::Encode(Bytes(512, 0).data(), zero.data());
  EXPECT_EQ(zero, Bytes(10, 0));
}

TEST(BinaryGaloisField, TablesAndEdgeValues) {
  const BinaryGaloisField gf(10);
  EXPECT_EQ(gf.FieldPolynomial(), 0x409);
  EXPECT_EQ(gf.PrimitiveElement(), 2);
  EXPECT_EQ(gf.Elements(), 1024);
  EXPECT_EQ(gf.Element(77), 77);
  EXPECT_EQ(gf.Power(0), 1);
  EXPECT_EQ(gf.Power(10), 0x009);
  EXPECT_EQ(gf.Power(1023), 1);
  // As in the 9-bit tables, the element 1 maps to the group order and not to 0.
  EXPECT_EQ(gf.Exponent(1), 1023);
  EXPECT_EQ(gf.Exponent(0), 1);
  EXPECT_EQ(gf.Exponent(gf.Power(500)), 500);
  EXPECT_EQ(gf.Multiply(0, 0x3FF), 0u);
  EXPECT_EQ(gf.Multiply(0x3, 0x5), 0xFu);      // below the degree: unreduced
  EXPECT_EQ(gf.Multiply(0x200, 0x2), 0x009u);  // x^10 = x^3 + 1
  EXPECT_EQ(gf.Multiply(0x10003, 0x5), 0xFu);  // only the low 16 bits of a
  // Order is the position of the highest set bit, and 0 and 1 both give 0.
  EXPECT_EQ(BinaryGaloisField::Order(0), 0u);
  EXPECT_EQ(BinaryGaloisField::Order(1), 0u);
  EXPECT_EQ(BinaryGaloisField::Order(0x409), 10u);
  EXPECT_EQ(BinaryGaloisField::Order(0x80000000u), 31u);
  // Indices wrap modulo 1023 in both directions: 1028 becomes 5 and -1 becomes 1022.
  EXPECT_EQ(gf.AlphaFromIndex(1023 + 5), gf.Power(5));
  EXPECT_EQ(gf.AlphaFromIndex(-1), gf.Power(1022));
  const BinaryGaloisField copy(gf);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(copy.Power(i), gf.Power(i));
  EXPECT_EQ(copy.Exponent(1), 1023);
  EXPECT_EQ(BinaryGaloisField::kPrimitivePolynomials[8], 285);
}

}  // namespace
