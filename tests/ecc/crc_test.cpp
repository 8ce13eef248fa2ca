// CRCs and checksums: catalogue check values, the worked vectors, and the
// table-driven engines against bit-serial references of the same parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ecc/ChecksumI4.h"
#include "ecc/Crc16Btss.h"
#include "ecc/Crc16Ccitt.h"
#include "ecc/Crc32Effs.h"
#include "ecc/Crc32Msb.h"
#include "ecc/Crc32Table.h"
#include "ecc/CrcFold.h"
#include "ecc/CrcSlicing.h"
#include "ecc/WordSum.h"
#include "tests/ecc/EccTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kCheck = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Bit-serial references, one bit per step as the catalogue defines them.
uint32_t RefReflected(uint32_t reg, uint32_t reflectedPoly, const Bytes& d) {
  for (uint8_t b : d)
    for (int k = 0; k < 8; ++k) reg = ((reg ^ (b >> k)) & 1u) ? (reg >> 1) ^ reflectedPoly : reg >> 1;
  return reg;
}
uint32_t RefMsbFirst(uint32_t reg, uint32_t poly, int width, const Bytes& d) {
  const uint32_t top = 1u << (width - 1);
  const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
  for (uint8_t b : d)
    for (int k = 7; k >= 0; --k) {
      const bool out = (reg & top) != 0;
      reg = (reg << 1) & mask;
      if (out != (((b >> k) & 1u) != 0)) reg ^= poly;
    }
  return reg;
}

TEST(CrcCheckValues, Catalogue) {
  EXPECT_EQ(Crc32Table::crc32(0xFFFFFFFFu, kCheck.data(), 9), 0x340BC6D9u);
  uint8_t out[4];
  EXPECT_EQ(Crc32Effs::CalculateECC_Page63_CRC32(out, kCheck.data(), 9), 0x04FC6C0Au);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x0A, 0x6C, 0xFC, 0x04}));
  EXPECT_EQ(Crc16Ccitt::Compute(0xFFFF, kCheck.data(), 9), 0x6F91u);
  EXPECT_EQ(Crc16Btss::CalcCRC(kCheck.data(), 9), 0x7127u);
}

// Every table engine against its bit-serial reference, over lengths that
// cover the eight-byte steps and the byte tail.
TEST(CrcEngines, MatchBitSerialReference) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    const Bytes d = ecctest::RandomBytes((seed * 29) % 300, seed);
    const uint32_t n = static_cast<uint32_t>(d.size());
    SCOPED_TRACE(testing::Message() << "seed " << seed << " length " << n);
    EXPECT_EQ(Crc32Table::crc32(0x12345678u, d.data(), n), RefReflected(0x12345678u, 0xEDB88320u, d));
    uint8_t out[4];
    EXPECT_EQ(Crc32Effs::CalculateECC_Page63_CRC32(out, d.data(), n), RefReflected(1, 0x84088000u, d));
    EXPECT_EQ(Crc16Ccitt::Compute(0xFFFF, d.data(), n), RefReflected(0xFFFF, 0x8408u, d));
    const uint32_t btss = RefMsbFirst(0x4F4E, 0x8005, 16, d);
    EXPECT_EQ(Crc16Btss::CalcCRC(d.data(), n), ((btss & 0xFF) << 8) | (btss >> 8));
    if (n >= 4) {
      // The augmented form: BZIP2 CRC of all but the last four bytes, XOR
      // those four read big-endian.
      const Bytes head(d.begin(), d.end() - 4);
      const uint32_t tail =
          (uint32_t{d[n - 4]} << 24) | (uint32_t{d[n - 3]} << 16) | (uint32_t{d[n - 2]} << 8) | d[n - 1];
      EXPECT_EQ(Crc32Msb::calc_crc(d.data(), n), ~RefMsbFirst(0xFFFFFFFFu, 0x04C11DB7u, 32, head) ^ tail);
    }
    EXPECT_EQ(Crc32Effs::CRC32Helper(0xCAFEF00Du, 0xA5), RefReflected(0xCAFEF00Du, 0x84088000u, Bytes{0xA5}));
  }
}

// The engines of the five CRCs: the carry-less multiply path against the
// tables alone, over random lengths (short ones stay with the tables),
// start registers and buffer alignments.
struct CrcEngine {
  const char* name;
  uint32_t (*by)(CrcFold::Path, uint32_t, const uint8_t*, size_t);
  uint32_t (*table)(uint32_t, const uint8_t*, size_t);
};
template <class E>
constexpr CrcEngine Engine(const char* name) {
  return {name, &E::UpdateBy, &E::UpdateTable};
}
const CrcEngine kEngines[] = {
    Engine<ReflectedCrc<0xEDB88320u, 16>>("Crc32Table"), Engine<ReflectedCrc<0x84088000u>>("Crc32Effs"),
    Engine<ReflectedCrc<0x8408u>>("Crc16Ccitt"),         Engine<MsbFirstCrc<0x80050000u>>("Crc16Btss"),
    Engine<MsbFirstCrc<0x04C11DB7u, 16>>("Crc32Msb"),
};

