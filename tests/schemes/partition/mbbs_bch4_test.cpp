// Scheme 249: boot-loader groups, skipped partitions and the two-copy
// bad-block table with its BCH-4 code, read back at power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "ecc/BchM13Alt.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Pattern;
using harness::SchemeHarness;

// What BlockNumTranslate gives for a logical block that has no physical block on a DUT.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kBch4 = 249;

// The third number is the size of the whole partition with its reserve, not an end block: {3, 20,
// 30} has its image in blocks 3 to 22 and its reserve in 23 to 32.
struct Part {
  uint32_t start, len, size;
};

// Partitions are numbered from 0 in the order of the list. Call it before Build; a later setting
// of the same name replaces the value, which the error cases use.
void SetParts(sim::SimHost& host, const std::vector<Part>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string n = "ALG_MBBS: Partition " + std::to_string(i);
    host.SettingSet(n + " Start", parts[i].start);
    host.SettingSet(n + " Length", parts[i].len);
    host.SettingSet(n + " Size", parts[i].size);
  }
}

// The first argument is the state and the second the socket, counted from 1. Socket s is DUT index
// 4 - s, so socket 1 is DUT 3.
void AllSocketsOn(sim::SimHost& host) {
  for (int s = 1; s <= 4; ++s) host.SocketStateSet(1, s);
}

uint32_t Phys(BadBlockMgr* s, uint32_t logical, int dut) {
  uint32_t p[4] = {0, 0, 0, 0};
  s->BlockNumTranslate(logical, p);
  return p[dut];
}

// ---- Layout over every bad-block pattern ----------------------------------------

const std::vector<Part> kLayout = {{0, 6, 6}, {6, 1000, 1100}, {1106, 2900, 2980}};

// The expected physical block for every logical block of one DUT, and whether that DUT has to
// fail.
struct ModelOut {
  std::vector<uint32_t> map;
  bool fails = false;
};
// Works out one DUT's layout from kLayout without the scheme's code. It takes the steps in order:
// boot-loader groups, skipped partitions, then the table blocks at the device end. Blocks that no
// step reaches stay kNone.
ModelOut Model(const std::vector<uint32_t>& bad, uint32_t dev) {
  ModelOut o;
  o.map.assign(dev, kNone);
  const std::set<uint32_t> b(bad.begin(), bad.end());
  for (uint32_t g = 0; g < 6; g += 3) {
    bool any = false;
    for (uint32_t x = g; x < g + 3; ++x) {
      // A boot-loader block is never moved: a good one maps to itself and a bad one stays
      // unmapped. One good block in a group of three is enough.
      if (!b.count(x)) o.map[x] = x, any = true;
    }
    o.fails |= !any;
    // A group without a good block fails the DUT, and the groups behind it are not mapped.
    if (!any) break;
  }
  for (size_t i = 1; i < kLayout.size(); ++i) {
    const Part& p = kLayout[i];
    const uint32_t end = p.start + p.size - 1;
    uint32_t badIn = 0;
    for (uint32_t x : bad) badIn += x >= p.start && x <= end;
    // The partition fails once it has more bad blocks than reserve: partition 1 has 1100 - 1000 =
    // 100 to spare, so the 101st bad block fails it.
    o.fails |= badIn > p.size - p.len;
    uint32_t phys = p.start;
    for (uint32_t l = p.start; l <= end; ++l, ++phys) {
      while (b.count(phys)) ++phys;
      // Logical blocks that slide past the partition end are left unmapped. With only block 6 bad,
      // 6 goes to 7, 1104 goes to 1105, and 1105 gets nothing; as it is part of the reserve, the
      // DUT still passes.
      o.map[l] = phys <= end ? phys : kNone;
    }
  }
  uint32_t found = 0;
  // Looks at the last four blocks from the top down and stops at two good ones. With 4095 bad on a
  // device of 4096, logical 4095 goes to 4094 and logical 4094 to 4093.
  for (uint32_t i = 0; i < 4 && found < 2; ++i) {
    if (!b.count(dev - 1 - i)) o.map[dev - 1 - found++] = dev - 1 - i;
  }
  // One good table block is enough to pass; the second copy then stays kNone.
  o.fails |= found == 0;
  return o;
}

class Bch4Layouts : public ::testing::TestWithParam<Pattern> {};

