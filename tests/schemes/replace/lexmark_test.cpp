// Scheme 222: one-to-one image below a top reserve, chained replacements,
// the table in block 0 and its read-back as the bad-block scan.
#include <gtest/gtest.h>

#include <string>

#include "platform/ByteOrder.h"
#include "schemes/replace/BBMgr_Lexmark_RBA.h"
#include "tests/schemes/replace/TableTestCommon.h"

namespace {

using harness::SchemeHarness;
using namespace repl1;

constexpr uint32_t kDev = 1024;

// 2048 main bytes on a 16-bit bus, or 512 on an 8-bit bus; block 0 only in
// the host's image.
harness::Geometry Device(bool small = false) {
  harness::Geometry g;
  g.devBlocks = kDev;
  g.imgBlocks = kDev;
  g.imageBlocks = 1;
  if (small) g.width = 8, g.mainWords = 512, g.spareWords = 16, g.pagesPerBlk = 32;
  return g;
}

void Settings(SchemeHarness& h, uint32_t reserve = 16, uint32_t mode = 2) {
  h.Host().SettingSet("Lex: Manufactory ID", 0x2C);
  h.Host().SettingSet("Lex: Device ID", 0xDA);
  h.Host().SettingSet("Lex: Number of Reserved blocks", reserve);
  h.Host().SettingSet("Lex: Data Swap Mode", mode);
}

// CRC-16 with the reflected polynomial 0x8408, initial value 0xFFFF.
uint16_t Crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

// The spare chunk of a table sector, from the parities and CRC read plainly
// over the sector with every 4-byte group reversed.
Bytes Chunk(const uint8_t* sector) {
  Bytes r(512);
  for (int i = 0; i < 512; ++i) r[i] = sector[(i & ~3) + 3 - (i & 3)];
  const Parities p = ParitiesOf(r.data(), 512);
  uint32_t code = 0;
  for (int k = 0; k < 3; ++k) code |= uint32_t{p.cp[2 * k + 1]} << k | uint32_t{p.cp[2 * k]} << (16 + k);
  for (int k = 0; k < 9; ++k)
    code |= uint32_t{p.lp[2 * k + 1]} << (3 + k) | uint32_t{p.lp[2 * k]} << (19 + k);
  const uint8_t crc = static_cast<uint8_t>(Crc16(r.data(), 512));
  Bytes c = {0, crc, crc, crc};
  for (int k = 0; k < 3; ++k) {
    for (int b = 0; b < 4; ++b) c.push_back(static_cast<uint8_t>(code >> (8 * b)));
  }
  return c;
}

void Put(Bytes& p, size_t at, const Bytes& v) {
  std::copy(v.begin(), v.end(), p.begin() + static_cast<long>(at));
}

TEST(Lexmark, CrcAndCodeOfAZeroSector) {
  const Bytes zeros(512, 0);
  unsigned char chunk[16];
  BBMgrLexmarkRBA::SpareChunk(zeros.data(), chunk);
  EXPECT_EQ(Bytes(chunk, chunk + 16), (Bytes{0, 0x68, 0x68, 0x68, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Bytes msg(512);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 29 + (i >> 6));
  BBMgrLexmarkRBA::SpareChunk(msg.data(), chunk);
  EXPECT_EQ(Bytes(chunk, chunk + 16), Chunk(msg.data()));
}

TEST(Lexmark, EmptyTableOnLargePages) {
  SchemeHarness h(Device());
  Settings(h);
  ASSERT_NE(h.Build(222), nullptr);
  EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), kDev - 16);
  for (uint32_t b = kDev - 20; b < kDev; ++b) EXPECT_EQ(h.Host().SectorSelected(1, b), b < kDev - 16) << b;
  EXPECT_TRUE(h.LogHas("Only #-1 error-bits allowed at maximum per block\n"));
  EXPECT_TRUE(h.LogHas("#0 Block(s) from #0 DO NOT allow error-bits\n"));
  EXPECT_FALSE(h.PowerUp({}));
  ImagePageInfo info = h.Slice(0, 1);

  Bytes p0 = ImagePage(h, 0, 0);
  Put(p0, 68, {0x2C, 0xDA, 0, 0});
  Put(p0, 72, {0x00, 0x00, 0x01, 0x00});  // 1024 x 64 words per block
  Put(p0, 76, {0x00, 0x00, 0x00, 0x04});  // x 1024 blocks
  Put(p0, 104, {80, 0, 0, 0});
  Put(p0, 108, {0x00, 0xFC, 0x01, 0x00});  // 130048
  Put(p0, 132, {0x00, 0x08, 0x00, 0x00});
  Put(p0, 2048, Chunk(p0.data()));
  Bytes p63 = ImagePage(h, 0, 63);
  Put(p63, 2048 + 32, Chunk(p63.data() + 1024));
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(PageOf(h, 0, 0, d, info), p0) << d;
    EXPECT_EQ(PageOf(h, 0, 63, d, info), p63) << d;
  }
  h.CheckImagePages(0, 1, 0, [](uint32_t b, uint32_t pg) { return b != 0 || (pg != 0 && pg != 63); });
}

