// Scheme 232: an IM file laid onto each socket around its bad blocks, the
// control and mapping-table pages patched with the socket's positions, the
// sector layout with its 4-bit BCH code, the re-marked top block and the
// page-check scan that finds it again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ecc/BchGenerator.h"
#include "schemes/ftl/BBMgr_MTK_WCT_V310.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;
using S = BBMgr_MTK_WCT_V310;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// 128 blocks of 4 pages, 2048 + 64 bytes per page unless told otherwise, on
// an 8- or 16-bit bus.
harness::Geometry Small(unsigned char width, uint32_t mainBytes = 2048, uint32_t spareBytes = 64) {
  harness::Geometry g;
  g.devBlocks = 128;
  g.imgBlocks = 128;
  g.pagesPerBlk = 4;
  g.badMax = 8;
  g.width = width;
  g.mainWords = mainBytes / (width / 8u);
  g.spareWords = spareBytes / (width / 8u);
  g.imageBlocks = 128;
  return g;
}

// The IM file of the tests, built from its tables. Words are written in
// the file's order: little-endian on an 8-bit bus, on a 16-bit bus the low
// half first, each half's high byte first.
struct Im {
  struct Entry {
    uint32_t start, count, flags, reserve;
  };
  struct Region {
    uint32_t e, h, groups, d, rvd, size;
    V table;  // (block << 8) | group
  };
  harness::Geometry geo;
  uint32_t header[12] = {};
  std::vector<Entry> boot, images;
  V list;
  std::vector<Region> regions;

  explicit Im(unsigned char width, uint32_t mainBytes = 2048, uint32_t spareBytes = 64)
      : geo(Small(width, mainBytes, spareBytes)) {
    header[0] = mainBytes | ((4u * mainBytes / 1024u) << 16);
    header[2] = width;
    header[3] = 0x500u | (3u << 16);
    header[4] = 1;
    header[8] = 0x40;
    header[9] = 0x100;
    header[10] = 0x200;
    boot = {{1, 2, 0, 0}, {3, 2, 0, 3}};
    images = {{5, 3, 0, 5},     {8, 4, 0x01, 0},  {12, 4, 0x40, 0},
              {16, 2, 0x10, 0}, {18, 1, 0x80, 0}, {20, 6, 0x04, 0}};
    for (uint32_t p = 0; p < 100; ++p) list.push_back(p + 10);
    regions = {{20,
                1,
                2,
                4,
                4,
                64,
                {60 << 8, 61 << 8 | 1, 62 << 8, 63 << 8 | 1, 64 << 8, 65 << 8 | 1, 66 << 8, 67 << 8 | 1,
                 70 << 8 | 1, 71 << 8}}};
  }
  bool Wide() const { return geo.width == 16; }
  void Word(Bytes& img, uint64_t off, uint32_t v) const {
    if (Wide()) {
      img[off] = static_cast<uint8_t>(v >> 8), img[off + 1] = static_cast<uint8_t>(v);
      img[off + 2] = static_cast<uint8_t>(v >> 24), img[off + 3] = static_cast<uint8_t>(v >> 16);
    } else {
      for (int i = 0; i < 4; ++i) img[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
  Bytes Build() const {
    Bytes img(size_t{geo.devBlocks} * geo.BlockBytes());
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 131u) ^ (i >> 8) ^ (i >> 17));
    uint32_t h[12];
    memcpy(h, header, sizeof h);
    h[11] = static_cast<uint32_t>(boot.size()) | static_cast<uint32_t>(images.size()) << 16;
    for (int i = 0; i < 12; ++i) Word(img, 4u * i, h[i]);
    // Tables are read page by page, main bytes only.
    auto scatter = [&](uint64_t off, const Bytes& bytes) {
      const uint64_t main = geo.mainWords * (geo.width / 8u), page = geo.PageBytes();
      for (uint8_t b : bytes) {
        while (off % page >= main) off += page - off % page;
        img[off++] = b;
      }
    };
    auto table = [&](uint32_t at, const std::vector<Entry>& t) {
      Bytes raw(16 * t.size());
      for (size_t i = 0; i < t.size(); ++i) {
        Word(raw, 16 * i, t[i].start), Word(raw, 16 * i + 4, t[i].count);
        Word(raw, 16 * i + 8, t[i].flags), Word(raw, 16 * i + 12, t[i].reserve);
      }
      scatter(at, raw);
    };
    table(header[8], boot);
    table(header[9], images);
    Bytes raw(4 + 4 * list.size());
    Word(raw, 0, static_cast<uint32_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) Word(raw, 4 + 4 * i, list[i]);
    scatter(header[10], raw);
    for (const Region& r : regions) {
      const uint64_t at = uint64_t{r.e} * geo.BlockBytes();
      const uint32_t w[12] = {r.h, r.groups, static_cast<uint32_t>(r.table.size()), r.d, 0, r.rvd, 0, r.size};
      for (int i = 0; i < 12; ++i) Word(img, at + 4 * i, w[i]);
      for (size_t k = 0; k < r.table.size(); ++k) Word(img, at + 48 + 4 * k, r.table[k]);
    }
    return img;
  }
};

struct Rig {
  Im im;
  SchemeHarness h;
  explicit Rig(const Im& i) : im(i), h(i.geo) { h.Host().ImageSet(im.Build()); }
  S* Build() { return static_cast<S*>(h.Build(232)); }
  const uint8_t* ImagePage(uint32_t block, uint32_t page) {
    return h.Host().Image().data() + (uint64_t{block} * im.geo.pagesPerBlk + page) * im.geo.PageBytes();
  }
  struct Page {
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4];
    const unsigned char* Of(int d) const { return mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d]; }
  };
  Page Get(uint32_t block, uint32_t page) {
    ImagePageInfo info = h.Slice(0, im.geo.devBlocks);
    Page p{BadBlockMgr::DATA_MODE_COMMON, {nullptr, nullptr, nullptr, nullptr}};
    h.Scheme()->PageDataGet(block, page, p.mode, p.data, info);
    return p;
  }
  // A control-page value as the target reads it.
  uint32_t Value(const unsigned char* p) const {
    if (im.Wide()) return (uint32_t{p[0]} << 8 | p[1]) | (uint32_t{p[2]} << 8 | p[3]) << 16;
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
};

V Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

// The sector code read plainly: bit s of the sector (byte s / 8, bit s % 8)
// is the coefficient of x^(4211 - s); the remainder's x^51 .. x^0 go to
// sector bits 4160 .. 4211.
Bytes RefSector(Bytes sec) {
  constexpr auto g = BchGenerator::Generator(13, 0x201B, 4);
  std::vector<int> r(52, 0);
  for (int s = 0; s < 4160; ++s) {
    const int fb = ((sec[s / 8] >> (s % 8)) & 1) ^ r[51];
    for (int k = 51; k > 0; --k) r[k] = r[k - 1] ^ (fb & g.c[k]);
    r[0] = fb & g.c[0];
  }
  for (int k = 0; k < 52; ++k) {
    const int s = 4160 + k;
    sec[s / 8] = static_cast<uint8_t>((sec[s / 8] & ~(1 << (s % 8))) | (r[51 - k] << (s % 8)));
  }
  return sec;
}

// The page as the controller expects it: sectors of 512 main bytes and
// their 16 spare bytes; with code, each sector's parity over device bytes.
Bytes RefPage(const uint8_t* imagePage, uint32_t pageBytes, bool wide, bool code, uint32_t mainBytes = 2048) {
  Bytes out(pageBytes, 0xFF);
  for (uint32_t i = 0; i < mainBytes / 512; ++i) {
    Bytes sec(528);
    memcpy(sec.data(), imagePage + 512 * i, 512);
    memcpy(sec.data() + 512, imagePage + mainBytes + 16 * i, 16);
    if (code) {
      if (wide)
        for (size_t k = 0; k < sec.size(); k += 2) std::swap(sec[k], sec[k + 1]);
      sec = RefSector(sec);
      if (wide)
        for (size_t k = 0; k < sec.size(); k += 2) std::swap(sec[k], sec[k + 1]);
    }
    std::copy(sec.begin(), sec.end(), out.begin() + 528 * i);
  }
  return out;
}

