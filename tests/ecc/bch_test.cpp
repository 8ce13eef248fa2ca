// BCH encoders: every parity makes a codeword (all 2t syndromes zero) in the
// family's own bit order, plus the worked vectors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ecc/BchM13Alt.h"
#include "ecc/BchM14.h"
#include "ecc/BchM15.h"
#include "ecc/Codecs.h"
#include "ecc/Monahans_BCH.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "tests/ecc/EccTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Bits = std::vector<uint32_t>;

void AppendMsbFirst(Bits& bits, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    for (int k = 7; k >= 0; --k) bits.push_back((p[i] >> k) & 1u);
}
void AppendLsbFirst(Bits& bits, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 8; ++k) bits.push_back((p[i] >> k) & 1u);
}

// One family: its field, t, and how a message and its parity form the
// codeword, highest power first.
struct BchCase {
  const char* name;
  int m;
  uint32_t prim;
  int t;
  size_t messageBytes;
  std::function<Bits(const Bytes&)> codeword;
  std::function<Bytes(const Bytes&)> parity;
};

Bytes ParityM13(const Bytes& d) {
  codeparams cp;
  decparams dp;
  initialize_BCH(&cp, &dp);
  Bytes p(13);
  bch_compute_checks(&cp, d.data(), p.data());
  return p;
}
Bytes Parity4bit(const Bytes& d) {
  Bytes p(8);
  BCH_4bits_m13(d.data(), p.data(), 512, 8);
  return p;
}
std::vector<uint32_t> LeWords(const Bytes& d) {
  std::vector<uint32_t> w(d.size() / 4);
  for (size_t i = 0; i < w.size(); ++i) w[i] = plat::GetLE32(d.data() + 4 * i);
  return w;
}
uint64_t ParityIcera(const Bytes& d, int32_t len) {
  const auto w = LeWords(d);
  uint32_t out[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  BchM13Alt::CalculateParity(w.data(), len, out);
  return out[0] | (uint64_t{out[1]} << 32);
}
Bytes ParityBrcm(const Bytes& d) {
  Bytes p(7);
  EXPECT_EQ(nand_calculate_ecc_BRCM_bch(d.data(), p.data(), 14, 4224, 4168, 4, 521, 7), 0);
  return p;
}
Bytes ParityBootRom(const Bytes& d) {
  Bytes p(30);
  CalBootRomEcc(d.data(), p.data());
  return p;
}

const std::vector<BchCase> kCases = {
    {"BchM13", 13, 0x201B, 8, 512,
     [](const Bytes& d) {
       Bits c;
       AppendMsbFirst(c, d.data(), d.size());
       const Bytes p = ParityM13(d);
       AppendMsbFirst(c, p.data(), 13);
       return c;
     },
     ParityM13},
    {"BchM13Alt4bits", 13, 0x2E91, 4, 512,
     [](const Bytes& d) {
       Bits c;
       AppendMsbFirst(c, d.data(), d.size());
       const Bytes p = Parity4bit(d);
       AppendMsbFirst(c, p.data(), 8);
       c.resize(c.size() - 12);  // the 12 pad bits after x^0
       return c;
     },
     Parity4bit},
    {"BchM13AltWords", 13, 0x25AF, 4, 528,
     [](const Bytes& d) {
       Bits c;
       AppendLsbFirst(c, d.data(), d.size());  // little-endian words, bit 0 up
       const uint64_t r = ParityIcera(d, 528);
       for (int j = 0; j < 52; ++j) c.push_back((r >> j) & 1u);  // bit j = x^(51-j)
       return c;
     },
     [](const Bytes& d) {
       const uint64_t r = ParityIcera(d, 528);
       Bytes p(8);
       plat::PutLE32(p.data(), static_cast<uint32_t>(r));
       plat::PutLE32(p.data() + 4, static_cast<uint32_t>(r >> 32));
       return p;
     }},
    {"BchM14", 14, 0x5803, 4, 521,
     [](const Bytes& d) {
       Bits c;
       AppendMsbFirst(c, d.data(), d.size());
       const Bytes p = ParityBrcm(d);
       AppendMsbFirst(c, p.data(), 7);
       return c;
     },
     ParityBrcm},
    {"BchM15", 15, 0x8003, 16, 2080,
     [](const Bytes& d) {
       Bits c;
       AppendLsbFirst(c, d.data(), d.size());
       const Bytes p = ParityBootRom(d);
       for (int i = 239; i >= 0; --i) c.push_back((p[i / 8] >> (7 - i % 8)) & 1u);
       return c;
     },
     ParityBootRom},
};

class BchFamilies : public testing::TestWithParam<BchCase> {};

TEST_P(BchFamilies, ParityMakesACodeword) {
  const BchCase& c = GetParam();
  const ecctest::Field f(c.m, c.prim);
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const Bits cw = c.codeword(ecctest::RandomBytes(c.messageBytes, seed));
    for (int j = 1; j <= 2 * c.t; ++j) ASSERT_EQ(f.Eval(cw, j), 0u) << "seed " << seed << " syndrome " << j;
  }
}

