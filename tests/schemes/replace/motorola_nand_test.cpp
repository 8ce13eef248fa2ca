// Scheme 174: user blocks with replacements counted up from below the
// reserve, five table blocks on the highest good blocks, the two-bit BBT,
// the 16-bit BBM, their spare code and markers, and the special mark table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "schemes/replace/BBMgr_Motorola_NAND.h"
#include "tests/schemes/replace/Common.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;
using repl2::BlockSlice;
using repl2::Bytes;
using repl2::PageOf;
using repl2::RaiseOf;
using repl2::Translate;
using repl2::V;

// 2048 blocks of 8 pages, at most 40 bad; 8-bit bus with 2048 + 64 bytes.
harness::Geometry Moto(unsigned char width = 8, uint32_t mainWords = 2048, uint32_t spareWords = 64) {
  harness::Geometry g;
  g.devBlocks = 2048;
  g.imgBlocks = 2048;
  g.pagesPerBlk = 8;
  g.badMax = 40;
  g.mainWords = mainWords;
  g.spareWords = spareWords;
  g.width = width;
  return g;
}

// The code of 512 bytes read plainly from its definition, bit by bit.
Bytes RefHamming(const uint8_t* data, int type) {
  uint32_t wlp[16] = {}, wcp[8] = {};
  for (uint32_t k = 0; k < 256; ++k) {
    const uint32_t w = type == 1 ? data[2 * k] | data[2 * k + 1] << 8 : data[2 * k] << 8 | data[2 * k + 1];
    for (uint32_t bit = 0; bit < 16; ++bit) {
      const uint32_t v = (w >> bit) & 1;
      for (uint32_t a = 0; a < 8; ++a) wlp[2 * a + ((k >> a) & 1)] ^= v;
      for (uint32_t b = 0; b < 4; ++b) wcp[2 * b + ((bit >> b) & 1)] ^= v;
    }
  }
  auto pack = [](std::initializer_list<uint32_t> bits) {
    uint8_t v = 0;
    for (uint32_t b : bits) v = static_cast<uint8_t>(v << 1 | b);
    return v;
  };
  return {pack({wlp[6], wlp[4], wlp[2], wlp[0], wcp[6], wcp[4], wcp[2], wcp[0]}),
          pack({wlp[7], wlp[5], wlp[3], wlp[1], wcp[7], wcp[5], wcp[3], wcp[1]}),
          pack({wlp[15], wlp[13], wlp[11], wlp[9], wlp[14], wlp[12], wlp[10], wlp[8]})};
}

TEST(MotorolaNand, HammingCodeOfItsSectors) {
  uint8_t ecc[3];
  const Bytes zeros(512, 0);
  BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(zeros.data(), ecc, 1);
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0, 0, 0}));
  Bytes msg(512);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  for (int type : {1, 2}) {
    BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(msg.data(), ecc, type);
    EXPECT_EQ(Bytes(ecc, ecc + 3), RefHamming(msg.data(), type)) << type;
    Bytes one(512, 0);
    one[301] = 0x40;
    BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(one.data(), ecc, type);
    EXPECT_EQ(Bytes(ecc, ecc + 3), RefHamming(one.data(), type)) << type;
  }
}

// Main bytes, the spare code and the marker of one table page.
void ExpectTablePage(const Bytes& p, uint32_t mainBytes, const char* marker, int width) {
  const uint32_t sectors = mainBytes / 512;
  for (uint32_t s = 0; s < sectors; ++s) {
    const Bytes e = RefHamming(p.data() + 512 * s, width == 8 ? 1 : 2);
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t at = width == 8 ? 40 + 3 * s + i : (40 + 3 * s + i) ^ 1;
      EXPECT_EQ(p[mainBytes + at], e[i]) << "sector " << s;
    }
  }
  if (marker != nullptr) {
    EXPECT_EQ(std::string(p.end() - 4, p.end()), marker);
    EXPECT_EQ(p[mainBytes + 1], 0x00);
  }
}

TEST(MotorolaNand, NoBadBlocksLaysOutUserAndTableBlocks) {
  SchemeHarness h(Moto());
  BadBlockMgr* s = h.Build(174);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->HasSpecialBBmark(), 1);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
  EXPECT_EQ(static_cast<BBMgr_Motorola_NAND*>(s)->BbmPages(), 3u);
  EXPECT_EQ(Translate(s, 2002), (V{2002, 2002, 2002, 2002}));
  const uint32_t tables[5] = {2047, 2046, 2045, 2044, 2043};
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(Translate(s, 2003 + k), V(4, tables[k])) << k;
  h.CheckLayout();
  h.CheckImagePages(0, 4);
  for (uint32_t b = 2003; b < 2008; ++b) EXPECT_TRUE(h.Host().SectorSelected(1, b));
  EXPECT_FALSE(h.Host().SectorSelected(1, 2008));
  EXPECT_TRUE(h.Host().SectorSelected(0, 2047));

  const harness::Geometry g = h.Geo();
  BlockSlice slice(g, 2003, 5);
  const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
  for (uint32_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    BadBlockMgr::DATA_MODE_E mode;
    const Bytes p0 = PageOf(s, 2003 + k, 0, 1, slice.info, g.PageBytes(), &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Bytes(p0.begin(), p0.begin() + 2048), Bytes(2048, 0xFF));
    ExpectTablePage(p0, 2048, markers[k], 8);
    const uint32_t tablePages = k < 3 ? 1 : 3;
    for (uint32_t pg = 1; pg < 8; ++pg) {
      const Bytes p = PageOf(s, 2003 + k, pg, 1, slice.info, g.PageBytes());
      if (pg < tablePages) {
        ExpectTablePage(p, 2048, nullptr, 8);
        EXPECT_EQ(p[2047], 0xFF);
      } else {
        EXPECT_EQ(p, Bytes(g.PageBytes(), 0xFF)) << pg;
      }
    }
  }
}

