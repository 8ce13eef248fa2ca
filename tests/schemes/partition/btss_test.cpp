// Scheme 237: the QMP layout with a per-DUT bad-block table (block 0, pages
// 0-2) and STAT page (page 3), each with a CRC-16 and a BCH parity per
// 512-byte sector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ecc/BchM13.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/SchemeHarness.h"
#include "tests/schemes/partition/Common.h"
#include "tests/schemes/partition/PartitionModel.h"

namespace {

using extb::kNone;
using extb::RaiseOf;
using extb::Translate;
using harness::BadBlocks;
using harness::Pattern;
using harness::SchemeHarness;
using partmodel::Part;
using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;

// 2048 main bytes and 64 spare bytes.
constexpr uint32_t kPage = 2112;

// The partitions leave 10, 20 and 96 spare blocks. The test for a short partition relies on the 10
// of the first.
const std::vector<Part> kLayout = {{0, 99, 90}, {100, 2999, 2880}, {3000, 4095, 1000}};

// Writes a complete valid setup; tests that need an error change it afterwards. The work space of
// 0x4200 bytes is eight pages of 2112 and the smallest size accepted, as 0x41FF raises in
// SettingsErrors.
void SetBtss(SchemeHarness& h, const std::vector<Part>& parts = kLayout) {
  partmodel::SetQmp(h.Host(), parts);
  for (int i = 1; i <= 16; ++i) h.Host().SettingSet("QMP Partition " + std::to_string(i) + " Attribute", 0);
  h.Host().WorkSpaceSizeSet(0x4200);
}

// CRC-16, polynomial 0x8005, start 0x4F4E, most significant bit first.
uint16_t Crc(const uint8_t* p, size_t n) {
  uint16_t crc = 0x4F4E;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    // The shift is done in int, and storing it back in 16 bits drops the bit that was shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x8005) : crc << 1;
  }
  return crc;
}

// BCH parity over GF(2^13), t = 8: the message bit by bit (byte 0 bit 7
// first) through a 104-bit division register by the generator; parity
// x^103 first.
void Bch(const uint8_t* msg, uint8_t* parity) {
  bool reg[104] = {};
  bool g[104];
  // Index k of the register and of g stands for x^k. The generator bytes start with the
  // coefficient of x^103; the leading x^104 is implied by the feedback.
  for (int i = 0; i < 104; ++i) g[103 - i] = (BchM13::_bgenpoly_data[i / 8] >> (7 - i % 8)) & 1;
  for (int i = 0; i < 512 * 8; ++i) {
    const bool fb = (((msg[i / 8] >> (7 - i % 8)) & 1) != 0) != reg[103];
    // On bools, != is an exclusive or. Counting k down keeps reg[k - 1] at its value from before
    // this step; counting up would carry one bit through the whole register.
    for (int k = 103; k > 0; --k) reg[k] = reg[k - 1] != (fb && g[k]);
    reg[0] = fb && g[0];
  }
  for (int i = 0; i < 13; ++i) {
    parity[i] = 0;
    for (int b = 0; b < 8; ++b) parity[i] |= static_cast<uint8_t>(reg[103 - (8 * i + b)] << (7 - b));
  }
}

// The parities start at 2052, 2066, 2080 and 2094, 13 bytes each. Bytes 2048 to 2051 and the byte
// behind each parity keep their 0xFF fill. Call this last, since the parity covers the CRC in the
// main area.
void Spare(Bytes& page) {
  for (int k = 0; k < 4; ++k) Bch(&page[512 * k], &page[2048 + 4 + 14 * k]);
}