TEST_P(BchFamilies, ZeroMessageHasZeroParityAndErasedDoesNot) {
  const BchCase& c = GetParam();
  const Bytes zero = c.parity(Bytes(c.messageBytes, 0x00));
  EXPECT_EQ(zero, Bytes(zero.size(), 0));
  const Bytes erased = c.parity(Bytes(c.messageBytes, 0xFF));
  EXPECT_NE(erased, Bytes(erased.size(), 0));
}

INSTANTIATE_TEST_SUITE_P(Codes, BchFamilies, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BchCase>& i) { return i.param.name; });

// The encoders that take a length, over lengths that end in each part of
// their stepping (sixteen, eight and four bytes at a time, then bytes or
// bits): every parity still makes a codeword of the shortened code.
struct LengthCase {
  const char* name;
  int m;
  uint32_t prim;
  int t;
  std::vector<size_t> lengths;
  std::function<Bits(const Bytes&)> codeword;
};
const LengthCase kLengthCases[] = {
    {"BCH_4bits_m13",
     13,
     0x2E91,
     4,
     {1, 7, 8, 9, 15, 16, 17, 24, 31, 100, 513, 519},
     [](const Bytes& d) {
       Bits c;
       AppendMsbFirst(c, d.data(), d.size());
       Bytes p(8);
       BCH_4bits_m13(d.data(), p.data(), static_cast<int32_t>(d.size()), 8);
       AppendMsbFirst(c, p.data(), 8);
       c.resize(c.size() - 12);
       return c;
     }},
    {"CalculateParity",
     13,
     0x25AF,
     4,
     {4, 8, 12, 16, 20, 36, 516, 520, 524},
     [](const Bytes& d) {
       Bits c;
       AppendLsbFirst(c, d.data(), d.size());
       const uint64_t r = ParityIcera(d, static_cast<int32_t>(d.size()));
       for (int j = 0; j < 52; ++j) c.push_back((r >> j) & 1u);
       return c;
     }},
    {"nand_calculate_ecc_BRCM_bch",
     14,
     0x5803,
     4,
     {1, 8, 15, 16, 23, 24, 512, 520},
     [](const Bytes& d) {
       Bits c;
       AppendMsbFirst(c, d.data(), d.size());
       Bytes p(7);
       nand_calculate_ecc_BRCM_bch(d.data(), p.data(), 14, 4224, 4168, 4, static_cast<int>(d.size()), 7);
       AppendMsbFirst(c, p.data(), 7);
       return c;
     }},
    // A record whose data length is not the sector's takes the one-register path.
    {"bch_compute_checks",
     13,
     0x201B,
     8,
     {8, 9, 24, 100, 256, 511},
     [](const Bytes& d) {
       codeparams cp;
       decparams dp;
       initialize_BCH(&cp, &dp);
       cp.data_bits = static_cast<int32_t>(8 * d.size());
       Bits c;
       AppendMsbFirst(c, d.data(), d.size());
       Bytes p(13);
       bch_compute_checks(&cp, d.data(), p.data());
       AppendMsbFirst(c, p.data(), 13);
       return c;
     }},
};

TEST(BchLengths, ParityMakesACodewordAtEveryLength) {
  for (const LengthCase& c : kLengthCases) {
    const ecctest::Field f(c.m, c.prim);
    for (size_t len : c.lengths) {
      const Bits cw = c.codeword(ecctest::RandomBytes(len, static_cast<uint32_t>(len)));
      for (int j = 1; j <= 2 * c.t; ++j)
        ASSERT_EQ(f.Eval(cw, j), 0u) << c.name << " length " << len << " syndrome " << j;
    }
  }
}

