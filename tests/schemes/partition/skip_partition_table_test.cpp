// Scheme 183: pair skipping over a reserved area, a table partition and a
// free area, and the table pages patched into the image with their BCH
// parity.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ecc/BchM13.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_Skip_Partition_Table.h"
#include "tests/schemes/partition/Common.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using extb::kNone;
using extb::RaiseOf;
using extb::Translate;
using harness::BadBlocks;
using harness::Pattern;
using harness::SchemeHarness;
using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;

// 4096 main bytes and 128 spare bytes per page, 128 pages per block.
harness::Geometry BigPages(uint32_t imageBlocks = 4, uint32_t ppb = 128) {
  // At two bytes a word this is a 4224-byte page. The 128 spare bytes are 16 for each of its eight
  // 512-byte sectors, the split that Parity below relies on.
  harness::Geometry g;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.pagesPerBlk = ppb;
  g.imageBlocks = imageBlocks;
  return g;
}

// The static_cast checks nothing, so call this only after h.Build(183) has returned a scheme.
BBMgr_Skip_Partition_Table* Scheme(SchemeHarness& h) {
  return static_cast<BBMgr_Skip_Partition_Table*>(h.Scheme());
}

// The pair rule read plainly: from the cursor, a pair holding a bad block is
// passed over; logical blocks take the good pairs two by two.
struct Model {
  V map;
  uint32_t freePairs = 0;
  bool shortOfBlocks = false;
};

// dev is the device's block count, t and len the table partition's start and length, f the free
// blocks at the device's end. With 4096, 64, 3776 and 208 the second loop runs up to 3888, past
// the partition's end at 3840, so 48 more blocks are placed before the free area. t, f and dev
// must be even to keep the steps of two on pairs.
Model PairModel(const V& bad, uint32_t dev, uint32_t t, uint32_t len, uint32_t f) {
  const std::set<uint32_t> b(bad.begin(), bad.end());
  Model m;
  m.map.assign(dev, kNone);
  // May run past dev: put then leaves the entries at kNone but still advances, so later logical
  // blocks find no place either.
  uint64_t c = 0;
  auto next = [&] {
    while (b.count(static_cast<uint32_t>(c)) || b.count(static_cast<uint32_t>(c + 1))) c += 2;
  };
  auto put = [&](uint32_t lb) {
    if (c < dev) m.map[lb] = static_cast<uint32_t>(c);
    if (lb + 1 < dev && c + 1 < dev) m.map[lb + 1] = static_cast<uint32_t>(c + 1);
    c += 2;
  };
  for (uint32_t lb = 0; lb < t; lb += 2) next(), put(lb);
  // The table partition starts again at its own first block, so bad pairs met below t do not shift
  // it.
  c = t;
  for (uint32_t lb = t; lb < dev - f; lb += 2) next(), put(lb);
  // Looking at the partition's last block is enough: the cursor does not go back, so if an earlier
  // block found no place, this one has none either. freePairs stays 0 on this return.
  if (len != 0 && m.map[t + len - 1] >= dev) {
    m.shortOfBlocks = true;
    return m;
  }
  // The free area goes on from the cursor the loop above left, so a bad pair in the partition
  // costs one free pair: 104 without bad blocks, 103 with block 101 bad.
  for (uint32_t lb = dev - f; lb < dev; lb += 2) {
    next();
    if (c >= dev) break;
    ++m.freePairs;
    put(lb);
  }
  return m;
}

// What the harness sees of the map for the first D - F logical blocks: the
// reserved blocks below the table partition are not programmed.
V Programmed(const Model& m, uint32_t t = 64, uint32_t f = 208) {
  V v(m.map.begin(), m.map.end() - f);
  for (uint32_t b = 0; b < t; ++b) v[b] = kNone;
  return v;
}

