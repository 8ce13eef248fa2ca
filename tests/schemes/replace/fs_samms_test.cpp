// Schemes 11 and 16: the file-system map in page 0 of block 0, and the BFFI
// table in the table block with the image shifted by one page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ecc/Hamming512.h"
#include "schemes/replace/BBMgr_FS.h"
#include "schemes/replace/BBMgr_SamMS.h"
#include "sim/host/SimHost.h"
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

// badMax is the size of the reserve at the top of the device: 40 puts its start at block 2008. On
// the 8-bit bus the word counts are set to 2048 + 64, which keeps the page at 2112 bytes as on the
// 16-bit one.
harness::Geometry Small(uint32_t badMax = 40, unsigned char width = 16) {
  harness::Geometry g;
  g.devBlocks = 2048;
  g.imgBlocks = 2048;
  g.pagesPerBlk = 8;
  g.badMax = badMax;
  if (width == 8) g.mainWords = 2048, g.spareWords = 64;
  g.width = width;
  return g;
}

// ---- Scheme 11 ----------------------------------------------------------------

Bytes MapEntries(const Bytes& page, uint32_t n) {
  // The first 8 bytes belong to the image; entries of 4 bytes each, bad block then replacement,
  // follow them.
  return Bytes(page.begin() + 8, page.begin() + 8 + 4 * n);
}

TEST(FileSystemStyle, MapOfReplacementsFromTheReserve) {
  for (uint32_t order : {0u, 1u}) {
    SCOPED_TRACE(order);
    SchemeHarness h(Small());
    h.Host().JobParamSet(sim::kJobParamByteOrder, order);
    BadBlockMgr* s = h.Build(11);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(h.LogHas("m_usRBAStartNo=2008, m_usRBABlkAmount=40"));
    EXPECT_TRUE(h.LogHas("m_usUBAStartNo=0"));
    EXPECT_TRUE(h.LogHas("Max user data size = " + std::to_string(2008u * 8 * 2112) + " bytes"));
    // Block 2008 is itself the first reserve block, so the search passes over it: 5 takes 2009,
    // 100 takes 2010, and the bad reserve block still gets an entry of its own, to 2011.
    EXPECT_FALSE(h.PowerUp({{V{5, 100, 2008}, V{}, V{}, V{}}}));
    EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(Translate(s, 5), (V{2009, 5, 5, 5}));
    EXPECT_EQ(Translate(s, 100), (V{2010, 100, 100, 100}));
    EXPECT_EQ(Translate(s, 2008)[0], 2011u);
    h.CheckLayout();
    // Page 0 of block 0 is left out of the image comparison because the map overwrites all but its
    // first 8 bytes.
    h.CheckImagePages(0, 4, 0, [](uint32_t b, uint32_t p) { return b != 0 || p != 0; });

    ImagePageInfo info = h.Slice(0, 1);
    const Bytes img(h.Host().Image().begin(), h.Host().Image().begin() + 2112);
    const Bytes p0 = PageOf(s, 0, 0, 0, info, 2112);
    EXPECT_EQ(Bytes(p0.begin(), p0.begin() + 8), Bytes(img.begin(), img.begin() + 8));
    // Block 5 is 00 05 and its replacement 2009 is 07 D9; the job's byte order swaps the bytes
    // within each field, not the fields.
    const Bytes be = {0x00, 0x05, 0x07, 0xD9, 0x00, 0x64, 0x07, 0xDA, 0x07, 0xD8, 0x07, 0xDB};
    const Bytes le = {0x05, 0x00, 0xD9, 0x07, 0x64, 0x00, 0xDA, 0x07, 0xD8, 0x07, 0xDB, 0x07};
    EXPECT_EQ(MapEntries(p0, 3), order == 0 ? be : le);
    EXPECT_EQ(Bytes(p0.begin() + 20, p0.end()), Bytes(2112 - 20, 0xFF));
    // Sockets without bad blocks carry an empty map over the image's head.
    const Bytes p1 = PageOf(s, 0, 0, 1, info, 2112);
    EXPECT_EQ(Bytes(p1.begin(), p1.begin() + 8), Bytes(img.begin(), img.begin() + 8));
    EXPECT_EQ(Bytes(p1.begin() + 8, p1.end()), Bytes(2104, 0xFF));
  }
}