// ---- Sector code ------------------------------------------------------------------

TEST(MtkV310, SectorCodeGoldenVectorsAndStreamOrder) {
  Rig rig{Im(8)};
  S* s = rig.Build();
  ASSERT_NE(s, nullptr);
  Bytes ones(528, 0xFF);
  s->make_ecc_512_4bit_v31(ones.data());
  EXPECT_EQ(Bytes(ones.begin() + 520, ones.end()), (Bytes{0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}));
  EXPECT_EQ(Bytes(ones.begin(), ones.begin() + 520), Bytes(520, 0xFF));

  Bytes zeros(528, 0);
  zeros[526] = 0xA7;
  zeros[527] = 0x5C;
  s->make_ecc_512_4bit_v31(zeros.data());
  Bytes want(528, 0);
  want[526] = 0xA0;
  want[527] = 0x5C;
  EXPECT_EQ(zeros, want);

  Bytes msg(528);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  Bytes got = msg;
  s->make_ecc_512_4bit_v31(got.data());
  EXPECT_EQ(got, RefSector(msg));
}

// ---- Initialize -----------------------------------------------------------------------

struct RefusedCase {
  const char* name;
  std::function<void(Im&)> change;
  const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class MtkV310Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(MtkV310Refused, RaisesItsMessage) {
  Im im(8);
  GetParam().change(im);
  Rig rig(im);
  try {
    rig.Build();
    ADD_FAILURE() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, GetParam().message);
    EXPECT_EQ(r.file, "BBMgr_MTK_WCT_V310");
  }
}

const RefusedCase kRefused[] = {
    {"EccVersion2", [](Im& m) { m.header[3] = 0x500u | (2u << 16); }, "IM File is not supported"},
    {"FeatureSet", [](Im& m) { m.header[2] |= 0x100u; }, "IM File is not supported"},
    {"PageSize", [](Im& m) { m.header[0] = 4096u | (16u << 16); }, "IM File is unmatch with device"},
    {"IoWidth", [](Im& m) { m.header[2] = 16; }, "IM File is unmatch with device"},
    {"EmptyBootTable", [](Im& m) { m.boot.clear(); }, "Invalid parameter for GetImageData.\n"},
    {"EmptyImageTable", [](Im& m) { m.images.clear(); }, "Invalid parameter for GetImageData.\n"},
    {"EmptyControlList", [](Im& m) { m.list.clear(); }, "Invalid parameter for GetImageData.\n"},
    {"BootAreaWithBlock0",
     [](Im& m) {
       m.boot[0] = {0, 3, 0, 0};
     },
     "DummyBlk shouldn't be programmed!"},
    {"BImageNotLast", [](Im& m) { m.images[3].flags = 0x80; }, "B-Image is not the last code image"},
    {"UImageWithoutBImage", [](Im& m) { m.images[4].flags = 0; }, "U-Image is not the last code image"},
    {"RegionChainPastImage", [](Im& m) { m.images[5].count = 5; }, "IM File Error.\n"},
    {"AreaPastDevice", [](Im& m) { m.images[2].count = 200; }, "IM File Error.\n"},
    {"ZeroGroups", [](Im& m) { m.regions[0].groups = 0; }, "IM File Error.\n"},
    {"MoreDataBlocksThanEntries", [](Im& m) { m.regions[0].table.resize(3); }, "IM File Error.\n"},
};
INSTANTIATE_TEST_SUITE_P(All, MtkV310Refused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(MtkV310, TablesAcrossAPageEndAreReadFromTheNextPagesMainArea) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(int{width});
    Im im(width);
    im.header[8] = 2048 - 8;          // the boot table's second entry lies on page 1
    im.header[10] = 3 * 2112 + 2000;  // the control list runs from page 3 into page 4
    Rig rig(im);
    S* s = rig.Build();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_bootImages[1].startBlock, 3u);
    EXPECT_EQ(s->m_bootImages[1].reserveBlocks, 3u);
    EXPECT_EQ(s->m_ctrlInfo.size, 100u);
    EXPECT_EQ(s->m_ctrlInfo.phyBlkIdx[99], 109u);
    EXPECT_FALSE(rig.h.PowerUp({}));
    EXPECT_EQ(s->m_bootEnd[0], 20u);
  }
}