// The 515-byte code as its stream is described: bytes 1, 0, 3, 2, ..., 511,
// 510, then 514, 513, 512, each least significant bit first, the first bit
// the highest power; parity byte b bit k the coefficient of x^(8b + k).
void Ecc515(const uint8_t* msg, uint8_t* parity) {
  bool g[104];
  // The top bit of byte 0 goes to g[103]. The x^104 term is not stored; the feedback from reg[103]
  // stands in for it.
  for (int i = 0; i < 104; ++i) g[103 - i] = (BchM13::_bgenpoly_data[i / 8] >> (7 - i % 8)) & 1;
  bool reg[104] = {};
  std::vector<int> order;
  for (int i = 0; i < 512; i += 2) order.push_back(i + 1), order.push_back(i);
  order.push_back(514), order.push_back(513), order.push_back(512);
  for (int idx : order) {
    for (int bit = 0; bit < 8; ++bit) {
      // On bools, != is exclusive or. k runs downwards so that reg[k - 1] still holds its value
      // from before this step.
      const bool fb = (((msg[idx] >> bit) & 1) != 0) != reg[103];
      for (int k = 103; k > 0; --k) reg[k] = reg[k - 1] != (fb && g[k]);
      reg[0] = fb && g[0];
    }
  }
  for (int b = 0; b < 13; ++b) {
    parity[b] = 0;
    for (int k = 0; k < 8; ++k) parity[b] |= static_cast<uint8_t>(reg[8 * b + k] << k);
  }
}

// The known bytes for 515 times 0xFF pin down both the scheme and the local Ecc515, which the page
// tests then use as their reference. Zeros must give zero parity, because the code is linear and
// its register starts cleared.
TEST(PartitionTable, Ecc13BytesOfItsGoldenSectors) {
  SchemeHarness h(BigPages());
  ASSERT_NE(h.Build(183), nullptr);
  const Bytes ones(515, 0xFF), zeros(515, 0);
  uint8_t got[13], ref[13];
  Scheme(h)->Ecc_13B_BCH(ones.data(), got, 515);
  EXPECT_EQ(Bytes(got, got + 13),
            (Bytes{0xC5, 0x27, 0xB4, 0xB1, 0xFF, 0xF9, 0xD5, 0xAA, 0x7B, 0xF6, 0xF9, 0x83, 0x43}));
  Ecc515(ones.data(), ref);
  EXPECT_EQ(Bytes(ref, ref + 13), Bytes(got, got + 13));
  Scheme(h)->Ecc_13B_BCH(zeros.data(), got, 515);
  EXPECT_EQ(Bytes(got, got + 13), Bytes(13, 0));
  // A message with every byte different tells the byte order apart.
  Bytes msg(515);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 7 + 3);
  Scheme(h)->Ecc_13B_BCH(msg.data(), got, 515);
  Ecc515(msg.data(), ref);
  EXPECT_EQ(Bytes(got, got + 13), Bytes(ref, ref + 13));
}

// ---- Maps and counts --------------------------------------------------------------

TEST(PartitionTable, DefaultsWithoutBadBlocks) {
  SchemeHarness h(BigPages());
  BadBlockMgr* s = h.Build(183);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({}));
  for (uint32_t n = 0; n < 4096; ++n) ASSERT_EQ(Translate(s, n), (V{n, n, n, n})) << n;
  for (int d = 0; d < 4; ++d) {
    // 208 free blocks are 104 pairs. The good count leaves out the 64 reserved blocks: 4096 - 64 =
    // 4032.
    EXPECT_EQ(Scheme(h)->m_free_pairs[d], 104u);
    EXPECT_EQ(Scheme(h)->m_good_cnt[d], 4032u);
    EXPECT_EQ(Scheme(h)->m_bad_pair_cnt[d], 0u);
  }
  EXPECT_EQ(s->NumBlocksProgGet(), 4096u - 208u);
  for (uint32_t b = 0; b < 70; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b >= 64) << b;
  EXPECT_EQ(
      h.LogLines("Partition "),
      (std::vector<std::string>{
          "Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70\n",
          "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = "
          "0x70\n"}));
}