TEST_P(Bch4Layouts, MatchThePlainReading) {
  const Pattern pattern = GetParam();
  const uint32_t seed = 0x249000u + static_cast<uint32_t>(pattern) * 13u;
  SchemeHarness h;
  std::ostringstream ctx;
  ctx << "pattern " << harness::PatternName(pattern) << " seed 0x" << std::hex << seed;
  h.ContextSet(ctx.str());
  SCOPED_TRACE(h.Context());
  AllSocketsOn(h.Host());
  SetParts(h.Host(), kLayout);
  ASSERT_NE(h.Build(kBch4), nullptr);
  BadBlockMgr* s = h.Scheme();
  const uint32_t dev = h.Geo().devBlocks;
  EXPECT_EQ(s->NumBlocksProgGet(), dev);
  EXPECT_EQ(s->NumBlocksReadGet(), dev);
  EXPECT_EQ(s->HasSpecialBBmark(), 0);
  EXPECT_EQ(s->BB_QueryStyle(), 2);
  // One page is queried for each of the four blocks in which the table may lie.
  EXPECT_EQ(s->BB_TableGetNumPages(), 4);
  EXPECT_TRUE(s->BBMDisturbBlankCheck());
  EXPECT_TRUE(h.Host().SectorSelected(1, dev - 1));
  EXPECT_TRUE(h.Host().SectorSelected(1, dev - 2));
  // Only the two logical table blocks are selected. The two below them can serve as physical
  // replacements but are not programmed under their own numbers.
  EXPECT_FALSE(h.Host().SectorSelected(1, dev - 3));

  const BadBlocks bad = harness::MakePattern(pattern, h.Geo(), seed);
  EXPECT_FALSE(h.PowerUp(bad));

  uint8_t failing = 0;
  uint8_t skip = 0;
  for (int d = 0; d < 4; ++d) {
    std::vector<uint32_t> listed = bad[d];
    // Too many bad blocks, or a bad block 0, fail the DUT before any layout counts. Looking at the
    // front entry alone relies on the list being in ascending order.
    const bool baseFails = listed.size() > h.Geo().badMax || (!listed.empty() && listed.front() == 0);
    if (listed.size() > h.Geo().badMax) listed.resize(h.Geo().badMax);
    // Boot groups and a single table block leave blocks unmapped on
    // purpose; the map check below covers those DUTs.
    for (uint32_t b : listed) skip |= static_cast<uint8_t>(b < 6 || b >= dev - 4 ? 1u << d : 0);
    // Such a DUT is expected to fail, and its map is not compared with the model.
    if (baseFails) {
      failing |= static_cast<uint8_t>(1u << d);
      continue;
    }
    const ModelOut m = Model(listed, dev);
    if (m.fails) failing |= static_cast<uint8_t>(1u << d);
    if (m.fails) continue;
    // Covers the whole device, so blocks outside the partitions, such as 4086 to 4091, must read
    // back as unmapped too.
    for (uint32_t l = 0; l < dev; ++l) ASSERT_EQ(Phys(s, l, d), m.map[l]) << "DUT " << d << " logical " << l;
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  // The skipped DUTs are masked out here only; FailedDuts above is compared without them.
  h.CheckLayout(failing | skip);
  h.CheckImagePages(0, 4, failing | skip);

  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u) << "maps, flags or table pages not returned";
}

INSTANTIATE_TEST_SUITE_P(Harness, Bch4Layouts, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return harness::PatternName(i.param);
                         });

// ---- The table page -----------------------------------------------------------

constexpr uint32_t kPage = 2112;

// The logical table page from its format: entries, per-sector parity,
// padding, signature and version.
std::vector<uint8_t> LogicalTable(const std::set<uint32_t>& bad, const char* magic, uint8_t version) {
  std::vector<uint8_t> p(kPage, 0xFF);
  // Two bits per block, four blocks to a byte, lowest block in the lowest bits: 3 is good and 0 is
  // bad. Block 5 is bits 2 and 3 of byte 1, which turns 0xFF into 0xF3.
  for (uint32_t b : bad) p[b / 4] = static_cast<uint8_t>(p[b / 4] & ~(3u << (2 * (b % 4))));
  // Runs after the entries are final, because the parity is taken over them. The four 8-byte codes
  // fill bytes 2048 to 2079; the signature and version lie outside the coded sectors.
  for (uint32_t s = 0; s < 4; ++s) BCH_4bits_m13(&p[512 * s], &p[2048 + 8 * s], 512, 8);
  memcpy(&p[2104], magic, 4);
  p[2108] = version;
  return p;
}