struct ModeCase {
  uint32_t mode;
  Bytes entry0;  // listed block 5, replacement D - 1
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << "mode " << c.mode;
}

class LexmarkModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LexmarkModes, EntriesInTheSwapModesByteOrder) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small ? "512-byte pages" : "2048-byte pages");
    SchemeHarness h(Device(small));
    Settings(h, 16, GetParam().mode);
    const uint32_t listPage = small ? 30 : 63, at = small ? 0 : 1024;
    // The image leaves the table's slots of the list page erased.
    Bytes image = h.Host().Image();
    const size_t slots = size_t{listPage} * h.Geo().PageBytes() + at;
    std::fill(image.begin() + static_cast<long>(slots), image.begin() + static_cast<long>(slots + 256), 0xFF);
    h.Host().ImageSet(image);
    ASSERT_NE(h.Build(222), nullptr);
    EXPECT_FALSE(h.PowerUp({{{}, V{5, 100}, {}, {}}}));
    EXPECT_EQ(Translate(h.Scheme(), 5), (V{5, kDev - 1, 5, 5}));
    EXPECT_EQ(Translate(h.Scheme(), 100), (V{100, kDev - 2, 100, 100}));
    h.CheckLayout();
    ImagePageInfo info = h.Slice(0, 1);
    const Bytes page = PageOf(h, 0, listPage, 1, info);
    EXPECT_EQ(Bytes(page.begin() + at, page.begin() + at + 4), GetParam().entry0);
    Bytes expect = ImagePage(h, 0, listPage);
    Put(expect, at, Bytes(page.begin() + at, page.begin() + at + 8));
    Put(expect, h.Geo().mainWords * h.Geo().width / 8 + (small ? 0 : 32), Chunk(expect.data() + at));
    EXPECT_EQ(page, expect);
    // Another socket's list page is the image's apart from its spare chunk.
    const Bytes other = PageOf(h, 0, listPage, 0, info);
    EXPECT_TRUE(std::equal(other.begin(), other.begin() + at + 8, ImagePage(h, 0, listPage).begin()));

    // The scan reads the table back.
    std::vector<std::vector<unsigned short>> words(4);
    unsigned short* data[4];
    for (int d = 0; d < 4; ++d) {
      const Bytes pg = PageOf(h, 0, listPage, d, info);
      for (uint32_t w = 0; w < h.Geo().mainWords + h.Geo().spareWords; ++w)
        words[d].push_back(small ? pg[w] : plat::BusWord(pg.data(), w));
      data[d] = words[d].data();
    }
    BadBlockMgr* s = h.Scheme();
    EXPECT_EQ(s->BB_QueryStyle(), 2);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    int block = -1, pg = -1;
    EXPECT_EQ(s->BB_TableGetNumPages(), 1);
    EXPECT_EQ(s->BB_TableQueryPage(0, block, pg), 1);
    EXPECT_EQ(block, 0);
    EXPECT_EQ(pg, static_cast<int>(listPage));
    EXPECT_EQ(s->BB_TableQueryPage(1, block, pg), 0);
    std::vector<unsigned char> bbi(kDev, 0);
    EXPECT_EQ(s->BB_GetBadBlockInfo(bbi.data()), 0);  // nothing read yet
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, data), 1);
    EXPECT_EQ(s->BB_GetBadBlockInfo(bbi.data()), 1);
    for (uint32_t b = 0; b < kDev; ++b) EXPECT_EQ(bbi[b], (b == 5 || b == 100) ? 0x2 : 0) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LexmarkModes,
    ::testing::Values(ModeCase{2, {0xFF, 0x03, 0x05, 0x00}}, ModeCase{0, {0x00, 0x05, 0x03, 0xFF}},
                      ModeCase{1, {0x05, 0x00, 0xFF, 0x03}}, ModeCase{7, {0x00, 0x05, 0x03, 0xFF}}),
    [](const ::testing::TestParamInfo<ModeCase>& i) { return "Mode" + std::to_string(i.param.mode); });