TEST(PartitionTable, BadBlocksSkipWholePairs) {
  SchemeHarness h(BigPages());
  BadBlockMgr* s = h.Build(183);
  ASSERT_NE(s, nullptr);
  // DUT 1 and DUT 2 lose the same pair, whether one or both of its blocks are bad. DUT 3 loses
  // 100/101 and 102/103, so logical 100 moves to 104; its bad block 3000 has no effect yet at
  // logical 2000.
  const BadBlocks bad = {{{}, V{101}, V{100, 101}, V{100, 103, 3000}}};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(Translate(s, 100), (V{100, 102, 102, 104}));
  EXPECT_EQ(Translate(s, 101), (V{101, 103, 103, 105}));
  EXPECT_EQ(Translate(s, 2000), (V{2000, 2002, 2002, 2004}));
  // Counted in blocks, two for a bad pair: DUT 3's pairs at 100, 102 and 3000 give 6, which leaves
  // 4026 good ones.
  const uint32_t badPairs[] = {0, 2, 2, 6};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(Scheme(h)->m_bad_pair_cnt[d], badPairs[d]);
    EXPECT_EQ(Scheme(h)->m_good_cnt[d], 4096u - 64u - badPairs[d]);
    const Model m = PairModel(bad[d], 4096, 64, 3776, 208);
    EXPECT_EQ(Scheme(h)->m_free_pairs[d], m.freePairs);
    EXPECT_EQ(h.Map(d), Programmed(m));
  }
}

TEST(PartitionTable, TablePartitionShortOfBlocksFailsTheDut) {
  SchemeHarness h(BigPages());
  h.Host().SettingSet("SPWT:Free Block Numer", 0);
  h.Host().SettingSet("SPWT:Table Partition Block Number", 4032);
  BadBlockMgr* s = h.Build(183);
  ASSERT_NE(s, nullptr);
  // The partition fills the device from 64 to 4095, so one bad pair is too many. With 1000/1001
  // skipped, logical 4092/4093 lands on 4094/4095 and 4094 would need block 4096.
  h.PowerUp({{V{1001}, {}, {}, {}}});
  EXPECT_EQ(h.FailedDuts(), 0x1);
  EXPECT_TRUE(h.LogHas("Not enough blocks in partition 1 on DUT4 \n"));
  // The last pair has no block left on DUT 0: unmapped, never past the end.
  EXPECT_EQ(Translate(s, 4093), (V{4095, 4093, 4093, 4093}));
  EXPECT_EQ(Translate(s, 4094), (V{kNone, 4094, 4094, 4094}));
}

class TableLayout : public ::testing::TestWithParam<Pattern> {};

TEST_P(TableLayout, KeepsTheLayoutInvariantsAndThePairRule) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SchemeHarness h(BigPages());
    h.ContextSet(std::string(harness::PatternName(GetParam())) + "/" + std::to_string(seed));
    ASSERT_NE(h.Build(183), nullptr);
    h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), seed));
    const uint8_t failing = h.FailedDuts();
    h.CheckLayout(failing);
    for (int d = 0; d < 4; ++d) {
      if ((failing & (1u << d)) != 0) continue;
      const Model m = PairModel(h.Bad()[d], 4096, 64, 3776, 208);
      EXPECT_EQ(h.Map(d), Programmed(m)) << h.Context() << " DUT " << d;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, TableLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return harness::PatternName(i.param);
                         });

// ---- Table pages ---------------------------------------------------------------------

struct Layout {
  uint32_t t, len, s, f;
};

// Keeps the low 16 bits, low byte first, and clears the two bytes above: block 4092 (0x0FFC) is
// stored as FC 0F 00 00.
void Entry(Bytes& p, size_t at, uint32_t v) {
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
  p[at + 2] = 0;
  p[at + 3] = 0;
}

// A sector's 16 spare bytes are 3 bytes of data followed by 13 of parity, and the parity covers
// the 512 main bytes and those 3. Call it after the last Entry in the sector, or the parity
// belongs to the old bytes.
void Parity(Bytes& p, uint32_t sector) {
  uint8_t msg[515];
  memcpy(msg, &p[512 * sector], 512);
  memcpy(msg + 512, &p[4096 + 16 * sector], 3);
  Ecc515(msg, &p[4096 + 16 * sector + 3]);
}