// The expected table page: a four-byte mark, the count, the blocks with the high byte first, then
// the CRC with the low byte first. For {5, 700} the CRC covers bytes 0 to 9 and sits at 10 and 11.
// The count's high byte is fixed at 0, so the list may hold at most 255 blocks.
Bytes TablePage(const V& bad) {
  Bytes p(kPage, 0xFF);
  const uint8_t head[] = {0xBA, 0xDD, 0xB1, 0x0C, 0, static_cast<uint8_t>(bad.size())};
  memcpy(p.data(), head, 6);
  size_t at = 6;
  for (uint32_t b : bad) {
    p[at++] = static_cast<uint8_t>(b >> 8);
    p[at++] = static_cast<uint8_t>(b);
  }
  const uint16_t crc = Crc(p.data(), at);
  p[at] = static_cast<uint8_t>(crc);
  p[at + 1] = static_cast<uint8_t>(crc >> 8);
  Spare(p);
  return p;
}

// The expected STAT page depends on the DUT only through the number of bad blocks in byte 5. Its
// CRC has a fixed place, bytes 2020 and 2021, and covers everything before it, 0xFF fill included.
Bytes StatPage(uint32_t n) {
  Bytes p(kPage, 0xFF);
  const uint8_t head[16] = {'S', 'T', 'A', 'T', 0, static_cast<uint8_t>(n), 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  memcpy(p.data(), head, 16);
  for (int i = 1266; i < 1270; ++i) p[i] = 0;
  const uint16_t crc = Crc(p.data(), 2020);
  p[2020] = static_cast<uint8_t>(crc);
  p[2021] = static_cast<uint8_t>(crc >> 8);
  Spare(p);
  return p;
}

// Holds the pointers PageDataGet returned and not copies of the pages, so compare the bytes before
// the scheme is powered up again or destroyed.
struct Got {
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4];
};

// The mode starts as COMMON and the pointers as null, so a per-DUT answer must come from the call.
Got Page(SchemeHarness& h, uint32_t block, uint32_t page) {
  Got g{BadBlockMgr::DATA_MODE_COMMON, {nullptr, nullptr, nullptr, nullptr}};
  ImagePageInfo info = h.Slice(0, h.Geo().imageBlocks);
  h.Scheme()->PageDataGet(block, page, g.mode, g.data, info);
  return g;
}

// Block 0 carries the tables and the STAT page on pages 0 to 3; the filter keeps these out of
// comparisons with the image.
bool IsImagePage(uint32_t block, uint32_t page) {
  return block != 0 || page > 3;
}

// ---- Layout invariants -----------------------------------------------------------

class BtssLayout : public ::testing::TestWithParam<Pattern> {};

// Each seed gets a new harness and scheme, so no state passes from one list to the next, and the
// context names pattern and seed.
TEST_P(BtssLayout, KeepsTheLayoutInvariants) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SchemeHarness h;
    h.ContextSet(std::string(harness::PatternName(GetParam())) + "/" + std::to_string(seed));
    SetBtss(h);
    ASSERT_NE(h.Build(237), nullptr);
    h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), seed));
    h.CheckLayout(h.FailedDuts());
    if (GetParam() == Pattern::None) h.CheckImagePages(0, h.Geo().imageBlocks, 0, IsImagePage);
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, BtssLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<Pattern>& i) {
                           return harness::PatternName(i.param);
                         });

// ---- Golden pages -------------------------------------------------------------------

TEST(Btss, TableAndStatPagesPerDut) {
  SchemeHarness h;
  SetBtss(h);
  ASSERT_NE(h.Build(237), nullptr);
  // The lists have 0, 2, 3 and 1 entries, so the CRC lands at a different offset on each DUT, and
  // the empty list puts it right behind the count.
  const BadBlocks bad = {{{}, V{5, 700}, V{3000, 3001, 4095}, V{99}}};
  EXPECT_FALSE(h.PowerUp(bad));
  for (uint32_t pg = 0; pg < 4; ++pg) {
    SCOPED_TRACE(pg);
    const Got g = Page(h, 0, pg);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      ASSERT_NE(g.data[d], nullptr);
      // Pages 0 to 2 must be three identical copies of the table.
      const Bytes want = pg < 3 ? TablePage(bad[d]) : StatPage(static_cast<uint32_t>(bad[d].size()));
      EXPECT_EQ(Bytes(g.data[d], g.data[d] + kPage), want) << "DUT " << d;
    }
  }
  // Bytes 4-9 of DUT 1's table: the count and the list, big-endian.
  const Got g = Page(h, 0, 0);
  // 700 is 0x02BC, so its two bytes show the order, which a block below 256 such as 5 would show
  // less clearly.
  EXPECT_EQ(Bytes(g.data[1] + 4, g.data[1] + 10), (Bytes{0x00, 0x02, 0x00, 0x05, 0x02, 0xBC}));
  // Page 4 onward is the image's.
  h.CheckImagePages(0, 1, 0, IsImagePage);
}