TEST(BchM13, LastBitGivesGenerator) {
  Bytes d(512, 0);
  d[511] = 0x01;
  const Bytes g = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
  EXPECT_EQ(ParityM13(d), g);
  EXPECT_EQ(Bytes(BchM13::_bgenpoly_data, BchM13::_bgenpoly_data + 13), g);
  EXPECT_EQ(Bytes(BchM13::_encode_LUT_data[1].begin(), BchM13::_encode_LUT_data[1].end()), g);
}

TEST(BchM13, ParameterRecord) {
  codeparams cp;
  decparams dp{0x5A5A5A5A};
  EXPECT_EQ(initialize_BCH(&cp, &dp), 0);
  EXPECT_EQ(dp.unused, 0x5A5A5A5A);
  EXPECT_EQ(cp.m, 13);
  EXPECT_EQ(cp.t, 8);
  EXPECT_EQ(cp.parity_bits, 104);
  EXPECT_EQ(cp.data_bits, 4096);
  EXPECT_EQ(cp.code_bits, 4200);
  EXPECT_EQ(cp.code_bytes, 525);
  EXPECT_EQ(cp.parity_bytes, 13);
  EXPECT_EQ(cp.field_order, 8191);
  EXPECT_EQ(cp.encode_lut, &BchM13::_encode_LUT_data);
  EXPECT_EQ(Bytes(cp.genpoly + 13, cp.genpoly + 16), Bytes(3, 0));
}

TEST(BchM13Alt, WorkedVectorsAndPadding) {
  Bytes d(512, 0);
  d[511] = 0x01;
  EXPECT_EQ(Parity4bit(d), (Bytes{0x38, 0x1A, 0x10, 0xBD, 0xA2, 0xD8, 0xF0, 0x00}));
  d[511] = 0;
  d[0] = 0x01;
  EXPECT_EQ(Parity4bit(d), (Bytes{0xEA, 0xBA, 0x31, 0x43, 0x83, 0x23, 0x00, 0x00}));
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const Bytes p = Parity4bit(ecctest::RandomBytes(512, seed));
    EXPECT_EQ(p[7], 0);
    EXPECT_EQ(p[6] & 0x0F, 0);
  }
}

TEST(BchM13Alt, ShortChunkIgnoresLastTwoWords) {
  Bytes d = ecctest::RandomBytes(528, 21);
  const uint64_t r = ParityIcera(d, 520);
  for (size_t i = 520; i < 528; ++i) d[i] ^= 0xFF;
  EXPECT_EQ(ParityIcera(d, 520), r);
  EXPECT_NE(ParityIcera(d, 528), ParityIcera(ecctest::RandomBytes(528, 21), 528));
  EXPECT_EQ(r >> 52, 0u);
}

// Past 8139 message bits (a full-length code of 8191 bits) the rest is cut.
TEST(BchM13Alt, LongMessageIsCutToFullCodeLength) {
  Bytes d = ecctest::RandomBytes(1100, 22);
  const uint64_t r = ParityIcera(d, 1100);
  Bytes cut = d;
  cut[1017] ^= 0xF8;  // bits 3-7 of byte 1017 and everything after lie past the cut
  for (size_t i = 1018; i < cut.size(); ++i) cut[i] = 0;
  EXPECT_EQ(ParityIcera(cut, 1100), r);
  Bits c;
  AppendLsbFirst(c, d.data(), d.size());
  c.resize(8139);
  for (int j = 0; j < 52; ++j) c.push_back((r >> j) & 1u);
  const ecctest::Field f(13, 0x25AF);
  for (int j = 1; j <= 8; ++j) EXPECT_EQ(f.Eval(c, j), 0u) << "syndrome " << j;
}

// The page routine: parity of each chunk, in device byte order, into its
// spare field, with the page otherwise unchanged; later chunks cover the
// earlier fields.
TEST(BchM13Alt, PageParityFieldsInDeviceOrder) {
  const uint32_t kPage = 2112, kMain = 2048;
  for (bool swap16 : {false, true}) {
    SCOPED_TRACE(swap16 ? "16-bit" : "8-bit");
    const Bytes orig = ecctest::RandomBytes(kPage, 23);
    Bytes page = orig;
    BchM13Alt::Calculate4bitECC(page.data(), kPage, kMain, swap16);

    Bytes dev = orig;  // the expected result, built in device order
    if (swap16)
      for (size_t i = 0; i < dev.size(); i += 2) std::swap(dev[i], dev[i + 1]);
    for (uint32_t c = 0; c < 4; ++c) {
      const Bytes chunk(dev.begin() + 528 * c, dev.begin() + 528 * (c + 1));
      const uint64_t r = ParityIcera(chunk, c == 3 ? 520 : 528);
      plat::PutLE32(dev.data() + kMain + 16 * c + 8, static_cast<uint32_t>(r));
      plat::PutLE32(dev.data() + kMain + 16 * c + 12, static_cast<uint32_t>(r >> 32));
    }
    if (swap16)
      for (size_t i = 0; i < dev.size(); i += 2) std::swap(dev[i], dev[i + 1]);
    EXPECT_EQ(page, dev);
  }
}

