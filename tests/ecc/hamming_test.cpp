// Line and column parity codes: the core against the definition, the
// single-bit rule, and the worked vectors of every member.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ecc/Hamming256.h"
#include "ecc/Hamming512.h"
#include "ecc/HammingOddHalf.h"
#include "ecc/HammingShort.h"
#include "ecc/LineColumnParity.h"
#include "ecc/ParityTables.h"
#include "ecc/PxaParity6.h"
#include "tests/ecc/EccTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// LP(n) and CP(n) straight from the definition, bit by bit.
uint32_t RefLP(const Bytes& d, int n) {
  const int a = n >> 1;
  uint32_t p = 0;
  for (size_t i = 0; i < d.size(); ++i)
    if ((((i >> a) & 1u) != 0) == ((n & 1) != 0))
      for (int k = 0; k < 8; ++k) p ^= (d[i] >> k) & 1u;
  return p;
}
uint32_t RefCP(const Bytes& d, int n) {
  const int b = n >> 1;
  uint32_t p = 0;
  for (uint8_t byte : d)
    for (int k = 0; k < 8; ++k)
      if ((((k >> b) & 1) != 0) == ((n & 1) != 0)) p ^= (byte >> k) & 1u;
  return p;
}

Bytes Filled(size_t n, uint8_t v) {
  return Bytes(n, v);
}
Bytes Counting512() {
  Bytes d(512);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i);
  return d;
}
Bytes OneByte(size_t n, size_t at, uint8_t v) {
  Bytes d(n, 0);
  d[at] = v;
  return d;
}
Bytes Be(uint32_t v, int bytes) {
  Bytes b;
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

Bytes RunEccGen3(const Bytes& d, bool inv) {
  EccGen3(d.data(), inv);
  return Bytes(ecc_gen, ecc_gen + 3);
}
Bytes RunMakeEcc512(const Bytes& d) {
  make_ecc_512(d.data());
  return Bytes(ecc_gen, ecc_gen + 3);
}
Bytes RunGenM(const Bytes& d, uint8_t width) {
  Bytes e(3);
  ECC_GenM(e.data(), d.data(), width);
  return e;
}
Bytes RunCompute256(const Bytes& d) {
  Bytes e(3);
  Compute256(d.data(), e.data());
  return e;
}
Bytes RunSmartMedia(const Bytes& d) {
  Bytes e(3);
  SmartMediaEcc21(d.data(), &e[0], &e[1], &e[2]);
  return e;
}
Bytes RunMonahans2x3(const Bytes& d) {
  Bytes e(6);
  ECC_Monahans_2_3BByte(d.data(), e.data());
  return e;
}
Bytes RunMonahans6(const Bytes& d, uint8_t type) {
  Bytes e(6);
  ECC_Monahans_6BYTE(d.data(), e.data(), type);
  return e;
}
Bytes RunGenerateWord(const Bytes& d) {
  uint32_t w = 0xDEADBEEF;
  uint8_t crc = 0;
  GenerateECCandCRC_512(d.data(), &w, &crc);
  Bytes r = Be(w, 4);
  r.push_back(crc);
  return r;
}

struct VectorCase {
  const char* name;
  std::function<Bytes()> run;
  Bytes expected;
};

const Bytes kSingle512 = OneByte(512, 0x155, 0x20);

const std::vector<VectorCase> kVectors = {
    // Erased and all-zero sectors: every line parity and the column byte are 0.
    {"EccGen3Erased", [] { return RunEccGen3(Filled(512, 0xFF), false); }, {0x00, 0x00, 0x00}},
    {"EccGen3ErasedInverted", [] { return RunEccGen3(Filled(512, 0xFF), true); }, {0xFF, 0xFF, 0xFF}},
    {"EccGen3Zero", [] { return RunEccGen3(Filled(512, 0x00), false); }, {0x00, 0x00, 0x00}},
    {"Compute256Erased", [] { return RunCompute256(Filled(256, 0xFF)); }, {0xFF, 0xFF, 0xFF}},
    {"Compute256Zero", [] { return RunCompute256(Filled(256, 0x00)); }, {0xFF, 0xFF, 0xFF}},
    {"Ecc3ByteErased", [] { return Be(make_ecc_3byte(Filled(3, 0xFF).data()), 2); }, {0x03, 0xFF}},
    {"Ecc3ByteZero", [] { return Be(make_ecc_3byte(Filled(3, 0x00).data()), 2); }, {0x03, 0xFF}},
    {"MakeEcc512Zero", [] { return RunMakeEcc512(Filled(512, 0x00)); }, {0x00, 0x00, 0x00}},
    {"MakeEcc512Erased", [] { return RunMakeEcc512(Filled(512, 0xFF)); }, {0x00, 0x00, 0x00}},
    {"GenM16Zero", [] { return RunGenM(Filled(512, 0x00), 0); }, {0xFF, 0xFF, 0xFF}},
    {"GenM16Erased", [] { return RunGenM(Filled(512, 0xFF), 0); }, {0xFF, 0xFF, 0xFF}},
    // A buffer counting 0..255 twice has every parity 0.
    {"EccGen3Counting", [] { return RunEccGen3(Counting512(), false); }, {0x00, 0x00, 0x00}},
    {"MakeEcc512ByteCounting",
     [] { return Be(make_ecc_512byte(Counting512().data()), 3); },
     {0xFF, 0xFF, 0xFF}},
    {"GenM8Counting", [] { return RunGenM(Counting512(), BW_X08); }, {0xFF, 0xFF, 0xFF}},
    {"GenM16Counting", [] { return RunGenM(Counting512(), 0); }, {0xFF, 0xFF, 0xFF}},
    {"Monahans6Type1Counting", [] { return RunMonahans6(Counting512(), 1); }, Bytes(6, 0)},
    {"Monahans6Type2Counting", [] { return RunMonahans6(Counting512(), 2); }, Bytes(6, 0)},
    // A single set bit, byte 0x155 = 0x20.
    {"EccGen3Single", [] { return RunEccGen3(kSingle512, false); }, {0x66, 0x66, 0x9A}},
    {"EccGen3SingleInverted", [] { return RunEccGen3(kSingle512, true); }, {0x99, 0x99, 0x65}},
    {"MakeEcc512Single", [] { return RunMakeEcc512(kSingle512); }, {0x69, 0x66, 0x9A}},
    {"MakeEcc512Byte0Bit0", [] { return RunMakeEcc512(OneByte(512, 0, 0x01)); }, {0x5A, 0x55, 0x55}},
    {"GenM8Single", [] { return RunGenM(kSingle512, BW_X08); }, {0x96, 0x99, 0x65}},
    {"GenM16Single", [] { return RunGenM(kSingle512, 0); }, {0x65, 0x66, 0x99}},
    {"MakeEcc512ByteSingle", [] { return Be(make_ecc_512byte(kSingle512.data()), 3); }, {0x59, 0x66, 0x66}},
    {"NANDCalcSwEccSingle", [] { return Be(NANDCalcSwEcc(kSingle512.data(), 512), 3); }, {0x55, 0x2A, 0xAD}},
    {"GenerateECCandCRCSingle",
     [] {
       Bytes r = RunGenerateWord(kSingle512);
       r.resize(4);
       return r;
     },
     {0x05, 0x52, 0x0A, 0xAD}},
    {"GenerateECCandCRCZero", [] { return RunGenerateWord(Filled(512, 0)); }, {0x00, 0x00, 0x00, 0x00, 0x68}},
    {"Monahans2x3Single", [] { return RunMonahans2x3(kSingle512); }, {0xFF, 0xFF, 0xFF, 0x99, 0x9A, 0x67}},
    {"Monahans6Type2Single",
     [] { return RunMonahans6(kSingle512, 2); },
     {0xA2, 0x88, 0x08, 0x82, 0x88, 0x08}},
    {"Monahans6Type1Single",
     [] { return RunMonahans6(kSingle512, 1); },
     {0x82, 0x88, 0x08, 0x8A, 0x88, 0x08}},
    {"Compute256Single", [] { return RunCompute256(OneByte(256, 0x55, 0x20)); }, {0x99, 0x99, 0x67}},
    {"SmartMediaSingle", [] { return RunSmartMedia(OneByte(256, 0x55, 0x20)); }, {0x99, 0x99, 0x67}},
    {"Ecc3ByteLast",
     [] {
       return Be(make_ecc_3byte(Bytes{0x00, 0x00, 0x20}.data()), 2);
     },
     {0x02, 0x65}},
    {"Ecc3ByteMiddle",
     [] {
       return Be(make_ecc_3byte(Bytes{0x00, 0x20, 0x00}.data()), 2);
     },
     {0x01, 0x66}},
    {"OddHalfSingle",
     [] { return Be(HammingOddHalf::mphalnand_ECCCalculate(OneByte(528, 0x155, 0x20).data(), 528), 2); },
     {0x15, 0x59}},
    {"OddHalfFirstBit",
     [] { return Be(HammingOddHalf::mphalnand_ECCCalculate(OneByte(528, 0, 0x01).data(), 528), 2); },
     {0x00, 0x0D}},
    {"CpTableStart",
     [] { return Bytes(ECC_CP_TABLE.begin(), ECC_CP_TABLE.begin() + 16); },
     {0x00, 0x55, 0x56, 0x03, 0x59, 0x0C, 0x0F, 0x5A, 0x5A, 0x0F, 0x0C, 0x59, 0x03, 0x56, 0x55, 0x00}},
};

class ParityVectors : public testing::TestWithParam<VectorCase> {};

TEST_P(ParityVectors, GivesTheWorkedResult) {
  EXPECT_EQ(GetParam().run(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Members, ParityVectors, testing::ValuesIn(kVectors),
                         [](const testing::TestParamInfo<VectorCase>& i) { return i.param.name; });

// The word-wise core against the bit-by-bit definition, over lengths that
// exercise the 16- and 8-byte paths and the byte tail.
TEST(LineColumnParityCore, MatchesDefinition) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const size_t n = (seed * 37) % 600;
    const Bytes d = ecctest::RandomBytes(n, seed);
    const LineColumnParity p = LineColumnParity::Of(d.data(), d.size(), 10);
    for (int k = 0; k < 20; ++k) ASSERT_EQ(p.LP(k), RefLP(d, k)) << "seed " << seed << " LP" << k;
    for (int k = 0; k < 6; ++k) ASSERT_EQ(p.CP(k), RefCP(d, k)) << "seed " << seed << " CP" << k;
  }
}

// A flipped bit at byte i, bit k flips, in each pair LP(2a)/LP(2a+1), the
// one selected by bit a of i, and in each pair CP(2b)/CP(2b+1) the one
// selected by bit b of k: the rule the reading side locates errors by.
TEST(Hamming512, SingleBitFlipsOneOfEachPair) {
  const Bytes base = ecctest::RandomBytes(512, 7);
  EccGen3(base.data(), false);
  const Bytes ref(ecc_gen, ecc_gen + 3);
  for (size_t i = 0; i < 512; i += 13) {
    for (int k = 0; k < 8; ++k) {
      Bytes d = base;
      d[i] ^= static_cast<uint8_t>(1u << k);
      EccGen3(d.data(), false);
      // Packing: LP7..LP0 / LP15..LP8 / CP5..CP0 LP17 LP16.
      const uint32_t diff = (uint32_t{static_cast<uint8_t>(ecc_gen[0] ^ ref[0])}) |
                            (uint32_t{static_cast<uint8_t>(ecc_gen[1] ^ ref[1])} << 8) |
                            (uint32_t{static_cast<uint8_t>(ecc_gen[2] ^ ref[2])} << 16);
      uint32_t expect = 0;
      for (int a = 0; a < 9; ++a) {
        const int lp = 2 * a + static_cast<int>((i >> a) & 1u);
        expect |= 1u << lp;
      }
      for (int b = 0; b < 3; ++b) expect |= 1u << (18 + 2 * b + ((k >> b) & 1));
      ASSERT_EQ(diff, expect) << "byte " << i << " bit " << k;
    }
  }
}

// A flipped bit of word i touches only its own lane's code, and there
// exactly one of each of its eight LP pairs and three CP pairs.
TEST(PxaParity6, SingleBitFlipsOnlyItsLane) {
  const Bytes base = ecctest::RandomBytes(512, 11);
  for (uint8_t type : {uint8_t{1}, uint8_t{2}}) {
    const Bytes ref = RunMonahans6(base, type);
    for (int word = 0; word < 256; word += 17) {
      for (int bit = 0; bit < 16; ++bit) {
        Bytes d = base;
        const bool highByte = bit >= 8;
        const size_t at = 2 * word + ((type == 1) == highByte ? 1 : 0);
        d[at] ^= static_cast<uint8_t>(1u << (bit & 7));
        const Bytes got = RunMonahans6(d, type);
        int oddLane = 0, evenLane = 0;
        for (int b = 0; b < 6; ++b) {
          const uint8_t x = got[b] ^ ref[b];
          oddLane += __builtin_popcount(x & 0xAA);
          evenLane += __builtin_popcount(x & 0x55);
        }
        ASSERT_EQ(bit & 1 ? oddLane : evenLane, 11)
            << "type " << int{type} << " word " << word << " bit " << bit;
        ASSERT_EQ(bit & 1 ? evenLane : oddLane, 0)
            << "type " << int{type} << " word " << word << " bit " << bit;
      }
    }
  }
}

// Over 256 bytes the ninth index bit is always clear: LP16 is P and LP17 0.
TEST(Hamming512, SwEccOfHalfSectorHasParityInLp16) {
  const Bytes d = ecctest::RandomBytes(256, 3);
  const uint32_t v = NANDCalcSwEcc(d.data(), 256);
  uint32_t p = 0;
  for (uint8_t b : d) p ^= XORTable[b];
  EXPECT_EQ((v >> 23) & 1u, p);
  EXPECT_EQ((v >> 11) & 1u, 0u);
}

TEST(Hamming256, PairSwappedHalvesMatchCompute256OfSwappedCopy) {
  const Bytes d = ecctest::RandomBytes(512, 5);
  Bytes swapped = d;
  for (size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  Bytes expect(6);
  Compute256(swapped.data(), expect.data());
  Compute256(swapped.data() + 256, expect.data() + 3);
  EXPECT_EQ(RunMonahans2x3(d), expect);
}

TEST(HammingOddHalf, IgnoresTrailingBytesOfPartialWord) {
  Bytes d = ecctest::RandomBytes(531, 9);
  const uint32_t v = HammingOddHalf::mphalnand_ECCCalculate(d.data(), 528);
  d[528] ^= 0x5A;
  d[530] ^= 0x01;
  EXPECT_EQ(HammingOddHalf::mphalnand_ECCCalculate(d.data(), 531), v);
  EXPECT_EQ(HammingOddHalf::mphalnand_ECCCalculate(d.data(), -4), 0u);
}

}  // namespace