TEST(Btss, StopAnswerKeepsTheMapsButRebuildsThePages) {
  SchemeHarness h;
  SetBtss(h);
  BadBlockMgr* s = h.Build(237);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{{}, {}, V{10}, {}}}));
  EXPECT_EQ(Translate(s, 10), (V{10, 10, 11, 10}));
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  // Block 0 on DUT 2's list is a failure, and under the Stop policy PowerUp reports true. The
  // pages are still expected to describe the new list.
  EXPECT_TRUE(h.PowerUp({{{}, {}, V{0, 20}, {}}}));
  EXPECT_EQ(Translate(s, 10), (V{10, 10, 11, 10}));
  const Got g = Page(h, 0, 0);
  EXPECT_EQ(Bytes(g.data[2], g.data[2] + kPage), TablePage(V{0, 20}));
}

// A layout whose partitions leave block 0 out has nowhere to put the table
// and STAT pages: Initialize refuses it, whether no partition starts at 0
// or the one that does holds no image block.
TEST(Btss, LayoutWithoutBlockZeroIsRefused) {
  const std::vector<std::vector<Part>> layouts = {{{10, 99, 80}}, {{0, 9, 0}, {10, 99, 80}}};
  for (const std::vector<Part>& parts : layouts) {
    SchemeHarness h;
    SetBtss(h, parts);
    const sim::HostRaise r = RaiseOf([&] { h.Build(237); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_NE(r.message.find("block 0"), std::string::npos) << r.message;
  }
}

TEST(Btss, SelectsBlockZeroAndTheImageRanges) {
  SchemeHarness h;
  // Partition 2 unused between two used ones; a used partition away from 0.
  partmodel::SetQmp(h.Host(), {{0, 99, 50}, {kNone, kNone, kNone}, {200, 299, 10}});
  for (int i = 1; i <= 16; ++i) h.Host().SettingSet("QMP Partition " + std::to_string(i) + " Attribute", 0);
  h.Host().WorkSpaceSizeSet(0x4200);
  ASSERT_NE(h.Build(237), nullptr);
  // The empty slot in the middle must not end the walk over the partitions: the third still
  // contributes 200 to 209.
  for (uint32_t b = 0; b < 4096; ++b)
    EXPECT_EQ(h.Host().SectorSelected(1, b), b < 50 || (b >= 200 && b < 210)) << b;
  EXPECT_EQ(h.Scheme()->HasSpecialBBmark(), 0);
  EXPECT_EQ(h.Scheme()->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 4096u);
}

TEST(Btss, ShortPartitionIsReportedWithItsIndexAndSocket) {
  SchemeHarness h;
  SetBtss(h);
  ASSERT_NE(h.Build(237), nullptr);
  BadBlocks bad;
  // Partition 0 has 100 blocks for 90 image blocks, so ten bad ones would fit and the eleventh is
  // too many: logical 89 would land on 100, past the end at 99.
  for (uint32_t b = 1; b <= 11; ++b) bad[3].push_back(b);
  h.PowerUp(bad);
  // DUT index 3 is bit 0x8 in the mask but DUT1 in the log, which counts down from 4.
  EXPECT_EQ(h.FailedDuts(), 0x8);
  EXPECT_TRUE(h.LogHas("Not enough blocks in partition 0 on DUT1 \n"));
}

// ---- Settings errors ---------------------------------------------------------------

struct BtssError {
  const char* name;
  std::vector<Part> parts;
  const char* removed;  // setting left out, or null
  uint32_t workSpace;
  uint32_t code;
  const char* message;
};

TEST(Btss, SettingsErrors) {
  // Partition 9 is unused in this layout, yet its Length must exist. The numbers in the messages
  // are unsigned, so 0xFFFFFFF0 appears as 4294967280.
  const BtssError cases[] = {
      {"MissingAttribute", kLayout, "QMP Partition 3 Attribute", 0x4200, 553,
       "Missing parameter: QMP Partition 3 Attribute"},
      {"MissingLength", kLayout, "QMP Partition 9 Length", 0x4200, 553,
       "Missing parameter: QMP Partition 9 Length"},
      {"EndBeyondDevice",
       {{0, 4097, 10}},
       nullptr,
       0x4200,
       553,
       "Partition End Address exceeds device size. Partition 1 (Start 0, End 4097, Length 10) reaches past "
       "the device's last block 4095."},
      {"StartBeyondDevice",
       {{4097, kNone, 10}},
       nullptr,
       0x4200,
       553,
       "Partition Start Address is invalid value. Partition 1 (Start 4097, End 4294967295, Length 10) "
       "reaches past the device's last block 4095."},
      {"StartNegative",
       {{0x80000000u, 10, 10}},
       nullptr,
       0x4200,
       553,
       "Partition Start Address is invalid value. Partition 1 (Start 2147483648, End 10, Length 10) reaches "
       "past the device's last block 4095."},
      {"LengthBeyondDevice",
       {{4000, 4095, 97}},
       nullptr,
       0x4200,
       553,
       "Partition Length is invalid value. Partition 1 (Start 4000, End 4095, Length 97) reaches past the "
       "device's last block 4095."},
      {"LengthNegative",
       {{10, 20, 0xFFFFFFF0u}},
       nullptr,
       0x4200,
       553,
       "Partition Length is invalid value. Partition 1 (Start 10, End 20, Length 4294967280) reaches past "
       "the device's last block 4095."},
      {"WorkSpaceShort", kLayout, nullptr, 0x41FF, 545, "Work Space not large enough, check Database !!!"},
  };
  for (const BtssError& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h;
    SetBtss(h, c.parts);
    // Must follow SetBtss, which sets its own work space and would overwrite the case's value.
    h.Host().WorkSpaceSizeSet(c.workSpace);
    if (c.removed != nullptr) h.Host().SettingRemove(c.removed);
    const sim::HostRaise r = RaiseOf([&] { h.Build(237); });
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(Btss, LimitBeyondTheTableRoomIsRefused) {
  harness::Geometry g;
  // The page's 2048 main bytes have room for the 6-byte head, two bytes per block and the 2-byte
  // CRC. With 1020 blocks that is exactly 2048; with 1021 it is 2050, so Build refuses the limit
  // before any list is known.
  g.badMax = 1021;
  SchemeHarness h(g);
  SetBtss(h);
  EXPECT_EQ(RaiseOf([&] { h.Build(237); }).code, 553u);
}

TEST(Btss, DestructorPrintsItsLineAndReturnsTheMaps) {
  SchemeHarness h;
  SetBtss(h);
  ASSERT_NE(h.Build(237), nullptr);
  h.PowerUp({});
  plat::DebugPortClear();
  h.Destroy();
  // Searching backwards from position 0 can match only there, so this tests that the text begins
  // with the two lines in this order.
  EXPECT_EQ(plat::DebugPortText().rfind("BBMgr_MPF_BTTS: dtor\nBBMgr_Qualcomm: dtor\n", 0), 0u)
      << plat::DebugPortText();
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

}  // namespace
