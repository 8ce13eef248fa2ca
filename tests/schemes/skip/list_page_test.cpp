// The skip schemes that write a bad-block list: the two list-block styles
// and the list page at page 15 of block 0 with its CRC. Layout over every
// bad-block pattern, then the list pages byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schemes/skip/BBMgr_Skip_PalmOne.h"
#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::Pattern;
using harness::SchemeHarness;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMode4 = 53, kMode5 = 72, kPalmOne = 39;

// Tells CheckImagePages which pages should carry image data. Page 15 of block 0 holds the list
// instead, so comparing it with the image would fail.
bool NotPalmListPage(uint32_t block, uint32_t page) {
  return !(block == 0 && page == 15);
}

// The rules on the limit and on block 0 apply to every row; earlyRule adds a further one on top of
// them.
struct ListRow {
  uint32_t number;
  const char* name;
  bool earlyRule;  // more than two bad blocks below 4 fail the socket
};
void PrintTo(const ListRow& r, std::ostream* os) {
  *os << r.name;
}
const ListRow kListSchemes[] = {
    {kMode4, "MODE4", false}, {kMode5, "MODE5", false}, {kPalmOne, "PalmOne", true}};

using Param = std::tuple<ListRow, Pattern>;
class ListLayout : public ::testing::TestWithParam<Param> {};

TEST_P(ListLayout, KeepsTheLayoutInvariants) {
  const ListRow& row = std::get<0>(GetParam());
  const Pattern pattern = std::get<1>(GetParam());
  Geometry geo;
  // Leaves the list block room on a DUT at the limit.
  geo.imgBlocks = 4000;
  SchemeHarness h(geo);
  h.ContextSet(std::string(row.name) + " " + harness::PatternName(pattern));
  ASSERT_NE(h.Build(row.number), nullptr);
  const BadBlocks bad = harness::MakePattern(pattern, geo, 0xB10C + row.number);
  EXPECT_FALSE(h.PowerUp(bad));

  uint8_t failing = 0;
  // Reports are counted apart from the failing mask because one socket can report several times
  // while setting a single bit.
  size_t reports = 0;
  for (int d = 0; d < 4; ++d) {
    const std::string skt = std::to_string(4 - d);
    std::vector<uint32_t> listed = bad[d];
    if (listed.size() > geo.badMax) {
      EXPECT_TRUE(h.LogHas("To many bad blocks on Skt" + skt + ", need:" + std::to_string(listed.size() + 1) +
                           " blocks"));
      // The scan cuts an overlong list to the limit, so the early rule below must work on the
      // shortened list too.
      listed.resize(geo.badMax);
      failing |= static_cast<uint8_t>(1u << d), ++reports;
    } else if (!listed.empty() && listed.front() == 0) {
      EXPECT_TRUE(h.LogHas("Block 0 is bad on Skt" + skt));
      failing |= static_cast<uint8_t>(1u << d), ++reports;
    }
    if (!row.earlyRule) continue;
    size_t early = 0;
    for (uint32_t b : listed) early += b < 4;
    if (early > 2) {
      // Every early block after the second logs and reports once more. With blocks 0, 1 and 2 bad,
      // early is 3, which gives one report here and one for block 0: two reports for one failed
      // socket.
      EXPECT_EQ(h.LogLines("Too many early bad blocks on Skt" + skt).size(), early - 2);
      failing |= static_cast<uint8_t>(1u << d), reports += early - 2;
    }
  }
  EXPECT_EQ(h.FailedDuts(), failing);
  EXPECT_EQ(h.Host().FailReports().size(), reports);

  h.CheckLayout(failing);
  // A null predicate means that every page of the checked blocks is the image's, as with the
  // list-block schemes, whose list lies outside the image blocks.
  h.CheckImagePages(0, geo.imageBlocks, failing, row.earlyRule ? NotPalmListPage : nullptr);
  h.Destroy();
  EXPECT_EQ(pPSCurPtrNum, 0);
  // These schemes take buffers from the host as well as the arena, so both counters must return to
  // zero.
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Harness, ListLayout,
                         ::testing::Combine(::testing::ValuesIn(kListSchemes),
                                            ::testing::ValuesIn(harness::AllPatterns())),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  harness::PatternName(std::get<1>(i.param));
                         });