TEST(MotorolaNand, ReplacementsTablesAndMovedTableBlocks) {
  SchemeHarness h(Moto());
  BadBlockMgr* s = h.Build(174);
  ASSERT_NE(s, nullptr);
  const BadBlocks bad = {{V{10}, V{10, 20, 2003}, V{2047}, V{}}};
  EXPECT_FALSE(h.PowerUp(bad));
  h.CheckLayout();
  EXPECT_EQ(Translate(s, 10), (V{2003, 2004, 10, 10}));
  EXPECT_EQ(Translate(s, 20), (V{20, 2005, 20, 20}));
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(Translate(s, 2003 + k)[2], 2046 - k);

  const harness::Geometry g = h.Geo();
  BlockSlice slice(g, 2003, 5);
  const Bytes bbt0 = PageOf(s, 2004, 0, 0, slice.info, g.PageBytes());
  EXPECT_EQ(bbt0[2], 0xCF);
  EXPECT_EQ(bbt0[3], 0xFF);
  const Bytes bbt1 = PageOf(s, 2003, 0, 1, slice.info, g.PageBytes());
  EXPECT_EQ(bbt1[2], 0xCF);
  EXPECT_EQ(bbt1[5], 0xFC);    // block 20
  EXPECT_EQ(bbt1[500], 0x3F);  // block 2003
  const Bytes bbt2 = PageOf(s, 2005, 0, 2, slice.info, g.PageBytes());
  EXPECT_EQ(bbt2[511], 0x3F);  // block 2047
  ExpectTablePage(bbt2, 2048, "t1Bb", 8);

  const Bytes bbm0 = PageOf(s, 2006, 0, 0, slice.info, g.PageBytes());
  EXPECT_EQ(Bytes(bbm0.begin() + 18, bbm0.begin() + 24), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}));
  const Bytes bbm1 = PageOf(s, 2007, 0, 1, slice.info, g.PageBytes());
  EXPECT_EQ(Bytes(bbm1.begin() + 20, bbm1.begin() + 22), (Bytes{0x01, 0x00}));
  EXPECT_EQ(Bytes(bbm1.begin() + 40, bbm1.begin() + 42), (Bytes{0x02, 0x00}));
  EXPECT_EQ(Bytes(bbm1.begin() + 2 * 2003 - 2048, bbm1.begin() + 2 * 2003 - 2048 + 2), (Bytes{0xFF, 0xFF}));
  ExpectTablePage(bbm1, 2048, "m1Bb", 8);
}