TEST(MtkV310, SelectsBlock0TheAreasAndTheRegionsBlocksOnly) {
  Rig rig{Im(8)};
  ASSERT_NE(rig.Build(), nullptr);
  std::set<uint32_t> want = {0};
  for (uint32_t b = 1; b <= 18; ++b) want.insert(b);
  for (uint32_t b = 21; b <= 25; ++b) want.insert(b);
  // Blocks from NumBlocksProgGet on are never programmed and keep the host's selection.
  for (uint32_t b = 0; b < 120; ++b) EXPECT_EQ(rig.h.Host().SectorSelected(1, b), want.count(b) == 1) << b;
}

// ---- Power-up mapping ---------------------------------------------------------------

TEST(MtkV310, MapsEveryAreaWithoutBadBlocks) {
  Rig rig{Im(8)};
  S* s = rig.Build();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(rig.h.PowerUp({}));
  rig.h.CheckLayout();
  const V map = rig.h.Map(0);
  // Re-marked top block, first boot area from block 0, the rest from the
  // control list (position p is block p + 10); image 2 rotated; the region
  // keeps its table's blocks and takes its top group-0 entry for the table.
  const V want = {127, 0, 1, 12, 13, 15, 16, 17, 20, 21, 22, 23, 27, 24, 25, 26, 28, 29, 30};
  EXPECT_EQ(V(map.begin(), map.begin() + 19), want);
  EXPECT_EQ(V(map.begin() + 21, map.begin() + 26), (V{71, 60, 61, 62, 63}));
  EXPECT_EQ(s->m_bootSecondStart[0], 8u);
  EXPECT_EQ(s->m_bootEnd[0], 20u);
  EXPECT_EQ(s->m_codeStartPos[0], 5u);
  EXPECT_EQ(s->m_codePrevPos[0], 4u);
  EXPECT_EQ(s->m_codeLastBlk[0], 9u);
  EXPECT_EQ(s->m_uImageIdx, 3);
  const uint32_t recs[5][3] = {{20, 39, 31}, {40, 55, 55}, {56, 71, 71}, {72, 79, 79}, {80, 83, 83}};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(s->m_codeRegion[0][j].firstPage, recs[j][0]) << j;
    EXPECT_EQ(s->m_codeRegion[0][j].endPage, recs[j][1]) << j;
    EXPECT_EQ(s->m_codeRegion[0][j].lastPage, recs[j][2]) << j;
  }
  EXPECT_EQ(s->m_logToPos[0][12], 17u);
  EXPECT_EQ(s->m_logToPos[0][13], 14u);
}