// The expected page of a table block, built on the image's page from the
// model's map and counts.
Bytes ExpectedPage(const Bytes& image, const Model& m, const Layout& l, uint32_t goodCnt, uint32_t badCnt,
                   uint32_t block, uint32_t page, uint32_t ppb, bool lastGroup) {
  Bytes p = image;
  auto pair = [&](uint64_t lb) { return lb < m.map.size() ? m.map[lb] : kNone; };
  // Two pages form a group, and both blocks of a pair hold the same groups. A group covers 16
  // logical blocks, named by the first block of each pair. For block 5, page 17 and t = 2 it is 1
  // x 64 + 8 = 72, so its entries start at logical block 1000 + 16 x 72 = 2152.
  const uint64_t group = uint64_t{(block - l.t) / 2} * (ppb / 2) + page / 2;
  if (page % 2 == 1) {
    for (uint32_t j = 0; j < 8; ++j) Entry(p, 16 + 4 * j, pair(l.s + 16 * group + 2 * j));
    Parity(p, 0);
    return p;
  }
  // These 24 entries run from logical block 64 to 110, whatever l.t is.
  for (uint32_t j = 0; j < 24; ++j) Entry(p, 12 + 4 * j, pair(64 + 2 * j));
  for (uint32_t j = 0; j < 8; ++j) Entry(p, 1208 + 4 * j, pair(l.s + 16 * group + 2 * j));
  Entry(p, 1804, pair(block & ~1u));
  if (lastGroup) {
    Entry(p, 2256, m.freePairs);
    for (uint32_t j = 0; j < m.freePairs; ++j) Entry(p, 2260 + 4 * j, pair(4096 - l.f + 2 * j));
  }
  Entry(p, 3284, goodCnt);
  Entry(p, 3288, badCnt);
  // The entries at 12, 1208, 1804 and 3284 lie in sectors 0, 2, 3 and 6, so the other sectors keep
  // the image's spare bytes. The last group's page gets new parity in all eight, patched or not.
  if (lastGroup) {
    for (uint32_t s = 0; s < 8; ++s) Parity(p, s);
  } else {
    for (uint32_t s : {0u, 2u, 3u, 6u}) Parity(p, s);
  }
  return p;
}