// ---- List-block schemes ----------------------------------------------------------

// The list page as the target's software reads it, built from the format.
Bytes ModeListPage(uint32_t number, const std::vector<uint32_t>& bad, uint32_t pageBytes) {
  // Whatever the format leaves unwritten stays 0xFF, up to the end of the spare area.
  Bytes p(pageBytes, 0xFF);
  const std::string sig = number == kMode4 ? "NAND128MMODE4" : "NAND002GMODE5";
  // Both signatures are 13 characters long. A zero ends them at byte 13, and bytes 14 and 15
  // remain 0xFF.
  for (size_t i = 0; i < 13; ++i) p[i] = static_cast<uint8_t>(sig[i]);
  p[13] = 0;
  // The stored count is one more than the number of entries, so an empty list stores 1.
  const uint32_t count = static_cast<uint32_t>(bad.size()) + 1;
  size_t at;
  // MODE4 has a one-byte count and starts its entries at byte 19; MODE5 has a two-byte count, low
  // byte first, and starts them at byte 20.
  if (number == kMode4) {
    p[16] = static_cast<uint8_t>(count & 0xFF);
    p[17] = p[18] = 0;
    at = 19;
  } else {
    p[16] = static_cast<uint8_t>(count & 0xFF);
    p[17] = static_cast<uint8_t>(count >> 8);
    p[18] = p[19] = 0;
    at = 20;
  }
  // Entries are 16 bits, low byte first: block 700 is 0x02BC and is stored as BC 02.
  for (uint32_t b : bad) {
    p[at++] = static_cast<uint8_t>(b & 0xFF);
    p[at++] = static_cast<uint8_t>((b >> 8) & 0xFF);
  }
  return p;
}

// Every page of the list block hands out the DUT's list page.
void ExpectListBlock(SchemeHarness& h, uint32_t listLogical, const BadBlocks& bad, uint32_t number) {
  ImagePageInfo info = h.Slice(0, 1);
  // The first, second and last page of a 64-page block stand for the whole block.
  for (uint32_t pg : {0u, 1u, 63u}) {
    // Starting from the other mode proves that the call really sets it.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    h.Scheme()->PageDataGet(listLogical, pg, mode, data, info);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      const Bytes want = ModeListPage(number, bad[d], h.Geo().PageBytes());
      ASSERT_NE(data[d], nullptr);
      EXPECT_EQ(Bytes(data[d], data[d] + want.size()), want) << "DUT " << d << " page " << pg;
    }
  }
}