TEST(MotorolaNand, SixteenBitTablesAndMarkTable) {
  SchemeHarness h(Moto(16, 1024, 32));
  h.Host().SettingSet("Special BB Mark Valid", 1);
  h.Host().SettingSet("Bad Block Marker Offset", 2);
  h.Host().SettingSet("Bad Block Mark Masks", 2);
  BadBlockMgr* s = h.Build(174);
  ASSERT_NE(s, nullptr);
  const unsigned short* mark = s->GetSpecialBBmark();
  ASSERT_NE(mark, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(mark[i], i == 0 || i == 2 ? 5 : i == 63 ? 15 : 0) << i;

  EXPECT_FALSE(h.PowerUp({{V{10, 300}, V{}, V{}, V{}}}));
  const harness::Geometry g = h.Geo();
  BlockSlice slice(g, 2003, 5);
  const Bytes bbt = PageOf(s, 2003, 0, 0, slice.info, g.PageBytes());
  // Block 10: word 1, bits 4 and 5, the word high byte first.
  EXPECT_EQ(Bytes(bbt.begin() + 2, bbt.begin() + 4), (Bytes{0xFF, 0xCF}));
  // Block 300: word 37, bits 8 and 9.
  EXPECT_EQ(Bytes(bbt.begin() + 74, bbt.begin() + 76), (Bytes{0xFC, 0xFF}));
  ExpectTablePage(bbt, 2048, "fN0i", 16);
  const Bytes bbm = PageOf(s, 2006, 0, 0, slice.info, g.PageBytes());
  EXPECT_EQ(Bytes(bbm.begin() + 20, bbm.begin() + 22), (Bytes{0x00, 0x00}));
  EXPECT_EQ(Bytes(bbm.begin() + 600, bbm.begin() + 602), (Bytes{0x00, 0x01}));
  ExpectTablePage(bbm, 2048, "bB0m", 16);
}

TEST(MotorolaNand, MarkTableVariants) {
  struct Case {
    unsigned char width;
    uint32_t mainWords, valid, offset, masks;
    std::vector<std::pair<int, int>> set;  // entries other than 0 (63 is always 15)
  };
  const Case cases[] = {
      {8, 2048, 0, 0, 0, {{0, 3}}},
      {8, 512, 1, 7, 0, {{0, 3}, {5, 3}, {7, 3}}},
      {16, 1024, 1, 6, 0, {{0, 1}, {6, 1}}},
      {16, 256, 1, 6, 1, {{0, 3}, {5, 3}, {6, 3}}},
  };
  for (const Case& c : cases) {
    SchemeHarness h(Moto(c.width, c.mainWords, c.width == 8 ? 64 : 32));
    h.Host().SettingSet("Special BB Mark Valid", c.valid);
    h.Host().SettingSet("Bad Block Marker Offset", c.offset);
    h.Host().SettingSet("Bad Block Mark Masks", c.masks);
    BadBlockMgr* s = h.Build(174);
    ASSERT_NE(s, nullptr);
    std::vector<int> want(64, 0);
    want[63] = 15;
    for (auto [i, v] : c.set) want[i] = v;
    EXPECT_EQ(std::vector<int>(s->GetSpecialBBmark(), s->GetSpecialBBmark() + 64), want)
        << int(c.width) << "/" << c.mainWords;
  }
}

TEST(MotorolaNand, SmallDeviceBlockMapCoversTheLastBlocks) {
  // 1000 blocks of 512 bytes: the map needs four pages, 2 x 1000 / 512
  // rounded up, for the entries of blocks 768 and up.
  harness::Geometry g = Moto(8, 512, 16);
  g.devBlocks = g.imgBlocks = 1000;
  g.badMax = 10;
  SchemeHarness h(g);
  BadBlockMgr* s = h.Build(174);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<BBMgr_Motorola_NAND*>(s)->BbmPages(), 4u);
  EXPECT_FALSE(h.PowerUp({{V{984}, V{}, V{}, V{}}}));
  EXPECT_EQ(Translate(s, 984)[0], 985u);
  BlockSlice slice(g, 985, 5);
  const Bytes bbm = PageOf(s, 988, 3, 0, slice.info, g.PageBytes());
  EXPECT_EQ(Bytes(bbm.begin() + 2 * 984 - 1536, bbm.begin() + 2 * 984 - 1536 + 2), (Bytes{0x00, 0x00}));
  // The code does not fit a 16-byte spare: the spare stays blank apart from
  // the marker page's byte 1.
  const Bytes bbm1 = PageOf(s, 988, 1, 0, slice.info, g.PageBytes());
  EXPECT_EQ(Bytes(bbm1.begin() + 512, bbm1.end()), Bytes(16, 0xFF));
}

TEST(MotorolaNand, BadValuesRaise) {
  {
    harness::Geometry g = Moto();
    g.imgBlocks = 2049;
    SchemeHarness h(g);
    const sim::HostRaise r = RaiseOf([&] { h.Build(174); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "Image blks exceed device blks");
    EXPECT_EQ(r.file, "BBMgr_Motorola_NAND");
  }
  {
    harness::Geometry g = Moto();
    g.imgBlocks = 2005;  // reaches the replacement blocks from 2003 on
    SchemeHarness h(g);
    EXPECT_EQ(RaiseOf([&] { h.Build(174); }).message, "Image blks do not fit the table layout");
  }
  {
    SchemeHarness h(Moto());
    h.Host().SettingSet("Special BB Mark Valid", 1);
    h.Host().SettingSet("Bad Block Marker Offset", 63);
    EXPECT_EQ(RaiseOf([&] { h.Build(174); }).message, "Bad Block Marker Offset out of range");
  }
  {
    harness::Geometry g = Moto();
    g.devBlocks = g.imgBlocks = 8200;
    g.pagesPerBlk = 64;
    SchemeHarness h(g);
    ASSERT_NE(h.Build(174), nullptr);
    const sim::HostRaise r = RaiseOf([&] { h.PowerUp({}); });
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "BBM table is larger than one block");
  }
}

TEST(MotorolaNand, ShortImageAndMissingMarkTable) {
  harness::Geometry g = Moto();
  g.imgBlocks = 1000;
  SchemeHarness h(g);
  h.Host().MemFailNth(1);
  BadBlockMgr* s = h.Build(174);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->HasSpecialBBmark(), 0);
  EXPECT_FALSE(h.PowerUp({{V{5, 980}, V{}, V{}, V{}}}));
  EXPECT_EQ(s->NumBlocksProgGet(), 1000u);
  // Tables at logical 955..959, the blocks after them one to one.
  EXPECT_EQ(Translate(s, 955)[0], 2047u);
  EXPECT_EQ(Translate(s, 980)[0], 2004u);
  EXPECT_EQ(Translate(s, 999)[0], 999u);
  h.CheckLayout();
}

}  // namespace