// The device form: each sector followed by its parity, the rest in place,
// byte pairs exchanged on a 16-bit bus.
std::vector<uint8_t> DeviceForm(const std::vector<uint8_t>& logical, bool wide) {
  std::vector<uint8_t> d(logical);
  // Reads from the untouched logical page, since the ranges overlap: sector 1 goes to bytes 520 to
  // 1031 and would overwrite the start of sector 2 at 1024. The four pairs end at 2080, and the
  // bytes from there on keep their places.
  for (uint32_t s = 0; s < 4; ++s) {
    std::copy_n(&logical[512 * s], 512, &d[520 * s]);
    std::copy_n(&logical[2048 + 8 * s], 8, &d[520 * s + 512]);
  }
  // The exchange comes last and covers the whole page, so parity, signature and version are
  // swapped as well.
  if (wide) {
    for (uint32_t i = 0; i < kPage; i += 2) std::swap(d[i], d[i + 1]);
  }
  return d;
}

// A small device: 64 blocks of 4 pages, image held for all of it.
harness::Geometry Small() {
  harness::Geometry g;
  g.devBlocks = 64;
  g.imgBlocks = 64;
  g.pagesPerBlk = 4;
  g.badMax = 8;
  g.imageBlocks = 64;
  return g;
}

class Bch4 : public ::testing::Test {
 protected:
  Bch4() : h(Small()) {
    AllSocketsOn(h.Host());
    // One boot-loader group in blocks 0 to 2 and a skipped partition in 3 to 32, both well below
    // the table blocks at 60 to 63.
    SetParts(h.Host(), {{0, 3, 3}, {3, 20, 30}});
  }
  // Not done in the constructor, so a test can change settings before the scheme reads them.
  BadBlockMgr* Build() {
    BadBlockMgr* s = h.Build(kBch4);
    h.Host().ImageSet(std::vector<uint8_t>(size_t{h.Geo().BlockBytes()} * 64u, 0x11));
    return s;
  }
  // The algorithm's TABLE scan with the given device pages (null: erased).
  bool Scan(BadBlockMgr* s, const std::vector<uint8_t>* pages[4]) {
    // Has to come before the first query, as at the start of a real scan. The same four pages are
    // then offered in every round, whichever block is asked for.
    s->BB_InitialHandleBBMark();
    std::vector<uint8_t> erased(kPage, 0xFF);
    std::vector<std::vector<unsigned short>> buf(4);
    unsigned short* data[4];
    for (int d = 0; d < 4; ++d) {
      buf[d] = harness::ScanWords(pages[d] ? *pages[d] : erased);
      data[d] = buf[d].data();
    }
    for (int i = 0; i < s->BB_TableGetNumPages(); ++i) {
      int block = -1, page = -1;
      EXPECT_EQ(s->BB_TableQueryPage(i, block, page), 1);
      // The search goes down from the last block: 63, 62, 61, 60, and always reads page 0.
      EXPECT_EQ(block, 63 - i);
      EXPECT_EQ(page, 0);
      // A result of 0 ends the scan early; otherwise all four blocks are tried.
      if (s->BB_TableAnalyzeResult(i, data) == 0) break;
    }
    std::vector<uint8_t> info(64, 0);
    // True means the bad blocks were taken from tables; false means the marks still have to be
    // scanned. The buffer is dropped, so a test that needs its contents asks again.
    return s->BB_GetBadBlockInfo(info.data()) != 0;
  }
  // The rest of the power-up with the given bad blocks.
  void Report(BadBlockMgr* s, const BadBlocks& bad) {
    s->NewDevicesNotify();
    for (uint32_t b = 0; b < 64; ++b) {
      // Each bad block is reported once with a bit for every DUT that has it: block 7 on DUT 0 is
      // mask 0x1 and block 9 on DUT 2 is mask 0x4.
      unsigned short mask = 0;
      for (int d = 0; d < 4; ++d) {
        if (std::count(bad[d].begin(), bad[d].end(), b)) mask = static_cast<unsigned short>(mask | (1u << d));
      }
      if (mask) s->ReportBadBlock(mask, b);
    }
    // Closes the reporting. The table pages are asked for only after this call, when the bad
    // blocks are known.
    ASSERT_FALSE(s->BadBlocksReadNotify());
  }
  std::vector<uint8_t> TablePage(BadBlockMgr* s, uint32_t block, int dut) {
    ImagePageInfo info = h.Slice(0, 64);
    unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    s->PageDataGet(block, 0, mode, data, info);
    // Table pages differ between DUTs by their entries and version, so common data would be wrong
    // here.
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // A DUT without data gives an empty vector, which cannot equal an expected page.
    if (data[dut] == nullptr) return {};
    return std::vector<uint8_t>(data[dut], data[dut] + kPage);
  }
  SchemeHarness h;
};