TEST(FileSystemStyle, EightBitFieldsAreLowByteFirst) {
  SchemeHarness h(Small(40, 8));
  BadBlockMgr* s = h.Build(11);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{}, V{}, V{}, V{300}}}));
  ImagePageInfo info = h.Slice(0, 1);
  // 300 is 0x012C and 2008 is 0x07D8, so the entry reads 2C 01 D8 07 without the byte order
  // parameter being set.
  EXPECT_EQ(MapEntries(PageOf(s, 0, 0, 3, info, 2112), 1), (Bytes{0x2C, 0x01, 0xD8, 0x07}));
}

TEST(FileSystemStyle, BadBlockZeroAndExhaustedReserveFailTheSocket) {
  SchemeHarness h(Small(4));
  h.Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
  BadBlockMgr* s = h.Build(11);
  ASSERT_NE(s, nullptr);
  // The reserve is 2044 to 2047. DUT 0 fails for its bad block 0, which still uses up 2044, so
  // block 7 gets 2045. DUT 2 has no good reserve block at all, while DUT 3 can still put block 3
  // on 2044.
  EXPECT_FALSE(h.PowerUp({{V{0, 7}, V{}, V{2044, 2045, 2046, 2047}, V{3, 2045}}}));
  EXPECT_TRUE(h.LogHas("Block 0 is bad on Skt4"));
  EXPECT_TRUE(h.LogHas("Block 0 for map table is bad on DUT1."));
  bool zeroValue = false;
  for (const sim::FailReport& r : h.Host().FailReports()) zeroValue |= r.dutMask == 1 && r.expected == 0;
  EXPECT_TRUE(zeroValue);
  // Four listed reserve blocks use up the whole reserve.
  EXPECT_TRUE(h.LogHas("Too many bad blocks for FS map on DUT3."));
  EXPECT_EQ(h.FailedDuts() & 0x4, 0x4);
  EXPECT_EQ(Translate(s, 3)[3], 2044u);
  EXPECT_EQ(Translate(s, 7)[0], 2045u);  // the map is built for a failed socket too
}