// The list block is the last logical block but lies on the first good physical one, which pushes
// the image up by one good block on every DUT.
TEST(ListBlock, ListOnTheFirstGoodBlockAndTheImageAfterIt) {
  for (uint32_t number : {kMode4, kMode5}) {
    SCOPED_TRACE(number);
    SchemeHarness h;
    BadBlockMgr* s = h.Build(number);
    BadBlocks bad;
    bad[0] = {3, 5};
    bad[1] = {};
    bad[2] = {1, 2, 700};
    bad[3] = {4095};
    EXPECT_FALSE(h.PowerUp(bad));
    // The image space is not below the available blocks: one extra block.
    const uint32_t n = s->NumBlocksProgGet();
    // 4016 image blocks plus the list block make 4017. Reading leaves the list block out, so its
    // count is one lower.
    EXPECT_EQ(n, 4096u - 80u + 1u);
    EXPECT_EQ(s->NumBlocksReadGet(), n - 1);
    uint32_t phys[4] = {};
    s->BlockNumTranslate(n - 1, phys);
    EXPECT_EQ(phys[0], 0u);
    EXPECT_EQ(phys[2], 0u);
    // DUT 0 has blocks 3 and 5 bad. Block 0 holds the list, so the image takes the next good ones:
    // 1, 2, 4 and 6.
    const uint32_t want0[] = {1, 2, 4, 6};
    for (uint32_t l = 0; l < 4; ++l) {
      s->BlockNumTranslate(l, phys);
      EXPECT_EQ(phys[0], want0[l]) << "image block " << l;
      EXPECT_EQ(phys[1], l + 1);
    }
    s->BlockNumTranslate(0, phys);
    // Blocks 1 and 2 are bad on DUT 2, so its first image block falls on block 3.
    EXPECT_EQ(phys[2], 3u);
    ExpectListBlock(h, n - 1, bad, number);
    // DUT 0's page: count 3, entries 03 00 05 00, then 0xFF.
    const Bytes p0 = ModeListPage(number, bad[0], h.Geo().PageBytes());
    // Compares the reference page itself with bytes written by hand, so that an error in
    // ModeListPage cannot pass unnoticed on both sides.
    if (number == kMode4) {
      EXPECT_EQ(p0[16], 3);
      EXPECT_EQ(Bytes(p0.begin() + 19, p0.begin() + 24), (Bytes{3, 0, 5, 0, 0xFF}));
    }
    // A page past the block count or the pages per block raises in the scheme.
    ImagePageInfo info = h.Slice(0, 1);
    // The mode and pointers are left unset because both calls are expected to raise before handing
    // anything out.
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4];
    for (auto bp : {std::pair<uint32_t, uint32_t>{n + 1, 0}, {0, 65}}) {
      try {
        s->PageDataGet(bp.first, bp.second, mode, data, info);
        ADD_FAILURE() << "no raise for block " << bp.first << " page " << bp.second;
      } catch (const sim::HostRaise& r) {
        EXPECT_EQ(r.code, 40u);
        EXPECT_EQ(r.file, number == kMode4 ? "BBMgr_MODE4" : "BBMgr_MODE5");
      }
    }
  }
}

TEST(ListBlock, CountFieldWidths) {
  // MODE4 keeps the count's low byte; MODE5 keeps 16 bits.
  for (uint32_t number : {kMode4, kMode5}) {
    // These lengths give counts of 1, 255 and 256. At 256 MODE4's single byte wraps to 0, while
    // MODE5 stores 00 01.
    for (uint32_t listed : {0u, 254u, 255u}) {
      SCOPED_TRACE(std::to_string(number) + " with " + std::to_string(listed));
      Geometry geo;
      // The usual limit of 80 would fail a socket with 254 bad blocks, so it is raised above the
      // longest list.
      geo.badMax = 300;
      SchemeHarness h(geo);
      BadBlockMgr* s = h.Build(number);
      BadBlocks bad;
      // Starting at block 10 keeps block 0 good; the longest list ends at 10 + 3 * 254 = 772.
      for (uint32_t i = 0; i < listed; ++i) bad[1].push_back(10 + 3 * i);
      EXPECT_FALSE(h.PowerUp(bad));
      ExpectListBlock(h, s->NumBlocksProgGet() - 1, bad, number);
      ImagePageInfo info = h.Slice(0, 1);
      BadBlockMgr::DATA_MODE_E mode;
      unsigned char* data[4] = {};
      s->PageDataGet(s->NumBlocksProgGet() - 1, 0, mode, data, info);
      if (number == kMode4) {
        EXPECT_EQ(data[1][16], static_cast<uint8_t>(listed + 1));
      } else {
        EXPECT_EQ(data[1][16] | data[1][17] << 8, static_cast<int>(listed + 1));
      }
    }
  }
}

