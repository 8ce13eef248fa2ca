// The standard bus path against four simulated devices: command, address and
// data cycles, per-DUT address cycles, the plain and the counting compares
// with their bit budgets, aligned and unaligned buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ByteOrder.h"
#include "tests/nandhw/NandHwRig.h"

namespace nandhw_test {
namespace {

constexpr uint32_t kBlock = 3;
constexpr uint32_t kPage = 5;

uint16_t Base(uint32_t i) {
  return static_cast<uint16_t>(0x1234 + i * 0x0101);
}

// DUT d's page: the base pattern with these word differences (word, xor).
struct Diff {
  int dut;
  uint32_t word;
  uint16_t bits;
};
// DUT 1: 3 bits in word 5. DUT 2: one high-byte bit in word 2, one low bit in
// word 7. DUT 3: one bit in each of words 1, 2, 3. DUT 0 matches.
const Diff kDiffs[] = {{1, 5, 0x0007}, {2, 2, 0x0100}, {2, 7, 0x0001},
                       {3, 1, 0x0001}, {3, 2, 0x0001}, {3, 3, 0x0001}};

class BusPath : public ::testing::Test {
 protected:
  BusPath() : rig(BoardWith(sim::FpgaAccelerated(6))) {
    rig.Start();
    rig.Pins();
    rig.PowerUp();
    for (int d = 0; d < 4; ++d) {
      std::vector<uint16_t> w(kPageWords);
      for (uint32_t i = 0; i < kPageWords; ++i) w[i] = Base(i);
      for (const Diff& x : kDiffs) {
        if (x.dut == d) w[x.word] ^= x.bits;
      }
      rig.board.Device(d).WritePageRaw(kBlock, kPage, w.data());
    }
    rig.CompareMask(0);
  }
  // Buffer of the base pattern, n elements, starting `skew` bytes past a
  // 4-byte boundary: bus words for the word form, low bytes for the byte form.
  uint8_t* Buffer(bool wide, uint32_t n, uint32_t skew) {
    storage.assign(2 * kPageWords + 8, 0);
    uint8_t* b = storage.data() + skew;
    while ((reinterpret_cast<uintptr_t>(b) & 3) != skew) ++b;
    for (uint32_t i = 0; i < n; ++i) {
      if (wide) {
        plat::BusWordPut(b, i, Base(i));
      } else {
        b[i] = static_cast<uint8_t>(Base(i));
      }
    }
    return b;
  }
  uint64_t GangReads() const { return rig.board.Stats().gangReads; }