TEST(MtkV310, BadBlocksMoveBlocksByTheirAreasRules) {
  Im im(8);
  im.images[0].reserve = 0;
  Rig rig(im);
  S* s = rig.Build();
  ASSERT_NE(s, nullptr);
  // DUT 0: top two blocks bad. DUT 1: code image 0's third block (list
  // position 7, block 17) bad. DUT 2: a bad first-area block and a bad
  // listed block. DUT 3: the region's data block 61 and table block 71.
  const BadBlocks bad = {{V{126, 127}, V{17}, V{1, 13}, V{61, 71}}};
  EXPECT_FALSE(rig.h.PowerUp(bad));
  EXPECT_EQ(rig.h.FailedDuts(), 0);
  rig.h.CheckLayout();
  EXPECT_EQ(Translate(s, 0), (V{125, 127, 127, 127}));
  // Image 0 keeps position 7 for its third block, whose data goes to the
  // first free position behind the area; image 1 starts behind that.
  EXPECT_EQ(rig.h.Map(1)[7], 18u);
  EXPECT_EQ(s->m_logToPos[1][7], 7u);
  EXPECT_EQ(s->m_logToPos[1][8], 9u);
  EXPECT_EQ(s->m_logToPos[0][8], 8u);
  // DUT 2: the first area skips block 1; block 2 is not listed, so the
  // second area starts at list position 3, whose block 13 is bad.
  EXPECT_EQ(rig.h.Map(2)[1], 0u);
  EXPECT_EQ(rig.h.Map(2)[2], 2u);
  EXPECT_EQ(rig.h.Map(2)[3], 14u);
  EXPECT_EQ(rig.h.Map(2)[4], 15u);
  // DUT 3: data block 1 (group 1) takes entry 5; the table block falls to
  // entry 6 below the bad 71 and the group-1 entry 70.
  EXPECT_EQ(rig.h.Map(3)[23], 65u);
  EXPECT_EQ(rig.h.Map(3)[21], 66u);
  EXPECT_EQ(s->m_fsMapTableLen[3][21], 64u);
  EXPECT_EQ(s->m_fsMapTableLen[0][21], 0u);
}

TEST(MtkV310, SocketsShortOfBlocksFail) {
  struct Case {
    const char* name;
    std::function<void(Im&)> change;
    V bad;
  };
  const Case cases[] = {
      {"BootReserveExceeded", [](Im& m) { m.boot[1].reserve = 1; }, V{3, 4}},
      {"GroupReservesExhausted", [](Im&) {}, V{61, 65, 67, 70}},
      {"NoTableBlockLeft", [](Im&) {}, V{64, 66, 71}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Im im(8);
    c.change(im);
    Rig rig(im);
    ASSERT_NE(rig.Build(), nullptr);
    EXPECT_FALSE(rig.h.PowerUp({{{}, {}, c.bad, {}}}));
    EXPECT_EQ(rig.h.FailedDuts(), 0x4);
    EXPECT_TRUE(rig.h.LogHas("Not enough blocks on SKT 2 \n"));
    rig.h.CheckLayout(0x4);
  }
  // A stop answer ends power-up.
  Rig rig{Im(8)};
  ASSERT_NE(rig.Build(), nullptr);
  rig.h.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_TRUE(rig.h.PowerUp({{V{61, 65, 67, 70}, {}, {}, {}}}));
}

TEST(MtkV310, LayoutInvariantsOverBadBlockPatterns) {
  for (harness::Pattern p : harness::AllPatterns()) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      Rig rig{Im(8)};
      rig.h.ContextSet(std::string(harness::PatternName(p)) + "/" + std::to_string(seed));
      ASSERT_NE(rig.Build(), nullptr);
      rig.h.PowerUp(harness::MakePattern(p, rig.im.geo, seed));
      rig.h.CheckLayout(rig.h.FailedDuts());
    }
  }
}

// ---- Pages ----------------------------------------------------------------------------