TEST(CrcEngines, CarrylessPathMatchesTables) {
  if (CrcFold::Best() == CrcFold::Path::kTable) GTEST_SKIP() << "no carry-less multiply on this CPU";
  std::mt19937 rng(4242);
  const Bytes buf = ecctest::RandomBytes(6000, 99);
  for (const CrcEngine& e : kEngines) {
    for (int i = 0; i < 200; ++i) {
      const size_t len = i < 8 ? CrcFold::kBlockBytes - 1 + static_cast<size_t>(i) : rng() % 5000;
      const size_t off = rng() % 16;
      const uint32_t reg = rng();
      SCOPED_TRACE(testing::Message() << e.name << " length " << len << " offset " << off);
      ASSERT_EQ(e.by(CrcFold::Path::kClmul, reg, buf.data() + off, len), e.table(reg, buf.data() + off, len));
    }
  }
}

TEST(Crc32Table, EmptyInputReturnsInitialValueAndTableIsStandard) {
  EXPECT_EQ(Crc32Table::crc32(0xFFFFFFFFu, nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32Table::crc32(0x1234u, kCheck.data(), 0), 0x1234u);
  EXPECT_EQ(Crc32Table::crc32_table[1], 0x77073096u);
  EXPECT_EQ(Crc32Table::crc32_table[255], 0x2D02EF8Du);
}

TEST(Crc32Msb, WorkedValues) {
  Crc32Msb::crc32_init();
  Bytes padded = kCheck;
  padded.insert(padded.end(), 4, 0);
  EXPECT_EQ(Crc32Msb::calc_crc(padded.data(), 13), 0xFC891918u);  // CRC-32/BZIP2 check value
  EXPECT_EQ(Crc32Msb::calc_crc(kCheck.data(), 9), 0x74527081u);
  EXPECT_EQ(Crc32Msb::crctab[1], 0x04C11DB7u);
}

// Shorter than the four bytes the register starts from: only len bytes are
// read (the sanitizer build catches a read past them).
TEST(Crc32Msb, ShortBufferReadsOnlyItsBytes) {
  const Bytes two = {0x12, 0x34};
  EXPECT_EQ(Crc32Msb::calc_crc(two.data(), 2), 0x12340000u);
  EXPECT_EQ(Crc32Msb::calc_crc(two.data(), 0), 0u);
}

TEST(Crc32Effs, NoDataStoresOne) {
  uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(Crc32Effs::CalculateECC_Page63_CRC32(out, nullptr, 100), 1u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x01, 0x00, 0x00, 0x00}));
}

TEST(Crc16Ccitt, ZeroSectorAndTable) {
  const Bytes zero(512, 0);
  EXPECT_EQ(Crc16Ccitt::Compute(0xFFFF, zero.data(), 512), 0x2C68u);
  EXPECT_EQ(Crc16Ccitt::crctbl[1], 0x1189u);
  EXPECT_EQ(Crc16Ccitt::crctbl[128], 0x8408u);
}

TEST(ChecksumI4, WorkedValues) {
  Bytes d(56);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(ChecksumI4::CalculateChecksumI4(d.data(), 0), 0xFFFFFFFFu);
  EXPECT_EQ(ChecksumI4::CalculateChecksumI4(d.data(), 56), 0xFFFF8460u);
  EXPECT_EQ(ChecksumI4::CalculateChecksumI4(d.data(), 7), ChecksumI4::CalculateChecksumI4(d.data(), 4));
  EXPECT_EQ(ChecksumI4::CalculateChecksumI4(d.data(), -8), 0xFFFFFFFFu);
}

// The fold ORs the upper half in: a carry into bit 16 must not be added back.
TEST(ChecksumI4, FoldIsAnOr) {
  const Bytes d = {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00};  // sum 0x1FFFFFE
  EXPECT_EQ(ChecksumI4::CalculateChecksumI4(d.data(), 8), ~uint32_t{0xFFFF});
  const Bytes e = {0x00, 0x01, 0x01, 0x00};  // sum 0x10001: OR gives 1, an add would give 2
  EXPECT_EQ(ChecksumI4::CalculateChecksumI4(e.data(), 4), 0xFFFFFFFEu);
}

TEST(WordSum, WholeWordsForPartialLength) {
  Bytes d(16);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(WordSum::calc_checksum(d.data(), 16), 0x24201C18u);
  EXPECT_EQ(WordSum::calc_checksum(d.data(), 14), 0x24201C18u);
  EXPECT_EQ(WordSum::calc_checksum(d.data(), 0), 0u);
}

}  // namespace