TEST(BchM14, WorkedVectorAndExactRead) {
  Bytes d(521, 0);
  for (size_t i = 512; i < 521; ++i) d[i] = 0xFF;
  // Exactly 521 bytes in the vector: the sanitizer build catches a read past.
  EXPECT_EQ(ParityBrcm(d), (Bytes{0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}));
  Bytes p(7, 0xAA);
  EXPECT_EQ(nand_calculate_ecc_BRCM_bch(d.data(), p.data(), 13, 4224, 4168, 4, 521, 7), -1);
  EXPECT_EQ(p, Bytes(7, 0xAA));
}

TEST(BchM15, TablesAndGenerator) {
  plat::DebugPortClear();
  const BCH bch;
  EXPECT_EQ(plat::DebugPortText().find("BCH constructor error!"), std::string::npos);
  EXPECT_EQ(BCH::exp2IntConversionTable[0], 1);
  EXPECT_EQ(BCH::exp2IntConversionTable[15], 3);
  EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(BCH::root[i], i + 1);
  EXPECT_EQ(BCH::root[32], 34);
  EXPECT_EQ(BCH::root[33], 36);
  const int* g = bch.generator();
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[240], 1);
  EXPECT_EQ(BCH::multiply(5, BCH::kZero), BCH::kZero);
  EXPECT_EQ(BCH::multiply(32766, 2), 1);
  EXPECT_EQ(bch.add(7, 7), BCH::kZero);
}

// The fast table path against the code object's own division, and a second
// call against the first.
TEST(BchM15, MatchesCodeObjectDivisionAndRepeats) {
  const BCH bch;
  const Bytes d = ecctest::RandomBytes(2080, 31);
  std::vector<int> cw(BCH::kCodeDegree + 1, 0);
  for (int byte = 0; byte < 2080; ++byte)
    for (int bit = 0; bit < 8; ++bit) cw[BCH::kCodeDegree - (8 * byte + bit)] = (d[byte] >> bit) & 1;
  std::vector<int> rem(BCH::kParityBits);
  bch.encode(cw.data(), rem.data());
  Bytes expect(30, 0);
  for (int i = 0; i < 240; ++i)
    if (rem[i]) expect[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
  EXPECT_EQ(ParityBootRom(d), expect);
  EXPECT_EQ(ParityBootRom(d), expect);
}

// The vector paths against the tables alone.
TEST(BchM13, VectorPathMatchesTables) {
  if (!bch_compute_checks_vector()) GTEST_SKIP() << "no SSE2 on this CPU";
  codeparams cp;
  decparams dp;
  initialize_BCH(&cp, &dp);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Bytes d = ecctest::RandomBytes(512, seed + 200);
    if (seed == 1) d.assign(512, 0xFF);
    if (seed == 2) {
      d.assign(512, 0);
      d[256] = 0x80;  // the second half's first bit
    }
    Bytes fast(13), tables(13);
    bch_compute_checks(&cp, d.data(), fast.data());
    bch_compute_checks_tables(&cp, d.data(), tables.data());
    EXPECT_EQ(fast, tables) << "seed " << seed;
  }
}

TEST(BchM15, VectorPathMatchesTables) {
  if (!CalBootRomEccVector()) GTEST_SKIP() << "no AVX2 on this CPU";
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Bytes d = ecctest::RandomBytes(2080, seed + 100);
    if (seed == 1) d.assign(2080, 0xFF);
    if (seed == 2) d[2079] = 1;  // one bit in the last stream
    Bytes fast(30), tables(30);
    CalBootRomEcc(d.data(), fast.data());
    CalBootRomEccTables(d.data(), tables.data());
    EXPECT_EQ(fast, tables) << "seed " << seed;
  }
}

}  // namespace