TEST(MtkV310, ControlPagesCarryTheSocketsPositions) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(int{width});
    Rig rig{Im(width)};
    S* s = rig.Build();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(rig.h.PowerUp({{{}, V{15}, {}, {}}}));
    const uint32_t pb = rig.im.geo.PageBytes();
    for (int d : {0, 1}) {
      SCOPED_TRACE(d);
      // The built page, back in image layout (its code checked separately).
      auto built = [&](uint32_t block, uint32_t page) {
        const Rig::Page p = rig.Get(block, page);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        Bytes img(rig.ImagePage(block, page), rig.ImagePage(block, page) + pb);
        for (uint32_t i = 0; i < 4; ++i) memcpy(img.data() + 512 * i, p.Of(d) + 528 * i, 512);
        return img;
      };
      const Bytes brlyt = built(1, 1);
      EXPECT_EQ(rig.Value(&brlyt[0x0C]), 8u);
      EXPECT_EQ(rig.Value(&brlyt[0x10]), 20u);
      EXPECT_EQ(rig.Value(&brlyt[0x1C]), 8u);
      EXPECT_EQ(rig.Value(&brlyt[0x20]), 20u);
      EXPECT_EQ(memcmp(&brlyt[0x24], rig.ImagePage(1, 1) + 0x24, 2048 - 0x24), 0);

      const Bytes cbr = built(5, 0);
      EXPECT_EQ(rig.Value(&cbr[0x40]), 5u);

      const Bytes list = built(5, 2);
      EXPECT_EQ(rig.Value(&list[0x14]), 4u);
      EXPECT_EQ(rig.Value(&list[0x18]), 5u);
      EXPECT_EQ(rig.Value(&list[0x1C]), 9u);
      EXPECT_EQ(rig.Value(&list[0x34]), 40u);
      EXPECT_EQ(rig.Value(&list[0x38]), 55u);
      EXPECT_EQ(rig.Value(&list[0x44]), 56u);
      EXPECT_EQ(rig.Value(&list[0x48]), 71u);
      // The U-Image's slot and the B-Image behind it keep the image's bytes.
      EXPECT_EQ(memcmp(&list[0x54], rig.ImagePage(5, 2) + 0x54, 0x20), 0);

      const Bytes space = built(5, 3);
      const uint8_t* orig = rig.ImagePage(5, 3);
      EXPECT_EQ(rig.Value(&space[0x80]), 18u);
      EXPECT_EQ(rig.Value(&space[0x84]), 19u);
      EXPECT_EQ(rig.Value(&space[0x88]), 20u);
      EXPECT_EQ(rig.Value(&space[0x8C]), 20u);
      const V e0 = {rig.Value(&space[0x08]), rig.Value(&space[0x0C]), rig.Value(&space[0x10])};
      const V e1 = {rig.Value(&space[0x14]), rig.Value(&space[0x18]), rig.Value(&space[0x1C])};
      EXPECT_EQ(e0, (V{10, 13, 13}));
      EXPECT_EQ(e1, (V{14, 17, 17}));
      EXPECT_EQ(memcmp(&space[0x20], orig + 0x20, 0x60), 0);
      EXPECT_EQ(memcmp(&space[0x90], orig + 0x90, 0x7C), 0);
      uint32_t sum = rig.Value(&space[0]) + rig.Value(&space[4]) + rig.Value(&space[0x108]);
      for (uint32_t at = 0x08; at < 0x108; at += 4) sum += rig.Value(&space[at]);
      EXPECT_EQ(rig.Value(&space[0x10C]), sum);

      // Image 1's block table: list positions of logical 9 .. 12; page 1
      // lies beyond its entries and is the image's page as it is.
      const Bytes table = built(8, 0);
      EXPECT_EQ((V{rig.Value(&table[0]), rig.Value(&table[4]), rig.Value(&table[8]), rig.Value(&table[12])}),
                (V{11, 12, 13, 17}));
      EXPECT_EQ(memcmp(&table[16], rig.ImagePage(8, 0) + 16, 2048 - 16), 0);
      const Rig::Page beyond = rig.Get(8, 1);
      EXPECT_EQ(beyond.mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(Bytes(beyond.data[0], beyond.data[0] + pb),
                RefPage(rig.ImagePage(8, 1), pb, width == 16, false));
    }
    // Every built page carries the sector code over its patched bytes.
    const Rig::Page p = rig.Get(5, 3);
    Bytes img(rig.ImagePage(5, 3), rig.ImagePage(5, 3) + pb);
    for (uint32_t i = 0; i < 4; ++i) memcpy(img.data() + 512 * i, p.Of(1) + 528 * i, 512);
    EXPECT_EQ(Bytes(p.Of(1), p.Of(1) + pb), RefPage(img.data(), pb, width == 16, true));
  }
}