TEST(FileSystemStyle, SettingsChecks) {
  // A reserve as large as the device starts at block 0, which is also where the user area starts.
  harness::Geometry g = Small(2048);
  SchemeHarness h(g);
  const sim::HostRaise r = RaiseOf([&] { h.Build(11); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "UBA start block is in RBA area.");
  EXPECT_EQ(r.file, "BBMgr_FS");

  harness::Geometry g2 = Small();
  g2.imgBlocks = 2049;
  SchemeHarness h2(g2);
  EXPECT_EQ(RaiseOf([&] { h2.Build(11); }).message, "Image blks exceed device blks");

  SchemeHarness h3(Small());
  // The second allocation made during Build is the one for the map page, so failing just that one
  // reaches this message.
  h3.Host().MemFailNth(2);
  EXPECT_EQ(RaiseOf([&] { h3.Build(11); }).message, "Allocation of FS map page 0 Failed.");

  // The image may not exceed the blocks below the reserve.
  SchemeHarness h4(Small());
  // One byte more than the 2008 blocks below the reserve can hold is enough to raise.
  h4.Host().JobParamStrSet(sim::kJobParamImageSize, std::to_string(2008u * 8 * 2112 + 1));
  EXPECT_EQ(RaiseOf([&] { h4.Build(11); }).code, 41u);
}

// ---- Scheme 16 ----------------------------------------------------------------

// BFFI page p (1 .. N - 1) of the table block as handed to a DUT.
Bytes TablePage(SchemeHarness& h, uint32_t page, int dut) {
  // The table block is the last logical block, far beyond the short test image, so its slice is
  // made up here instead of being cut from the host's image. PageOf copies the page out before the
  // slice goes away.
  BlockSlice slice(h.Geo(), h.Scheme()->NumBlocksProgGet() - 1);
  return PageOf(h.Scheme(), h.Scheme()->NumBlocksProgGet() - 1, page, dut, slice.info, h.Geo().PageBytes());
}

uint16_t Slot(const Bytes& page, uint32_t slotInPage) {
  return static_cast<uint16_t>(page[2 * slotInPage] | page[2 * slotInPage + 1] << 8);
}

TEST(SamsungWinCe, NoBadBlocksAndThePageShift) {
  SchemeHarness h(Small());
  BadBlockMgr* s = h.Build(16);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(h.MarkOffset(), 2u);
  EXPECT_FALSE(h.PowerUp({}));
  EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
  // The last logical block maps to the top of the device, not to 2007, because the table lives
  // there.
  EXPECT_EQ(Translate(s, 2007), (V{2047, 2047, 2047, 2047}));
  EXPECT_EQ(Translate(s, 0), (V{0, 0, 0, 0}));
  EXPECT_EQ(Translate(s, 2006), (V{2006, 2006, 2006, 2006}));
  h.CheckLayout();

  const Bytes& image = h.Host().Image();
  const uint32_t P = 2112, N = 8;
  auto imagePage = [&](uint64_t i) { return Bytes(image.begin() + i * P, image.begin() + (i + 1) * P); };
  EXPECT_EQ(TablePage(h, 0, 2), imagePage(0));
  ImagePageInfo info = h.Slice(0, 2);
  for (uint32_t b = 0; b < 2; ++b) {
    for (uint32_t p = 0; p < N; ++p) {
      // Each block starts one image page late: block 1 page 0 holds image page 9. Image page 0 is
      // displaced by this and sits in page 0 of the table block.
      EXPECT_EQ(PageOf(s, b, p, 0, info, P), imagePage(b * N + p + 1)) << b << "/" << p;
    }
  }

  const Bytes t1 = TablePage(h, 1, 0);
  // Slot 0 holds the bad block count, so block b is in slot b + 1 counted over pages of 1024
  // slots. Block 1022 ends page 1, 1023 opens page 2 and 2047 opens page 3.
  EXPECT_EQ(Slot(t1, 0), 0u);
  for (uint32_t i = 1; i < 1024; ++i) ASSERT_EQ(Slot(t1, i), 0xFFFF) << i;
  // The full page's spare: image page 0's spare with the code at 8..10.
  Bytes spare(image.begin() + 2048, image.begin() + 2112);
  // The code is left in the global ecc_gen, so it must be copied out before the next call.
  make_ecc_512(t1.data());
  memcpy(spare.data() + 8, ecc_gen, 3);
  EXPECT_EQ(Bytes(t1.begin() + 2048, t1.end()), spare);
  const Bytes t2 = TablePage(h, 2, 0);
  make_ecc_512(t2.data());
  memcpy(spare.data() + 8, ecc_gen, 3);
  EXPECT_EQ(Bytes(t2.begin() + 2048, t2.end()), spare);
  // The last table page, holding block 2047 alone, is not full: its spare
  // stays erased.
  const Bytes t3 = TablePage(h, 3, 0);
  EXPECT_EQ(Slot(t3, 0), 0xFFFF);
  EXPECT_EQ(Bytes(t3.begin() + 2, t3.end()), Bytes(2110, 0xFF));
  EXPECT_EQ(TablePage(h, 7, 0), Bytes(P, 0xFF));
  EXPECT_EQ(RaiseOf([&] { TablePage(h, 8, 0); }).message, "Bad pBFFI");
}

TEST(SamsungWinCe, SliceEndReadsTheNextPageFromTheImage) {
  SchemeHarness h(Small());
  BadBlockMgr* s = h.Build(16);
  ASSERT_NE(s, nullptr);
  h.PowerUp({});
  const Bytes& image = h.Host().Image();
  // The slice covers image pages 8 to 15, but block 1 page 7 needs image page 16, which must
  // therefore come from the host's image.
  ImagePageInfo info = h.Slice(1, 1);
  const Bytes got = PageOf(s, 1, 7, 0, info, 2112);
  EXPECT_EQ(got, Bytes(image.begin() + 16 * 2112, image.begin() + 17 * 2112));
  // Past the end of the image the page stays erased.
  ImagePageInfo last = h.Slice(3, 1);
  // This would be image page 3 * 8 + 7 + 1 = 32.
  EXPECT_EQ(PageOf(s, 3, 7, 0, last, 2112), Bytes(2112, 0xFF));
}

TEST(SamsungWinCe, ReplacementsCountAndTableBlock) {
  SchemeHarness h(Small());
  BadBlockMgr* s = h.Build(16);
  ASSERT_NE(s, nullptr);
  // DUT 0: last block bad; DUT 1: a full page ends with a listed block
  // (1022) and candidate 2046 is listed and passed over.
  EXPECT_FALSE(h.PowerUp({{V{100, 2047}, V{1022, 1023, 2046}, V{}, V{}}}));
  EXPECT_EQ(h.FailedDuts(), 0);
  h.CheckLayout();
  EXPECT_EQ(Translate(s, 2007), (V{2046, 2047, 2047, 2047}));
  EXPECT_EQ(Translate(s, 100), (V{2045, 100, 100, 100}));
  EXPECT_EQ(Translate(s, 1022), (V{1022, 2045, 1022, 1022}));
  EXPECT_EQ(Translate(s, 1023), (V{1023, 2044, 1023, 1023}));

  const Bytes d0 = TablePage(h, 1, 0);
  EXPECT_EQ(Slot(d0, 0), 3u);  // 2047 at the top, then 100 and 2047 as listed blocks
  EXPECT_EQ(Slot(d0, 101), 2045u);
  EXPECT_EQ(Slot(TablePage(h, 3, 0), 0), 2044u);  // block 2047 opens the third page

  const Bytes d1 = TablePage(h, 1, 1);
  EXPECT_EQ(Slot(d1, 0), 4u);  // 1022, 1023, 2046 and the passed-over candidate 2046
  EXPECT_EQ(Slot(d1, 1023), 2045u);
  Bytes spare(h.Host().Image().begin() + 2048, h.Host().Image().begin() + 2112);
  make_ecc_512(d1.data());
  memcpy(spare.data() + 8, ecc_gen, 3);
  EXPECT_EQ(Bytes(d1.begin() + 2048, d1.end()), spare);
  const Bytes d1p2 = TablePage(h, 2, 1);
  EXPECT_EQ(Slot(d1p2, 0), 2044u);  // block 1023 opens the second page
}

TEST(SamsungWinCe, TooManyBadBlocksFailTheSocket) {
  SchemeHarness h(Small(4));
  h.Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
  BadBlockMgr* s = h.Build(16);
  ASSERT_NE(s, nullptr);
  // One of the four reserve blocks goes to the table, which leaves three replacements. DUT 0 just
  // fits with three bad blocks, DUT 1 has one too many, and DUT 2 finds no good block even for the
  // table. The mask 0x6 is DUTs 1 and 2, which the log numbers from one.
  EXPECT_FALSE(h.PowerUp({{V{1, 2, 3}, V{1, 2, 3, 4}, V{2044, 2045, 2046, 2047}, V{}}}));
  EXPECT_EQ(h.FailedDuts(), 0x6);
  EXPECT_TRUE(h.LogHas("Number of bad blocks exceeds maximum on dut3"));
  EXPECT_TRUE(h.LogHas("Number of bad blocks exceeds maximum on dut2"));
  EXPECT_EQ(Slot(TablePage(h, 1, 0), 0), 3u);
  EXPECT_EQ(Slot(TablePage(h, 1, 1), 0), 4u);        // written after the table was built
  EXPECT_EQ(TablePage(h, 1, 2), Bytes(2112, 0xFF));  // failed at the top: no count
  (void)s;
}

TEST(SamsungWinCe, EightBitBusKeepsTheSlotsOffTheSpareAreas) {
  SchemeHarness h(Small(40, 8));
  BadBlockMgr* s = h.Build(16);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(h.PowerUp({{V{1022, 1023}, V{}, V{}, V{}}}));
  // 2048 main bytes hold 1024 slots: block 1023 opens the second table page.
  EXPECT_EQ(Slot(TablePage(h, 1, 0), 1023), 2046u);
  EXPECT_EQ(Slot(TablePage(h, 2, 0), 0), 2045u);
  EXPECT_EQ(Translate(s, 1023)[0], 2045u);
  const Bytes t1 = TablePage(h, 1, 0);
  Bytes spare(h.Host().Image().begin() + 2048, h.Host().Image().begin() + 2112);
  make_ecc_512(t1.data());
  memcpy(spare.data() + 8, ecc_gen, 3);
  EXPECT_EQ(Bytes(t1.begin() + 2048, t1.end()), spare);
}

TEST(SamsungWinCe, TableMustFitItsBlock) {
  harness::Geometry g = Small();
  // The count and 2048 blocks need 2049 slots, which is three pages, and page 0 is taken by the
  // image. A block of two pages leaves only one for the table.
  g.pagesPerBlk = 2;
  SchemeHarness h(g);
  const sim::HostRaise r = RaiseOf([&] { h.Build(16); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "BFFI table does not fit the table block");
  EXPECT_EQ(r.file, "BBMgr_SamMS");
}

}  // namespace