TEST_F(Bch4, NewTableOnErasedDevice) {
  BadBlockMgr* s = Build();
  const std::vector<uint8_t>* pages[4] = {nullptr, nullptr, nullptr, nullptr};
  EXPECT_FALSE(Scan(s, pages)) << "no table anywhere: the algorithm scans the marks";
  BadBlocks bad;
  bad[1] = {5};
  Report(s, bad);
  EXPECT_EQ(h.FailedDuts(), 0);
  EXPECT_EQ(TablePage(s, 63, 1), DeviceForm(LogicalTable({5}, "Bbt0", 0), true));
  // Both copies carry the same entries and version and differ only in the signature: "Bbt0" in
  // block 63 and "1tbB" in block 62.
  EXPECT_EQ(TablePage(s, 62, 1), DeviceForm(LogicalTable({5}, "1tbB", 0), true));
  EXPECT_EQ(TablePage(s, 63, 0), DeviceForm(LogicalTable({}, "Bbt0", 0), true));
  const std::vector<uint8_t> t = LogicalTable({5}, "Bbt0", 0);
  EXPECT_EQ(t[1], 0xF3);

  // Pages other than 0 of the table blocks are written nowhere.
  ImagePageInfo info = h.Slice(0, 64);
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  s->PageDataGet(63, 1, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(data[d], nullptr);
}

TEST_F(Bch4, TableReadBackKeepsEntriesAndRaisesTheVersion) {
  BadBlockMgr* s = Build();
  // DUT 2 holds a table (version 7, block 9 bad) only in its second copy,
  // one block down; the others have erased blocks. DUT 3 is not active.
  h.Host().SocketStateSet(0, 1);
  const std::vector<uint8_t> stored = DeviceForm(LogicalTable({9}, "1tbB", 7), true);
  const std::vector<uint8_t>* pages[4] = {nullptr, nullptr, &stored, nullptr};
  // DUTs 0 and 1 are active and have no table, so the one found on DUT 2 is not enough to skip the
  // mark scan.
  EXPECT_FALSE(Scan(s, pages));
  BadBlocks bad;
  bad[2] = {9};
  bad[0] = {7};
  Report(s, bad);
  // DUT 2 continues from its stored version, 7 + 1 = 8. DUT 0 had no table and starts at 0.
  EXPECT_EQ(TablePage(s, 63, 2), DeviceForm(LogicalTable({9}, "Bbt0", 8), true));
  EXPECT_EQ(TablePage(s, 63, 0), DeviceForm(LogicalTable({7}, "Bbt0", 0), true));

  // With a table on every active DUT the scan yields the bad blocks.
  const std::vector<uint8_t>* all[4] = {&stored, &stored, &stored, nullptr};
  // DUT 3 still shows an erased page, but its socket is off, so it does not hold the result back.
  EXPECT_TRUE(Scan(s, all));
  std::vector<uint8_t> info(64, 0);
  ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
  // Each byte is a mask of DUTs for one block: 0x7 stands for DUTs 0, 1 and 2, all of which list
  // block 9.
  for (uint32_t b = 0; b < 64; ++b) EXPECT_EQ(info[b], b == 9 ? 0x7 : 0) << b;
}

TEST_F(Bch4, InitVersionReplacesTheVersion) {
  h.Host().SettingSet("MBBS BCH4: BB-Table Init Version", 3);
  BadBlockMgr* s = Build();
  const std::vector<uint8_t> stored = DeviceForm(LogicalTable({}, "Bbt0", 7), true);
  const std::vector<uint8_t>* pages[4] = {&stored, &stored, &stored, &stored};
  EXPECT_TRUE(Scan(s, pages));
  Report(s, BadBlocks{});
  // The configured 3 is written as it stands, where the stored 7 would otherwise give 8.
  EXPECT_EQ(TablePage(s, 63, 3), DeviceForm(LogicalTable({}, "Bbt0", 3), true));
}

struct TopCase {
  const char* name;
  std::vector<uint32_t> bad;  // on DUT 0
  // The logical blocks stay 63 and 62 whatever is bad; only the physical blocks behind them move
  // down, at most to 60.
  uint32_t bbt0, bbt1;        // physical blocks of the copies
  bool fails;
};
void PrintTo(const TopCase& c, std::ostream* os) {
  *os << c.name;
}
const TopCase kTop[] = {
    {"AllGood", {}, 63, 62, false},
    {"LastBad", {63}, 62, 61, false},
    {"OneGood", {63, 62, 61}, 60, kNone, false},
    {"NoneGood", {63, 62, 61, 60}, kNone, kNone, true},
};
class Bch4Top : public ::testing::TestWithParam<TopCase> {};

TEST_P(Bch4Top, CopiesOnTheFirstGoodBlocksFromTheLocationDown) {
  const TopCase& c = GetParam();
  SchemeHarness h(Small());
  AllSocketsOn(h.Host());
  SetParts(h.Host(), {{0, 3, 3}});
  BadBlockMgr* s = h.Build(kBch4);
  h.Host().ImageSet(std::vector<uint8_t>(size_t{h.Geo().BlockBytes()} * 64u, 0x11));
  BadBlocks bad;
  bad[0] = c.bad;
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(Phys(s, 63, 0), c.bbt0);
  EXPECT_EQ(Phys(s, 62, 0), c.bbt1);
  // DUT 1 has no bad blocks and keeps its own placement, so the bad blocks of DUT 0 must not shift
  // it.
  EXPECT_EQ(Phys(s, 62, 1), 62u);
  EXPECT_EQ(h.FailedDuts(), c.fails ? 1 : 0);
  EXPECT_EQ(h.LogHas("Not enough blocks to store BBTable on SKT 4 \n"), c.fails);
  // A copy without a block is not written on that DUT.
  ImagePageInfo info = h.Slice(0, 64);
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  s->PageDataGet(62, 0, mode, data, info);
  EXPECT_EQ(data[0] == nullptr, c.bbt1 == kNone);
  EXPECT_NE(data[1], nullptr);
}
INSTANTIATE_TEST_SUITE_P(Cases, Bch4Top, ::testing::ValuesIn(kTop),
                         [](const ::testing::TestParamInfo<TopCase>& i) {
                           return std::string(i.param.name);
                         });

struct GroupCase {
  const char* name;
  std::vector<uint32_t> bad;  // on DUT 3
  // The blocks of 1 to 9 that map to themselves; the others must be unmapped. A null line means
  // the DUT passes.
  std::vector<uint32_t> mapped;
  const char* line;
};
void PrintTo(const GroupCase& c, std::ostream* os) {
  *os << c.name;
}
// Partition 0 is blocks 1-6, two groups of three; partition 1 (blocks 7-9)
// is a boot-loader partition too.
const GroupCase kGroups[] = {
    {"TwoOfThreeBad", {1, 3}, {2, 4, 5, 6, 7, 8, 9}, nullptr},
    {"FirstGroupBad", {1, 2, 3}, {}, "Not enough blocks in partition 0 on SKT 1 \n"},
    {"SecondPartitionGroupBad",
     {7, 8, 9},
     {1, 2, 3, 4, 5, 6},
     "Not enough blocks in partition 1 on SKT 1 \n"},
};
class Bch4Groups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(Bch4Groups, GoodBlocksWrittenOneToOne) {
  const GroupCase& c = GetParam();
  SchemeHarness h(Small());
  AllSocketsOn(h.Host());
  SetParts(h.Host(), {{1, 6, 6}, {7, 3, 3}, {10, 10, 20}});
  // Makes partition 1 follow the boot-loader rule, so its blocks 7 to 9 form a group instead of
  // being skipped.
  h.Host().SettingSet("ALG_MBBS: BBS 0 partition", 1);
  BadBlockMgr* s = h.Build(kBch4);
  BadBlocks bad;
  bad[3] = c.bad;
  EXPECT_FALSE(h.PowerUp(bad));
  for (uint32_t b = 1; b <= 9; ++b) {
    const bool on = std::count(c.mapped.begin(), c.mapped.end(), b) != 0;
    EXPECT_EQ(Phys(s, b, 3), on ? b : kNone) << b;
  }
  // The skipped partition is still laid out when a boot-loader group in front of it has failed.
  EXPECT_EQ(Phys(s, 10, 3), 10u);
  EXPECT_EQ(h.FailedDuts(), c.line ? 0x8 : 0);
  if (c.line) {
    EXPECT_TRUE(h.LogHas(c.line));
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, Bch4Groups, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<GroupCase>& i) {
                           return std::string(i.param.name);
                         });

struct ErrCase {
  const char* name;
  harness::Geometry geo;
  std::vector<std::pair<const char*, uint32_t>> settings;
  const char* message;
};
void PrintTo(const ErrCase& c, std::ostream* os) {
  *os << c.name;
}
harness::Geometry SmallPage() {
  harness::Geometry g = Small();
  g.mainWords = 256;
  g.spareWords = 8;
  return g;
}
harness::Geometry Big() {
  harness::Geometry g = Small();
  // A table page has 2048 bytes of entries at four blocks to a byte, enough for 8192 blocks; this
  // is one more.
  g.devBlocks = 8193;
  g.imgBlocks = 8193;
  return g;
}
// Each row breaks one rule of an otherwise valid setup. A length of 4 is no multiple of 3;
// location 64 is past the last block, 63; four blocks down from location 2 would reach -1;
// partition 2 at 5 lies inside partition 1, blocks 3 to 32; length 40 exceeds size 30.
const ErrCase kErrors[] = {
    {"SmallPage", SmallPage(), {}, "This BBM only support large page device."},
    {"TooManyBlocks", Big(), {}, "BBTable format is wrong."},
    {"BootNotMultiple",
     Small(),
     {{"ALG_MBBS: Partition 0 Length", 4}, {"ALG_MBBS: Partition 0 Size", 4}},
     "U-Boot Size must be multiple of Blocks Group."},
    {"GroupZero",
     Small(),
     {{"MBBS BCH4: Blocks Group for U-Boot", 0}},
     "U-Boot Size must be multiple of Blocks Group."},
    {"LocationPastDevice",
     Small(),
     {{"BB-Table location", 64}},
     "BB-Table location or reserved block number error."},
    {"ReservedOne",
     Small(),
     {{"BB-Table reserved block number", 1}},
     "BB-Table location or reserved block number error."},
    {"ReservedBelowZero",
     Small(),
     {{"BB-Table location", 2}, {"BB-Table reserved block number", 4}},
     "BB-Table location or reserved block number error."},
    {"Overlap", Small(), {{"ALG_MBBS: Partition 2 Start", 5}}, "Partition overlap."},
    {"LengthAboveSize",
     Small(),
     {{"ALG_MBBS: Partition 1 Length", 40}},
     "Partition size too small for data."},
};
class Bch4Errors : public ::testing::TestWithParam<ErrCase> {};

TEST_P(Bch4Errors, RaiseParameter) {
  const ErrCase& c = GetParam();
  SchemeHarness h(c.geo);
  SetParts(h.Host(), {{0, 3, 3}, {3, 20, 30}, {40, 3, 3}});
  // Applied after the valid partitions, so that a row's value replaces the valid one.
  for (const auto& kv : c.settings) h.Host().SettingSet(kv.first, kv.second);
  try {
    h.Build(kBch4);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BBMgr_MBBS_MPF_BCH4");
    EXPECT_EQ(r.message, c.message);
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, Bch4Errors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(Bch4, WarnsWhenTheImageReachesTheTableBlocks) {
  // The image of partition 1 now ends at 3 + 61 - 1 = 63, on the blocks of the table. This gives
  // warnings but no raise, so the scheme is still built.
  SetParts(h.Host(), {{0, 3, 3}, {3, 61, 61}});
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  BadBlockMgr* s = Build();
  EXPECT_NE(plat::DebugPortText().find("Partition 1 Start 0x3 Length 0x3D Size 0x3D\n"), std::string::npos);
  EXPECT_TRUE(h.LogHas("Warning: BBT reserved block 64 may be replaced with BBT information!\n"));
  EXPECT_TRUE(h.LogHas("Warning: BBT reserved block 63 may be replaced with BBT information!\n"));
  ASSERT_NE(s, nullptr);
  // Clears the lines printed during the build, so the text searched below comes from Destroy.
  plat::DebugPortClear();
  h.Destroy();
  EXPECT_NE(plat::DebugPortText().find("BBMgr_MBBS_MPF_BCH4: dtor\n"), std::string::npos);
  plat::DebugPortCapture(false);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

}  // namespace