TEST(ListBlock, OffsetMovesTheImageAndWritesNoList) {
  for (uint32_t number : {kMode4, kMode5}) {
    SCOPED_TRACE(number);
    SchemeHarness h;
    // Must be set before Build, since the block count checked right after it already depends on
    // the offset.
    h.Host().SettingSet("device blocks offset", 2);
    BadBlockMgr* s = h.Build(number);
    BadBlocks bad;
    bad[0] = {2};
    h.PowerUp(bad);
    // 4096 less the offset of 2 and the allowance of 80 is 4014, with no extra block for a list.
    EXPECT_EQ(s->NumBlocksProgGet(), 4096u - 2u - 80u);
    EXPECT_EQ(s->NumBlocksReadGet(), s->NumBlocksProgGet());
    uint32_t phys[4] = {};
    s->BlockNumTranslate(0, phys);
    // The good blocks of DUT 0 are 0, 1, 3 and 4, and those of DUT 1 are 0, 1, 2 and 3; the image
    // starts on the fourth in each case.
    EXPECT_EQ(phys[0], 4u);  // the fourth good block
    EXPECT_EQ(phys[1], 3u);
    // The last logical block is an image block like the others.
    s->BlockNumTranslate(s->NumBlocksProgGet() - 1, phys);
    // The last logical block is 4013, and moving it by three gives 4016.
    EXPECT_EQ(phys[1], 4096u - 80u + 1u - 1u + 0u);
    h.CheckImagePages(0, h.Geo().imageBlocks);
  }
}

TEST(ListBlock, SmallImageSpace) {
  // MODE5 puts the list block in place of the image space's last block and
  // selects it for program and erase; MODE4 counts one block more.
  for (uint32_t number : {kMode4, kMode5}) {
    SCOPED_TRACE(number);
    Geometry geo;
    geo.imgBlocks = 100;
    SchemeHarness h(geo);
    // Both selection sets are cleared first, so any block found selected afterwards was selected
    // by the scheme during Build.
    h.Host().SectorSelectAll(0, false);
    h.Host().SectorSelectAll(1, false);
    BadBlockMgr* s = h.Build(number);
    const uint32_t n = number == kMode4 ? 101 : 100;
    EXPECT_EQ(s->NumBlocksProgGet(), n);
    EXPECT_EQ(s->NumBlocksReadGet(), 100u);
    const bool selects = number == kMode5;
    EXPECT_EQ(h.Host().SectorSelected(1, n - 1), selects);
    EXPECT_EQ(h.Host().SectorSelected(0, n - 1), selects);
    EXPECT_EQ(h.Host().SectorCommits() > 0, selects);
    h.PowerUp(BadBlocks{});
    uint32_t phys[4] = {};
    s->BlockNumTranslate(n - 1, phys);
    EXPECT_EQ(phys[0], 0u);
    s->BlockNumTranslate(n - 2, phys);
    // With no bad blocks the image is moved up by exactly one: logical 99 goes to 100 for MODE4,
    // and 98 to 99 for MODE5.
    EXPECT_EQ(phys[0], n - 1);
  }
}

TEST(ListBlock, StoppedPowerUpKeepsThePreviousLists) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kMode4);
  BadBlocks first;
  first[3] = {9};
  h.PowerUp(first);
  // Under this policy the first failure ends power-up, which PowerUp signals by returning true.
  // Block 0 in the second list provides the failure.
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  BadBlocks second;
  second[3] = {0, 9, 11};
  EXPECT_TRUE(h.PowerUp(second));
  ImagePageInfo info = h.Slice(0, 1);
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  s->PageDataGet(s->NumBlocksProgGet() - 1, 0, mode, data, info);
  // The page must still show the single entry 9 with a count of 2; taking over the second list
  // would give three entries and a count of 4.
  const Bytes want = ModeListPage(kMode4, first[3], h.Geo().PageBytes());
  EXPECT_EQ(Bytes(data[3], data[3] + want.size()), want);
}

// ---- List page at block 0 page 15 -------------------------------------------------