TEST(MtkV310, PatchedMappingTableIsServedPerSocketWithFreshCode) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(int{width});
    Rig rig{Im(width)};
    ASSERT_NE(rig.Build(), nullptr);
    EXPECT_FALSE(rig.h.PowerUp({{{}, V{61}, {}, {}}}));
    const uint32_t pb = rig.im.geo.PageBytes();
    const Rig::Page p = rig.Get(21, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Entry 5 (group 1) replaced data block 1: M = 5 / 2 at table byte 2 and
    // M + 1 at byte 64 + 2 - 16.
    Bytes table(rig.ImagePage(21, 0), rig.ImagePage(21, 0) + pb);
    const bool wide = width == 16;
    table[2] = wide ? 0x00 : 0x02, table[3] = wide ? 0x02 : 0x00;
    table[50] = wide ? 0x00 : 0x03, table[51] = wide ? 0x03 : 0x00;
    EXPECT_EQ(Bytes(p.Of(1), p.Of(1) + pb), RefPage(table.data(), pb, wide, true));
    // DUT 0 has no replacement: the image's page and spare bytes as they are.
    EXPECT_EQ(Bytes(p.Of(0), p.Of(0) + pb), RefPage(rig.ImagePage(21, 0), pb, wide, false));
    // The table ends on page 0; page 1 of the block is not the table's.
    EXPECT_EQ(rig.Get(21, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
    // Image pages go out in sector layout, their tail untouched.
    const Rig::Page data = rig.Get(23, 2);
    EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_COMMON);
    const Bytes want = RefPage(rig.ImagePage(23, 2), pb, wide, false);
    EXPECT_EQ(Bytes(data.data[0], data.data[0] + pb), want);
  }
}

TEST(MtkV310, FourKilobytePagesHoldEightSectors) {
  Rig rig{Im(8, 4096, 224)};
  ASSERT_NE(rig.Build(), nullptr);
  EXPECT_FALSE(rig.h.PowerUp({}));
  const uint32_t pb = 4096 + 224;
  const Rig::Page data = rig.Get(23, 2);
  EXPECT_EQ(Bytes(data.data[0], data.data[0] + pb), RefPage(rig.ImagePage(23, 2), pb, false, false, 4096));
  const Rig::Page cbr = rig.Get(5, 0);
  Bytes img(rig.ImagePage(5, 0), rig.ImagePage(5, 0) + pb);
  for (uint32_t i = 0; i < 8; ++i) memcpy(img.data() + 512 * i, cbr.Of(2) + 528 * i, 512);
  EXPECT_EQ(rig.Value(&img[0x40]), 5u);
  const Bytes want = RefPage(img.data(), pb, false, true, 4096);
  EXPECT_EQ(Bytes(cbr.Of(2), cbr.Of(2) + pb), want);
  EXPECT_EQ(Bytes(want.begin() + 8 * 528, want.end()), Bytes(96, 0xFF));
}

TEST(MtkV310, SpacePageOfASingleCodeImage) {
  for (uint32_t flags : {0x00u, 0x90u}) {
    SCOPED_TRACE(flags);
    Im im(8);
    im.images = {{5, 3, flags, 0}};
    im.regions.clear();
    Rig rig(im);
    S* s = rig.Build();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(rig.h.PowerUp({}));
    const Rig::Page p = rig.Get(5, 3);
    Bytes page(rig.ImagePage(5, 3), rig.ImagePage(5, 3) + 2112);
    for (uint32_t i = 0; i < 4; ++i) memcpy(page.data() + 512 * i, p.Of(0) + 528 * i, 512);
    const uint8_t* orig = rig.ImagePage(5, 3);
    // Image 0 takes list positions 5 .. 7.
    const V special = flags == 0 ? V{kNone, kNone, kNone, kNone} : V{5, 7, 5, 7};
    EXPECT_EQ(
        (V{rig.Value(&page[0x80]), rig.Value(&page[0x84]), rig.Value(&page[0x88]), rig.Value(&page[0x8C])}),
        special);
    EXPECT_EQ(memcmp(&page[0], orig, 0x80), 0);
    EXPECT_EQ(memcmp(&page[0x90], orig + 0x90, 0x7C), 0);
    uint32_t sum = 0;
    for (uint32_t at = 0; at < 0x10C; at += 4) sum += rig.Value(&page[at]);
    EXPECT_EQ(rig.Value(&page[0x10C]), sum);
  }
}