TEST(PartitionTable, TablePagesPerDutOnTheImagesPages) {
  // Table blocks 2-9 so the image stays small; data from block 1000, so the
  // later groups name blocks past the device (entries FF FF 00 00).
  const Layout l{2, 3000, 1000, 40};
  SchemeHarness h(BigPages(10));
  h.Host().SettingSet("SPWT:Table Partition Start Block", l.t);
  h.Host().SettingSet("SPWT:Table Partition Block Number", l.len);
  h.Host().SettingSet("SPWT:Data Partition Start Block", l.s);
  h.Host().SettingSet("SPWT:Free Block Numer", l.f);
  // An image whose bytes differ everywhere, so every patched byte shows.
  Bytes image(size_t{10} * h.Geo().BlockBytes());
  std::mt19937 rng(5);
  for (uint8_t& b : image) b = static_cast<uint8_t>(rng());
  h.Host().ImageSet(image);
  ASSERT_NE(h.Build(183), nullptr);
  const BadBlocks bad = {{{}, V{5, 70, 1010}, V{4060, 4061, 4090}, V{3, 4}}};
  EXPECT_FALSE(h.PowerUp(bad));

  const uint32_t pageBytes = h.Geo().PageBytes();
  // 2/0 and 3/0 share group 0. 8/86 is group 3 x 64 + 43 = 235, whose blocks start at 4760, past
  // the device. On the odd pages the last flag has no effect, since ExpectedPage returns before
  // reading it.
  const struct {
    uint32_t block, page;
    bool last;
  } pages[] = {{2, 0, false}, {2, 1, false}, {3, 0, false}, {5, 17, false}, {8, 86, true}, {9, 87, false}};
  ImagePageInfo info = h.Slice(0, 10);
  for (const auto& pg : pages) {
    SCOPED_TRACE(std::to_string(pg.block) + "/" + std::to_string(pg.page));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
    h.Scheme()->PageDataGet(pg.block, pg.page, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const size_t off = (size_t{pg.block} * 128 + pg.page) * pageBytes;
    const Bytes img(image.begin() + off, image.begin() + off + pageBytes);
    for (int d = 0; d < 4; ++d) {
      const Model m = PairModel(bad[d], 4096, l.t, l.len, l.f);
      uint32_t badPairs = 0;
      // Counts blocks of bad pairs from l.t on: DUT 1's 5, 70 and 1010 hit three pairs, so 6 are
      // bad and 4096 - 2 - 6 = 4088 good.
      for (uint32_t b = 0; b < 4096; b += 2) {
        const bool hit =
            std::count(bad[d].begin(), bad[d].end(), b) || std::count(bad[d].begin(), bad[d].end(), b + 1);
        if (b >= l.t && hit) badPairs += 2;
      }
      const Bytes want =
          ExpectedPage(img, m, l, 4096 - l.t - badPairs, badPairs, pg.block, pg.page, 128, pg.last);
      ASSERT_NE(data[d], nullptr);
      EXPECT_EQ(Bytes(data[d], data[d] + pageBytes), want) << "DUT " << d;
    }
  }
  // Pages of blocks 8 and 9 from page 88 on, and block 10 on, are the image's.
  auto isImage = [](uint32_t block, uint32_t page) { return block >= 8 && page >= 88; };
  h.CheckImagePages(8, 2, 0, isImage);
  // Read lands in the image unchanged.
  unsigned char* place = nullptr;
  h.Scheme()->PageDataGetRead(2, 0, place, info);
  EXPECT_EQ(place, info.beg_data_p + size_t{2} * 128 * pageBytes);
}

TEST(PartitionTable, SixtyFourPagesHoldNoLastGroupPage) {
  SchemeHarness h(BigPages(4, 64));
  ASSERT_NE(h.Build(183), nullptr);
  // 64 to 71 are the eight table blocks at the default start, and 63 and 72 their neighbours. The
  // last-group page tested above is page 86, which a 64-page block does not reach.
  for (uint32_t b = 64; b < 72; ++b) {
    for (uint32_t p = 0; p < 64; ++p) {
      EXPECT_TRUE(Scheme(h)->IsTablePage(b, p));
      EXPECT_FALSE(Scheme(h)->IsLastGroupPage(b, p));
    }
  }
  EXPECT_FALSE(Scheme(h)->IsTablePage(72, 0));
  EXPECT_FALSE(Scheme(h)->IsTablePage(63, 0));
}

TEST(PartitionTable, RefusesPagesTheFormatDoesNotFitAndLayoutsBeyondTheDevice) {
  {
    SchemeHarness h;  // 2048 + 64-byte pages
    EXPECT_EQ(RaiseOf([&] { h.Build(183); }).code, 552u);
    // A refused build must also give back the memory it took.
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  }
  // From the default start 64, 4033 blocks end one past the device's 4096.
  const std::pair<const char*, uint32_t> cases[] = {{"SPWT:Table Partition Block Number", 4033},
                                                    {"SPWT:Free Block Numer", 4033}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    SchemeHarness h(BigPages());
    h.Host().SettingSet(c.first, c.second);
    EXPECT_EQ(RaiseOf([&] { h.Build(183); }).code, 553u);
  }
}

TEST(PartitionTable, DestructorPrintsItsLineAndReturnsEverything) {
  SchemeHarness h(BigPages());
  ASSERT_NE(h.Build(183), nullptr);
  h.PowerUp({});
  plat::DebugPortClear();
  h.Destroy();
  // rfind with position 0 matches at the start of the text, so the derived class's line must come
  // first and the base's directly after it.
  EXPECT_EQ(plat::DebugPortText().rfind("BBMgr_Skip_Partition_Table: dtor\nBadBlockMgr: dtor\n", 0), 0u)
      << plat::DebugPortText();
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

}  // namespace