void PutLe(Bytes& p, size_t at, uint32_t v) {
  // Writes four bytes, lowest first; the caller makes sure that the page reaches at least to at +
  // 3.
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// CRC-32, polynomial 0x04C11DB7, most significant bit first, bit by bit:
// the augmented register over the bytes, complemented at both ends.
uint32_t ReferenceCrc(const uint8_t* d, size_t n) {
  // The first four bytes are loaded unconditionally, so n must be at least 4. Complementing them
  // has the effect of an all-ones start value.
  uint32_t r = ~((uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3]);
  for (size_t i = 4; i < n; ++i) {
    for (int k = 7; k >= 0; --k) {
      const bool top = (r & 0x80000000u) != 0;
      // The top bit has to be saved before the shift, which drops it, because it decides whether
      // the polynomial is applied.
      r = (r << 1) | ((d[i] >> k) & 1u);
      if (top) r ^= 0x04C11DB7u;
    }
  }
  // No trailing zero bits are shifted in, so the result differs from the usual CRC-32 forms with
  // this polynomial.
  return ~r;
}

Bytes PalmListPage(const std::vector<uint32_t>& bad, uint32_t mainBytes, uint32_t pageBytes, size_t crcAt) {
  Bytes p(pageBytes, 0xFF);
  const uint8_t start[] = {0xCE, 0xFA, 0xAD, 0xBA}, end[] = {0xAF, 0xDE, 0xFE, 0xCA};
  memcpy(p.data(), start, 4);
  PutLe(p, 4, static_cast<uint32_t>(bad.size()));
  // Entries take four bytes with the upper two zero. With three entries they lie at 8, 12 and 16,
  // and the end marker follows at 20.
  for (size_t j = 0; j < bad.size(); ++j) PutLe(p, 8 + 4 * j, bad[j] & 0xFFFF);
  memcpy(p.data() + 8 + 4 * bad.size(), end, 4);
  // The CRC must come last: it covers the whole main area, including the 0xFF fill behind the end
  // marker. It is stored in the spare area, outside the range it covers.
  PutLe(p, mainBytes + crcAt, ReferenceCrc(p.data(), mainBytes));
  return p;
}

TEST(PalmOne, CrcCheckValue) {
  const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // No scheme is built in this test, so the static initialisation is run directly before calc_crc.
  BBMgr_Skip_PalmOne::crc32_init();
  EXPECT_EQ(BBMgr_Skip_PalmOne::calc_crc(text, 9), 0x74527081u);
  // The reference is held to the same constant, which ties the page comparisons below to a fixed
  // value.
  EXPECT_EQ(ReferenceCrc(text, 9), 0x74527081u);
}

struct PalmGeo {
  uint32_t mainWords, spareWords;
  unsigned char width;
  // Position of the CRC within the spare area. A value of 1 leaves spare byte 0, the mark byte,
  // untouched.
  size_t crcAt;
  Bytes emptyCrc;  // spare bytes of the CRC over an empty list, when known
};

TEST(PalmOne, ListPageBytes) {
  const PalmGeo geos[] = {
      {2048, 64, 8, 1, {0xA0, 0x25, 0x62, 0xC5}},
      {512, 16, 8, 0, {0xB4, 0x03, 0xB6, 0x3E}},
      {1024, 32, 16, 0, {}},  // a 16-bit bus: the page in bytes, CRC after the main bytes
  };
  for (const PalmGeo& g : geos) {
    SCOPED_TRACE(g.mainWords);
    Geometry geo;
    geo.mainWords = g.mainWords;
    geo.spareWords = g.spareWords;
    geo.width = g.width;
    geo.imageBlocks = 1;
    SchemeHarness h(geo);
    BadBlockMgr* s = h.Build(kPalmOne);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), g.mainWords == 2048 ? 0u : 5u);
    // DUTs 0 and 3 have no bad blocks and so yield the empty list whose CRC bytes are known.
    BadBlocks bad;
    bad[1] = {7, 300, 4095};
    bad[2] = {1, 0x0F0F};
    EXPECT_FALSE(h.PowerUp(bad));
    ImagePageInfo info = h.Slice(0, 1);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    s->PageDataGet(0, 15, mode, data, info);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Words become bytes here: 1024 words on a 16-bit bus are 2048 bytes, as many as 2048 words on
    // an 8-bit bus.
    const uint32_t mainBytes = g.mainWords * g.width / 8;
    for (int d = 0; d < 4; ++d) {
      const Bytes want = PalmListPage(bad[d], mainBytes, geo.PageBytes(), g.crcAt);
      ASSERT_NE(data[d], nullptr);
      EXPECT_EQ(Bytes(data[d], data[d] + want.size()), want) << "DUT " << d;
      if (bad[d].empty() && !g.emptyCrc.empty()) {
        EXPECT_EQ(Bytes(data[d] + mainBytes + g.crcAt, data[d] + mainBytes + g.crcAt + 4), g.emptyCrc);
        if (g.crcAt == 1) {
          EXPECT_EQ(data[d][mainBytes], 0xFF) << "mark byte";
        }
      }
    }
    // The rest of block 0 is the image's.
    s->PageDataGet(0, 14, mode, data, info);
    // The mode still held PER_DUT from page 15, so COMMON shows that the scheme sets it on every
    // call. The pointer leads straight into the image, with no copy.
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(data[0], info.beg_data_p + 14 * geo.PageBytes());
  }
}