TEST(MtkV310, ReMarkedBlockPage) {
  for (unsigned char width : {8, 16}) {
    SCOPED_TRACE(int{width});
    Im im(width);
    Rig rig(im);
    if (width == 16) rig.h.Host().SettingSet("MTK: Rmark pattern BI", 0x5AA5);
    ASSERT_NE(rig.Build(), nullptr);
    EXPECT_FALSE(rig.h.PowerUp({}));
    const Rig::Page p = rig.Get(0, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON);
    Bytes want(rig.im.geo.PageBytes(), 0xFF);
    const std::string text = width == 8 ? "REMARKED BLOCK" : "ERAMKRDEB OLKC";
    memcpy(want.data(), text.data(), text.size());
    want[0x200] = width == 8 ? 0x34 : 0x5A;
    want[0x201] = width == 8 ? 0x12 : 0xA5;
    EXPECT_EQ(Bytes(p.data[0], p.data[0] + want.size()), want);
    const Rig::Page other = rig.Get(0, 3);
    EXPECT_EQ(Bytes(other.data[0], other.data[0] + want.size()), Bytes(want.size(), 0xFF));
  }
}

// ---- Page-check scan ------------------------------------------------------------------

TEST(MtkV310, ScanFindsTheReMarkedTopBlock) {
  Rig rig{Im(8)};
  S* s = rig.Build();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->BB_QueryStyle(), 1);
  EXPECT_EQ(s->BB_MarkGetNumPages(7), 2);
  std::vector<unsigned short> data(2112, 0xFF), mask(2112, 0);
  int page = -1;
  s->BB_MarkQueryPage(1, 7, page, data.data(), mask.data());
  EXPECT_EQ(page, 0);
  EXPECT_EQ((V{data[0x200], data[0x201], mask[0x200], mask[0x201]}), (V{0x34, 0x12, 0xFF00, 0xFF00}));

  // Per block and DUT: 'R' re-marked, 'U' unmarked, 'X' neither indicator.
  auto scan = [&](const std::function<char(uint32_t, int)>& state) {
    for (uint32_t b = 0; b < 128; ++b) {
      std::vector<unsigned short> ff(2112, 0), bi(2112, 0);
      for (int d = 0; d < 4; ++d) {
        const char c = state(b, d);
        if (c != 'U') ff[0x200] |= 1u << d, ff[0x201] |= 1u << d;
        if (c != 'R') bi[0x200] |= 1u << d, bi[0x201] |= 1u << d;
      }
      s->BB_MarkAnalyzePageResult(0, static_cast<int>(b), ff.data());
      s->BB_MarkAnalyzePageResult(1, static_cast<int>(b), bi.data());
    }
  };
  // DUT d has d blocks of neither indicator above its re-marked block and a
  // worn block 40; the others are blank.
  scan([](uint32_t b, int d) { return b > 127u - d || b == 40 ? 'X' : b == 127u - d ? 'R' : 'U'; });
  std::vector<unsigned char> info(128, 0);
  ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
  for (uint32_t b = 0; b < 128; ++b) {
    unsigned char want = b == 40 ? 0xF : 0;
    for (int d = 0; d < 4; ++d)
      if (b > 127u - d) want |= static_cast<unsigned char>(1u << d);
    EXPECT_EQ(info[b], want) << b;
  }
  // A fresh device: the topmost block is unmarked.
  scan([](uint32_t, int) { return 'U'; });
  EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);
  EXPECT_EQ(s->m_markScanFailed, 1);
  // Neither indicator anywhere on socket 1 (DUT 3); DUT 2 switched off.
  rig.h.Host().SocketStateSet(4, 2);
  scan([](uint32_t b, int d) { return d == 3 ? 'X' : d == 2 ? 'U' : b == 127 ? 'R' : 'U'; });
  EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);
  EXPECT_TRUE(
      rig.h.LogHas("BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 1\n"));
  try {
    s->BB_MarkAnalyzePageResult(0, 128, data.data());
    ADD_FAILURE() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.message, "Parament Error");
  }
}

}  // namespace