  Rig rig;
  std::vector<uint8_t> storage;
};

// ---------------------------------------------------------------------------
// Counting compare

struct CountCase {
  const char* name;
  bool wide;
  uint32_t n;
  int allowed;
  uint16_t mask;
  uint32_t out[4];  // kUntouched where not written
};

constexpr uint32_t kUntouched = 0xA5A5A5A5u;
constexpr uint32_t Hit(uint32_t index, uint32_t count) {
  return index | count << 24;
}

const CountCase kCounts[] = {
    {"WordAllowed0", true, kPageWords, 0, 0xE, {kUntouched, Hit(5, 3), Hit(2, 1), Hit(1, 1)}},
    {"WordAllowed2", true, kPageWords, 2, 0xA, {kUntouched, Hit(5, 3), kUntouched, Hit(3, 3)}},
    {"WordAllowed3", true, kPageWords, 3, 0x0, {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"WordNegative", true, kPageWords, -1, 0xF, {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"WordNone", true, 0, 0, 0x0, {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"WordNoneNegative", true, 0, -5, 0xF, {kUntouched, kUntouched, kUntouched, kUntouched}},
    {"WordThree", true, 3, 0, 0xC, {kUntouched, kUntouched, Hit(2, 1), Hit(1, 1)}},
    // The byte form counts the low byte only: DUT 2's high-byte bit is not
    // counted, although every element mismatches in its high byte.
    {"ByteAllowed0", false, 1024, 0, 0xE, {kUntouched, Hit(5, 3), Hit(7, 1), Hit(1, 1)}},
    {"ByteAllowed1", false, 1024, 1, 0xA, {kUntouched, Hit(5, 3), kUntouched, Hit(2, 2)}},
    {"ByteThree", false, 3, 0, 0x8, {kUntouched, kUntouched, kUntouched, Hit(1, 1)}},
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.name;
}

class CountingCompare : public BusPath, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountingCompare, AlignedAndUnalignedGiveSameCyclesAndResults) {
  const CountCase& c = GetParam();
  std::vector<uint16_t> seen[2];
  for (uint32_t skew : {0u, 2u}) {
    uint8_t* buf = Buffer(c.wide, c.n, skew);
    uint32_t out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    rig.ReadSetup(kBlock, kPage);
    WriteRecorder rec(&rig.board, rig.host.CompareDataAddrGet());
    plat::RegBusInstall(&rec);
    const uint64_t reads = GangReads();
    const uint16_t mask =
        c.wide ? rig.api->DataCompareBuff16(reinterpret_cast<uint16_t*>(buf), c.n, c.allowed, out)
               : rig.api->DataCompareBuff8(buf, c.n, c.allowed, out);
    plat::RegBusInstall(&rig.board);
    EXPECT_EQ(c.mask, mask) << "skew " << skew;
    EXPECT_EQ(c.n, GangReads() - reads) << "skew " << skew;
    for (int d = 0; d < 4; ++d) EXPECT_EQ(c.out[d], out[d]) << "DUT " << d << " skew " << skew;
    seen[skew / 2] = rec.writes;
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(c.n, seen[0].size());
}

INSTANTIATE_TEST_SUITE_P(Budgets, CountingCompare, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<CountCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(BusPath, CountingCompareWithoutOutArray) {
  uint8_t* buf = Buffer(true, kPageWords, 0);
  rig.ReadSetup(kBlock, kPage);
  EXPECT_EQ(0xE, rig.api->DataCompareBuff16(reinterpret_cast<uint16_t*>(buf), kPageWords, 0, nullptr));
}

// ---------------------------------------------------------------------------
// Plain compare

TEST_F(BusPath, PlainCompareOrsMismatchWordsOfEveryElement) {
  struct {
    bool wide;
    uint32_t n;
    uint16_t maskReg;
    uint16_t want;
  } cases[] = {
      {true, kPageWords, 0x0000, 0xE},
      {true, 1, 0x0000, 0x0},
      {true, 3, 0x0000, 0xC},
      {true, kPageWords, 0xFFFF, 0x0},  // nothing compared
      {true, 0, 0x0000, 0x0},
      // Bytes against 16-bit data: compare the low byte only.
      {false, 1024, 0xFF00, 0xE},
      {false, 1024, 0x0000, 0xF},
  };
  for (const auto& c : cases) {
    for (uint32_t skew : {0u, 1u, 2u}) {
      uint8_t* buf = Buffer(c.wide, c.n, c.wide ? (skew & 2) : skew);
      rig.CompareMask(c.maskReg);
      rig.ReadSetup(kBlock, kPage);
      const uint64_t reads = GangReads();
      const uint16_t got = c.wide ? rig.api->DataCompareBuff16(reinterpret_cast<uint16_t*>(buf), c.n)
                                  : rig.api->DataCompareBuff8(buf, c.n);
      EXPECT_EQ(c.want, got) << "n " << c.n << " wide " << c.wide << " skew " << skew;
      EXPECT_EQ(c.n, GangReads() - reads);
    }
  }
}

// ---------------------------------------------------------------------------
// Writes

TEST_F(BusPath, DataWritesProgramEveryDutInBufferOrder) {
  struct {
    bool wide;
    uint32_t n;
    uint32_t skew;
  } cases[] = {{true, kPageWords, 0}, {true, kPageWords, 2}, {true, 7, 0},
               {false, 1024, 0},      {false, 1024, 1},      {false, 3, 0}};
  uint32_t page = 10;
  for (const auto& c : cases) {
    uint8_t* buf = Buffer(c.wide, c.n, c.skew);
    const uint32_t row = kBlock * sim::NandDevice::kPagesPerBlock + page;
    rig.Cmd(0x80);
    for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16)})
      rig.Addr(a);
    const uint64_t writes = rig.board.Stats().gangWrites;
    if (c.wide) {
      rig.api->DataWriteBuff16(reinterpret_cast<uint16_t*>(buf), c.n);
    } else {
      rig.api->DataWriteBuff8(buf, c.n);
    }
    EXPECT_EQ(c.n, rig.board.Stats().gangWrites - writes);
    rig.Cmd(0x10);
    rig.WaitReady();
    for (int d = 0; d < 4; ++d) {
      std::vector<uint16_t> got(kPageWords);
      rig.board.Device(d).ReadPageRaw(kBlock, page, got.data());
      for (uint32_t i = 0; i < kPageWords; ++i) {
        const uint16_t want = i >= c.n ? 0xFFFF : c.wide ? Base(i) : (Base(i) & 0xFF);
        ASSERT_EQ(want, got[i]) << "word " << i << " DUT " << d << " n " << c.n << " skew " << c.skew;
      }
    }
    ++page;
  }
  // Nothing to write: no cycle.
  const uint64_t writes = rig.board.Stats().gangWrites;
  rig.api->DataWriteBuff8(Buffer(false, 0, 0), 0);
  rig.api->DataWriteBuff16(reinterpret_cast<uint16_t*>(Buffer(true, 0, 0)), 0);
  EXPECT_EQ(writes, rig.board.Stats().gangWrites);
}

TEST_F(BusPath, AddrWriteSetAddressesEachDutOnItsOwn) {
  // Page kPage + 1 differs from kPage everywhere on every DUT.
  std::vector<uint16_t> other(kPageWords);
  for (uint32_t i = 0; i < kPageWords; ++i) other[i] = static_cast<uint16_t>(~Base(i));
  for (int d = 0; d < 4; ++d) rig.board.Device(d).WritePageRaw(kBlock, kPage + 1, other.data());
  // DUTs 0 and 2 read kPage, DUTs 1 and 3 read kPage + 1.
  const uint32_t rowA = kBlock * sim::NandDevice::kPagesPerBlock + kPage;
  const uint32_t rowB = rowA + 1;
  rig.Cmd(0x00);
  rig.Addr(0);
  rig.Addr(0);
  plat::RegWrite16(rig.host.HWRegAddrGet(7), 0x1234);
  for (int shift : {0, 8, 16}) {
    const uint16_t a = static_cast<uint16_t>((rowA >> shift) & 0xFF);
    const uint16_t b = static_cast<uint16_t>((rowB >> shift) & 0xFF);
    const uint16_t addr[4] = {a, b, a, b};
    rig.api->AddrWriteSet(addr);
  }
  // Select register restored, per-DUT registers cleared.
  EXPECT_EQ(0x1234, plat::RegRead16(rig.host.HWRegAddrGet(7)));
  for (int d = 0; d < 4; ++d) EXPECT_EQ(0, plat::RegRead16(rig.host.HWRegAddrGet(d))) << d;
  plat::RegWrite16(rig.host.HWRegAddrGet(7), 0);
  rig.Cmd(0x30);
  rig.WaitReady();
  // Word 8 onwards matches the base pattern on DUT 0 and 2 (DUT 2's
  // differences are in words 2 and 7).
  uint8_t* buf = Buffer(true, 16, 0);
  EXPECT_EQ(0xE, rig.api->DataCompareBuff16(reinterpret_cast<uint16_t*>(buf), 8));
  EXPECT_EQ(0xA, rig.api->DataCompareBuff16(reinterpret_cast<uint16_t*>(buf + 16), 8));
  EXPECT_EQ(0u, rig.board.FaultCount());
}

TEST_F(BusPath, SingleSocketWindowReadsOneDut) {
  rig.ReadSetup(kBlock, kPage);
  const uint64_t reads = rig.board.Stats().singleReads;
  EXPECT_EQ(Base(0), rig.api->SingleSktDataRead());
  EXPECT_EQ(reads + 1, rig.board.Stats().singleReads);
}

}  // namespace
}  // namespace nandhw_test