TEST(Lexmark, TranslationFollowsBadReplacements) {
  SchemeHarness h(Device());
  Settings(h);
  ASSERT_NE(h.Build(222), nullptr);
  // 5 gets 1023, which is listed and gets 1022.
  EXPECT_FALSE(h.PowerUp({{V{5, kDev - 1}, {}, {}, {}}}));
  EXPECT_EQ(Translate(h.Scheme(), 5)[0], kDev - 2);
  h.CheckLayout();
}

TEST(Lexmark, AReplacementCycleEndsInARaiseNotALoop) {
  SchemeHarness h(Device());
  Settings(h);
  h.Host().SettingSet("Lex: Next Block of Reserved Area", 10);
  ASSERT_NE(h.Build(222), nullptr);
  // 7 -> 9 -> 7 ...; 8 -> 8.
  EXPECT_FALSE(h.PowerUp({{V{7, 8, 9}, {}, {}, {}}}));
  EXPECT_EQ(RaiseOf([&] { Translate(h.Scheme(), 7); }).code, 40u);
  EXPECT_EQ(RaiseOf([&] { Translate(h.Scheme(), 8); }).code, 40u);
}

TEST(Lexmark, TooManyListedBlocksFailTheSocket) {
  struct {
    uint32_t reserve, listed, max;
  } cases[] = {{10, 11, 10}, {80, 65, 64}};
  for (const auto& c : cases) {
    SchemeHarness h(Device());
    Settings(h, c.reserve);
    ASSERT_NE(h.Build(222), nullptr);
    V bad;
    for (uint32_t b = 1; b <= c.listed; ++b) bad.push_back(3 * b);
    EXPECT_FALSE(h.PowerUp({{{}, {}, {}, bad}}));
    EXPECT_EQ(h.FailedDuts(), 0x8);
    EXPECT_TRUE(h.LogHas("Found too many bad blocks: " + std::to_string(c.listed) +
                         ", on DUT1, max allowed is " + std::to_string(c.max) + " \n"));
    // The failed socket has no physical blocks, the others translate.
    EXPECT_EQ(Translate(h.Scheme(), 3), (V{3, 3, 3, kNone}));
  }
}