TEST(PalmOne, ThirdEarlyBadBlockFailsTheSocket) {
  SchemeHarness h;
  h.Build(kPalmOne);
  BadBlocks bad;
  bad[1] = {1, 2, 3};
  // Block 4 is not early, so DUT 3 has just the two that are allowed. DUT 1 has three, which gives
  // a single line for Skt3 and mask 0x02.
  bad[3] = {1, 3, 4};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.LogLines("Too many early bad blocks on Skt").size(), 1u);
  EXPECT_TRUE(h.LogHas("Too many early bad blocks on Skt3"));
  ASSERT_EQ(h.Host().FailReports().size(), 1u);
  EXPECT_EQ(h.Host().FailReports()[0].dutMask, 0x02);
  EXPECT_EQ(h.Host().FailReports()[0].op, AlgorithmTypes::READ);
}

TEST(PalmOne, TranslationPastTheDeviceRaisesInItsFile) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kPalmOne);
  BadBlocks bad;
  bad[0] = {4095};
  h.PowerUp(bad);
  uint32_t phys[4] = {};
  // The translation is bounded by the device and not by the scheme's block count, so 4094 is still
  // accepted. Block 4095 is bad, so logical 4095 would go to 4096 and raises.
  s->BlockNumTranslate(4094, phys);
  EXPECT_EQ(phys[0], 4094u);
  try {
    s->BlockNumTranslate(4095, phys);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 40u);
    EXPECT_EQ(r.file, "BBMgr_Skip_PalmOne");
  }
}

TEST(ListSchemes, DestructorsPrintTheirLineAndFreeTheirBuffers) {
  const std::pair<uint32_t, const char*> rows[] = {{kMode4, "BBMgr_MODE4: dtor\n"},
                                                   {kMode5, "BBMgr_MODE5: dtor\n"},
                                                   {kPalmOne, "BBMgr_Skip_PalmOne: dtor\n"}};
  for (const auto& row : rows) {
    SchemeHarness h;
    h.Build(row.first);
    h.PowerUp(BadBlocks{});
    // Capture starts after power-up, so the text holds only what destruction prints; position 0
    // below means that the scheme's own line comes first.
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    h.Destroy();
    const std::string text = plat::DebugPortText();
    // Capture is global, so it is switched off before the checks and does not carry over into
    // later tests.
    plat::DebugPortCapture(false);
    EXPECT_EQ(text.find(row.second), 0u) << text;
    EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
  }
}

TEST(PalmOne, RefusedHostMemoryStopsInitialisation) {
  SchemeHarness h;
  // The first host allocation succeeds and the second is refused, so the raise comes with one
  // buffer already obtained.
  h.Host().MemFailNth(2);
  try {
    h.Build(kPalmOne);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 31u);
    EXPECT_EQ(r.file, "BBMgr_Skip_PalmOne");
  }
}

}  // namespace