TEST(Lexmark, SettingChecks) {
  struct {
    const char* remove;
    uint32_t reserve;
    const char* message;
  } cases[] = {
      {"Lex: Manufactory ID", 16, "Missed Special Feature 'Lex: Manufactory ID'"},
      {"Lex: Device ID", 16, "Missed Special Feature 'Lex: Device ID'"},
      {"Lex: Number of Reserved blocks", 16, "Missed Special Feature 'Lex: Number of Reserved blocks'"},
      {nullptr, kDev + 1, "the value of 'Lex: Number of Reserved blocks' is over range!"},
  };
  for (const auto& c : cases) {
    SchemeHarness h(Device());
    Settings(h, c.reserve);
    if (c.remove != nullptr) h.Host().SettingRemove(c.remove);
    const sim::HostRaise r = RaiseOf([&] { h.Build(222); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, "BBMgr_Lexmark_RBA");
  }
  SchemeHarness h(Device());
  Settings(h, kDev);
  ASSERT_NE(h.Build(222), nullptr);
  EXPECT_EQ(h.Scheme()->NumBlocksProgGet(), 0u);
}

TEST(Lexmark, EmptyListPageAndMissedSocket) {
  SchemeHarness h(Device());
  Settings(h);
  ASSERT_NE(h.Build(222), nullptr);
  std::vector<unsigned short> blank(1056, 0xFFFF);
  unsigned short* data[4] = {blank.data(), blank.data(), blank.data(), blank.data()};
  std::vector<unsigned char> bbi(kDev, 0xEE);
  h.Scheme()->BB_InitialHandleBBMark();
  EXPECT_EQ(h.Scheme()->BB_TableAnalyzeResult(0, data), 1);
  EXPECT_EQ(h.Scheme()->BB_GetBadBlockInfo(bbi.data()), 1);
  EXPECT_EQ(bbi, std::vector<unsigned char>(kDev, 0));
  // A slot naming a block past the device is passed over.
  blank[1024 / 2 + 1] = 0x1234;  // bytes 1026-1027: block 0x3412 in mode 2
  h.Scheme()->BB_InitialHandleBBMark();
  EXPECT_EQ(h.Scheme()->BB_TableAnalyzeResult(0, data), 1);
  EXPECT_EQ(h.Scheme()->BB_GetBadBlockInfo(bbi.data()), 1);
  EXPECT_EQ(bbi, std::vector<unsigned char>(kDev, 0));
  // An active socket without its page read: no result.
  data[2] = nullptr;
  h.Scheme()->BB_InitialHandleBBMark();
  h.Scheme()->BB_TableAnalyzeResult(0, data);
  EXPECT_EQ(h.Scheme()->BB_GetBadBlockInfo(bbi.data()), 0);
  h.ActiveMaskSet(0xB);
  EXPECT_EQ(h.Scheme()->BB_GetBadBlockInfo(bbi.data()), 1);
}

TEST(Lexmark, VerifyBudgets) {
  SchemeHarness h(Device());
  Settings(h);
  h.Host().SettingSet("Max Error Bits Per Block", 12);
  h.Host().SettingSet("No Error Bits Area: Start Block", 4);
  h.Host().SettingSet("No Error Bits Area: Num Blocks", 2);
  ASSERT_NE(h.Build(222), nullptr);
  EXPECT_TRUE(h.LogHas("#2 Block(s) from #4 DO NOT allow error-bits\n"));
  for (int b = 2; b < 8; ++b)
    EXPECT_EQ(h.Scheme()->ErrorBitsAllowedPerSector(b), (b == 4 || b == 5) ? 0u : 0xFFFFFFFFu);
  EXPECT_EQ(h.Scheme()->TotallyErrorBitsAllowedInBlock(1), 12u);
}

class LexmarkLayout : public ::testing::TestWithParam<harness::Pattern> {};

TEST_P(LexmarkLayout, KeepsTheLayoutInvariants) {
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    SchemeHarness h(Device());
    Settings(h, 80);
    h.ContextSet(std::string(harness::PatternName(GetParam())) + "/" + std::to_string(seed));
    ASSERT_NE(h.Build(222), nullptr);
    h.PowerUp(harness::MakePattern(GetParam(), h.Geo(), seed));
    h.CheckLayout(h.FailedDuts());
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, LexmarkLayout, ::testing::ValuesIn(harness::AllPatterns()),
                         [](const ::testing::TestParamInfo<harness::Pattern>& i) {
                           return harness::PatternName(i.param);
                         });

TEST(Lexmark, ReturnsItsHostBuffers) {
  SchemeHarness h(Device());
  Settings(h);
  const size_t before = h.Host().MemOutstandingBlocks();
  ASSERT_NE(h.Build(222), nullptr);
  EXPECT_FALSE(h.PowerUp({{V{9}, {}, {}, {}}}));
  h.Destroy();
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), before);
}

}  // namespace
