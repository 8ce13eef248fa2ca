// The read-back scheme: the window settings and their adjustment, which
// pages read stores and where, bad blocks left out or read, the special
// mark table and its setting errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/skip/BBMgr_ReadBack.h"
#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::SchemeHarness;

// Scheme number passed to Build. The window test casts the result to BBMgr_ReadBack without a
// check, so the number and that cast have to change together.
constexpr uint32_t kReadBack = 140;

// Small pages keep a slice over a few hundred blocks cheap.
Geometry SmallPages() {
  // Fields not set here keep the Geometry defaults. The 8 spare words matter beyond size:
  // MarkLocationErrors uses position 8 as the first one outside the spare area, so a larger
  // spareWords would make that case pass without an error.
  Geometry g;
  g.pagesPerBlk = 4;
  g.mainWords = 256;
  g.spareWords = 8;
  g.imageBlocks = 1;
  return g;
}

// A slice of the image over blocks [first, first + count) in a buffer of
// its own, as the host hands it over.
struct OwnSlice {
  // The vector owns the memory and info holds raw pointers into it. A copy of the struct would
  // still point into the first one's buffer, and page pointers obtained through info are valid
  // only while the slice lives.
  std::vector<uint8_t> bytes;
  ImagePageInfo info{};
  // count must be at least 1, because end_data_p is inclusive and an empty vector would put it
  // before the start of the buffer.
  OwnSlice(const Geometry& g, uint32_t first, uint32_t count) : bytes(size_t{count} * g.BlockBytes()) {
    info.beg_data_p = bytes.data();
    info.end_data_p = bytes.data() + bytes.size() - 1;
    info.data_offs_lo = first * g.BlockBytes();
    info.first_sect = first;
    info.num_sects = count;
  }
  // Takes the block number within the image and turns it into an offset from the slice's first
  // block. With a slice from block 98, block 100 page 2 lies two blocks and two pages into the
  // buffer. There is no range check and a lower block wraps the unsigned subtraction, so callers
  // ask only for blocks inside the slice.
  unsigned char* At(const Geometry& g, uint32_t block, uint32_t page) {
    return bytes.data() + (block - info.first_sect) * g.BlockBytes() + page * g.PageBytes();
  }
};

// One set of settings with the window it must lead to. The settings are entered in the order
// listed, and an empty list tests the defaults.
struct WindowCase {
  const char* name;
  std::vector<std::pair<const char*, uint32_t>> settings;
  uint32_t imgBlocks;
  // from and total count chip blocks, while count is the number of image blocks. They differ when
  // the blocks stay in place: reading 50 blocks from 100 gives total 50 but count 4096, since the
  // image still spans the whole chip. Moved to the front of the image, the same window gives count
  // 50.
  uint32_t from, total, count;  // m_rb_from, m_rb_total, NumBlocksProgGet
  std::string only, located;    // the two window lines of the event log
};
// Lets gtest print the case by name in failure messages instead of dumping its raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadBackWindow : public ::testing::TestWithParam<WindowCase> {};

// The settings go in before Build, because the window and its log lines are already fixed when
// Build returns. Settings entered later would not be seen by these checks.
TEST_P(ReadBackWindow, SettingsGiveTheWindow) {
  const WindowCase& c = GetParam();
  Geometry g = SmallPages();
  g.imgBlocks = c.imgBlocks;
  SchemeHarness h(g);
  for (const auto& s : c.settings) h.Host().SettingSet(s.first, s.second);
  // The cast is needed to reach m_rb_from and m_rb_total, which the base class pointer does not
  // offer.
  auto* s = static_cast<BBMgr_ReadBack*>(h.Build(kReadBack));
  EXPECT_EQ(s->m_rb_from, c.from);
  EXPECT_EQ(s->m_rb_total, c.total);
  EXPECT_EQ(s->NumBlocksProgGet(), c.count);
  EXPECT_EQ(s->NumBlocksReadGet(), c.count);
  // The text in only leaves out the leading # and the last th, which the literals around it
  // supply: "100th ~ #149" becomes "Only blocks #100th ~ #149th of the chip".
  EXPECT_TRUE(h.LogHas("Only blocks #" + c.only +
                       "th of the chip will be read and other location of the image file is meaningless\n"));
  EXPECT_TRUE(h.LogHas(c.located)) << c.located;
}

// The cases cover the adjustment of values out of range. From 5000 lies past 4096 blocks and falls
// back to 0. Total 0 means up to the end, so from 4090 it gives 4096 - 4090 = 6. 4000 + 97 is one
// block too many and total becomes 96. With a 1000-block image, the moved window from 10 is cut to
// 1000 blocks and ends at 1009. The case names become test names, so they may hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadBackWindow,
    ::testing::Values(
        WindowCase{
            "NoSettings",
            {},
            4096,
            0,
            4096,
            4096,
            "0th ~ #4095",
            "#0th ~ #4095th blocks of the chip will located at the same location of the image file.\n"},
        WindowCase{
            "InPlace100x50",
            {{"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
            4096,
            100,
            50,
            4096,
            "100th ~ #149",
            "#100th ~ #149th blocks of the chip will located at the same location of the image file.\n"},
        WindowCase{
            "Moved100x50",
            {{"BBM RB: Move Read Blocks", 1},
             {"BBM RB: Read Chip Blocks From", 100},
             {"BBM RB: Total Read Blocks", 50}},
            4096,
            100,
            50,
            50,
            "100th ~ #149",
            "#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n"},
        WindowCase{
            "MovedToTheEnd",
            {{"BBM RB: Move Read Blocks", 1},
             {"BBM RB: Read Chip Blocks From", 4090},
             {"BBM RB: Total Read Blocks", 0}},
            4096,
            4090,
            6,
            6,
            "4090th ~ #4095",
            "#4090th ~ #4095th blocks of the chip will located from 0th ~ #5th blocks of the image file.\n"},
        WindowCase{"MovedCutToTheImage",
                   {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 10}},
                   1000,
                   10,
                   1000,
                   1000,
                   "10th ~ #1009",
                   "#10th ~ #1009th blocks of the chip will located from 0th ~ #999th blocks of the image "
                   "file.\n"},
        WindowCase{
            "FromBeyondTheWindow",
            {{"BBM RB: Read Chip Blocks From", 5000}},
            4096,
            0,
            4096,
            4096,
            "0th ~ #4095",
            "#0th ~ #4095th blocks of the chip will located at the same location of the image file.\n"},
        // A total whose sum with From wraps in 32 bits is out of range too.
        WindowCase{
            "TotalWrapping",
            {{"BBM RB: Read Chip Blocks From", 1}, {"BBM RB: Total Read Blocks", 0xFFFFFFFFu}},
            4096,
            1,
            4095,
            4096,
            "1th ~ #4095",
            "#1th ~ #4095th blocks of the chip will located at the same location of the image file.\n"},
        WindowCase{"TotalTooLarge",
                   {{"BBM RB: Read Chip Blocks From", 4000}, {"BBM RB: Total Read Blocks", 97}},
                   4096,
                   4000,
                   96,
                   4096,
                   "4000th ~ #4095",
                   "#4000th ~ #4095th blocks of the chip will located at the same location of the image "
                   "file.\n"}),
    [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

TEST(ReadBack, InitializeTellsTheOperator) {
  SchemeHarness h(SmallPages());
  // Reading bad blocks is switched on so that the three lines about it belong to the expected
  // text.
  h.Host().SettingSet("BBM RB: Read Bad Blocks", 1);
  h.Build(kReadBack);
  const std::vector<std::string> want = {
      "BBMgr_ReadBack::Initialize()\n",
      "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
      "This BBM can only be used for 'Load Master' or 'Read Job'\n",
      "If you machine get dead while read or verify, Please ask Korvanta Algo Engineer\n",
      "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
      "properly\n",
      "\nAnd, it's prefered to close the 'partial download' feature\n",
      "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
      "\nAccording the default settings and/or the special feature settings, \n",
      "This BBM will work as below information: \n",
      "As enabled to read the bad block, Please pay attention to the below settings:\n",
      "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
      "___2nd, Verify may have errors because of the error-bits;\n\n",
      "Only blocks #0th ~ #4095th of the chip will be read and other location of the image file is "
      "meaningless\n",
      "#0th ~ #4095th blocks of the chip will located at the same location of the image file.\n",
      "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
      "range!\n",
  };
  const std::vector<std::string>& log = h.Host().EventLog();
  // at is the index of the next wanted line and moves on only when that line turns up. Other log
  // lines may stand in between, but a swapped pair stops the count.
  size_t at = 0;
  for (const std::string& line : log) {
    if (at < want.size() && line == want[at]) ++at;
  }
  // If the count stops early, want[at] is the first line not found in its place. The condition
  // keeps the message from indexing past the end when all lines matched.
  EXPECT_EQ(at, want.size()) << "missing or out of order: " << (at < want.size() ? want[at] : "");
}

// The window is blocks 100 to 149 and the slice runs from 98 to 151, so two blocks on either side
// have data in the buffer and must still come back as null. Translation is not affected by the
// window: block numbers outside it still map to themselves.
TEST(ReadBack, InPlaceWindowStoresOnlyItsBlocks) {
  const Geometry g = SmallPages();
  SchemeHarness h(g);
  h.Host().SettingSet("BBM RB: Read Chip Blocks From", 100);
  h.Host().SettingSet("BBM RB: Total Read Blocks", 50);
  BadBlockMgr* s = h.Build(kReadBack);
  EXPECT_FALSE(h.PowerUp(BadBlocks{}));
  OwnSlice slice(g, 98, 54);
  plat::DebugPortCapture(true);
  // Cleared right before the loop, so the searches below see the messages of these page reads and
  // not those of Build or PowerUp.
  plat::DebugPortClear();
  for (uint32_t b = 98; b < 152; ++b) {
    uint32_t phys[4] = {};
    s->BlockNumTranslate(b, phys);
    EXPECT_EQ(phys[3], b);
    for (uint32_t pg = 0; pg < g.pagesPerBlk; ++pg) {
      unsigned char* data = nullptr;
      s->PageDataGetRead(b, pg, data, slice.info);
      const bool inside = b >= 100 && b < 150;
      EXPECT_EQ(data, inside ? slice.At(g, b, pg) : nullptr) << "block " << b << " page " << pg;
      // Program and verify see the same page on every DUT.
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
      unsigned char* all[4] = {};
      // mode starts as DATA_MODE_PER_DUT, so finding DATA_MODE_COMMON afterwards shows that the
      // call set it.
      s->PageDataGet(b, pg, mode, all, slice.info);
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      for (unsigned char* p : all) EXPECT_EQ(p, data);
    }
  }
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  EXPECT_NE(text.find("PageDataGetRead Block #99 over range A\n"), std::string::npos);
  EXPECT_NE(text.find("PageDataGetRead Block #150 over range A\n"), std::string::npos);
  // Pins the lower edge: 100 belongs to the window while 99 does not. At the upper edge 150, which
  // is 100 + 50, is already outside.
  EXPECT_EQ(text.find("Block #100 over"), std::string::npos);
}

// The window is moved, so logical block 7 is chip block 107. DUT 2 lists block 7 and DUT 1 lists
// block 107, which tells the two ways of looking up a bad block apart: DUT 2 is the one affected,
// although its list does not hold 107.
TEST(ReadBack, BadBlocksAreJudgedByTheLogicalNumber) {
  const Geometry g = SmallPages();
  for (bool readBad : {false, true}) {
    SCOPED_TRACE(readBad ? "read bad blocks" : "leave bad blocks out");
    SchemeHarness h(g);
    h.Host().SettingSet("BBM RB: Move Read Blocks", 1);
    h.Host().SettingSet("BBM RB: Read Chip Blocks From", 100);
    h.Host().SettingSet("BBM RB: Total Read Blocks", 50);
    if (readBad) h.Host().SettingSet("BBM RB: Read Bad Blocks", 1);
    BadBlockMgr* s = h.Build(kReadBack);
    BadBlocks bad;
    bad[2] = {7};
    bad[1] = {107};
    EXPECT_FALSE(h.PowerUp(bad));
    plat::DebugPortCapture(true);
    plat::DebugPortClear();
    uint32_t phys[4] = {};
    s->BlockNumTranslate(7, phys);
    EXPECT_EQ(phys[0], 107u);
    EXPECT_EQ(phys[1], 107u) << "device block 107 is not looked at";
    // With bad blocks left out, the affected DUT gets physical block 0 while the other DUTs keep
    // 107.
    EXPECT_EQ(phys[2], readBad ? 107u : 0u);
    OwnSlice slice(g, 0, 60);
    unsigned char* data = nullptr;
    s->PageDataGetRead(7, 0, data, slice.info);
    // PageDataGetRead hands back one pointer for all DUTs, so a bad block on DUT 2 alone takes the
    // page away from every DUT.
    EXPECT_EQ(data, readBad ? slice.At(g, 7, 0) : nullptr);
    // The last page of the window: logical block 49 is chip block 149.
    s->PageDataGetRead(49, 3, data, slice.info);
    EXPECT_EQ(data, slice.At(g, 49, 3));
    // data still points into block 49 here, so a null afterwards was written by the call. Block 50
    // lies inside the 60-block slice, which means the window refuses it and not the end of the
    // buffer.
    s->PageDataGetRead(50, 0, data, slice.info);
    EXPECT_EQ(data, nullptr);
    const std::string text = plat::DebugPortText();
    plat::DebugPortCapture(false);
    // Compares two truth values: the message must be there when bad blocks are left out and must
    // be absent when they are read.
    EXPECT_EQ(text.find("BlockNumTranslate Bad block at dut #2, block #7\n") != std::string::npos, !readBad);
    EXPECT_EQ(text.find("PageDataGetRead Bad block at dut #2, block #7\n") != std::string::npos, !readBad);
    // Range B is the message for a moved window; the in-place window reports range A.
    EXPECT_NE(text.find("PageDataGetRead Block #50 over range B\n"), std::string::npos);
  }
}

TEST(ReadBack, NeverFailsASocket) {
  SchemeHarness h(SmallPages());
  BadBlockMgr* s = h.Build(kReadBack);
  BadBlocks bad;
  // DUT 0 gets far more bad blocks than a socket may have and DUT 3 a bad block 0. The skip
  // schemes in remark_table_test.cpp fail a socket for either, while here no fail report may
  // appear.
  for (uint32_t b = 0; b < 90; ++b) bad[0].push_back(b);
  bad[3] = {0};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_TRUE(h.Host().FailReports().empty());
  // 90 blocks are handed over but the count stops at 81.
  EXPECT_EQ(s->m_bad_blk_cnt[0], 81u) << "the list is not cut back";
}

// With no settings the window is the whole chip, so blocks 9 and 12 are allowed but have no data
// in a slice of blocks 10 and 11. That case raises host error 40 instead of returning null as for
// a block outside the window.
TEST(ReadBack, PageBeyondTheSliceRaises) {
  const Geometry g = SmallPages();
  SchemeHarness h(g);
  BadBlockMgr* s = h.Build(kReadBack);
  h.PowerUp(BadBlocks{});
  OwnSlice slice(g, 10, 2);
  unsigned char* data = nullptr;
  s->PageDataGetRead(11, 3, data, slice.info);
  EXPECT_EQ(data, slice.At(g, 11, 3));
  for (uint32_t b : {12u, 9u}) {
    try {
      s->PageDataGetRead(b, 0, data, slice.info);
      ADD_FAILURE() << "no raise for block " << b;
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 40u);
      EXPECT_EQ(r.file, "BBMgr_ReadBack");
      EXPECT_FALSE(r.hasMessage);
    }
  }
}

// The table is indexed by position in the spare area: the entry at the mark's position holds the
// style, entries before it are 0 and entries after it are 15. The loop reads up to index 32, one
// entry beyond the 32 spare words.
TEST(ReadBack, SpecialMarkTable) {
  Geometry g = SmallPages();
  g.spareWords = 32;
  SchemeHarness h(g);
  h.Host().SettingSet("BBM RB: BB Mark Style", 2);
  h.Host().SettingSet("BBM RB: BB Mark Location", 0);
  BadBlockMgr* s = h.Build(kReadBack);
  EXPECT_NE(s->HasSpecialBBmark(), 0);
  const unsigned short* t = s->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 2);
  for (int i = 1; i <= 32; ++i) EXPECT_EQ(t[i], 15) << i;
  EXPECT_TRUE(h.LogHas("BB mark located at #0th of spare area, style is 0x2\n"));
  // A later initialisation takes a new table and returns the old one.
  s->Initialize();
  // A single outstanding block after two initialisations shows that the first table was given
  // back. t pointed at that one, so the next check asks for the pointer again.
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 1u);
  EXPECT_EQ(s->GetSpecialBBmark()[0], 2);

  // A later position: zeros before it.
  SchemeHarness h2(g);
  h2.Host().SettingSet("BBM RB: BB Mark Style", 0x1A);
  h2.Host().SettingSet("BBM RB: BB Mark Location", 3);
  t = h2.Build(kReadBack)->GetSpecialBBmark();
  EXPECT_EQ((std::vector<unsigned short>(t, t + 5)), (std::vector<unsigned short>{0, 0, 0, 0x1A, 15}));
  EXPECT_TRUE(h2.LogHas("BB mark located at #3th of spare area, style is 0x1A\n"));
  // t belongs to the scheme and must not be read after this.
  h2.Destroy();
  EXPECT_EQ(h2.Host().MemOutstandingBlocks(), 0u);

  // Style 0: the algorithm's own check.
  SchemeHarness h3(g);
  // No location is set here and Build does not raise; the location is demanded only together with
  // a style other than 0.
  h3.Host().SettingSet("BBM RB: BB Mark Style", 0);
  BadBlockMgr* s3 = h3.Build(kReadBack);
  EXPECT_EQ(s3->HasSpecialBBmark(), 0);
  EXPECT_EQ(s3->GetSpecialBBmark(), nullptr);
}

TEST(ReadBack, MarkLocationErrors) {
  // present decides whether the location is entered at all, so the 0 in the first case is not
  // used. Position 8 equals the number of spare words, and valid positions run from 0 to 7.
  struct Case {
    bool present;
    uint32_t location;
    const char* message;
  } cases[] = {
      {false, 0, "'BBM RB: BB Mark Location' missed"},
      {true, 8, "'BBM RB: BB Mark Location' has bad value"},
  };
  for (const Case& c : cases) {
    SchemeHarness h(SmallPages());
    h.Host().SettingSet("BBM RB: BB Mark Style", 1);
    if (c.present) h.Host().SettingSet("BBM RB: BB Mark Location", c.location);
    try {
      h.Build(kReadBack);
      ADD_FAILURE() << "no raise: " << c.message;
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 553u);
      EXPECT_EQ(r.file, "BBMgr_ReadBack");
      EXPECT_EQ(r.message, c.message);
    }
  }
}

TEST(ReadBack, RefusedTableMemoryStopsInitialisation) {
  SchemeHarness h(SmallPages());
  h.Host().SettingSet("BBM RB: BB Mark Style", 1);
  h.Host().SettingSet("BBM RB: BB Mark Location", 1);
  // Counted from here, the first memory request in Build is the one for the mark table. A new
  // allocation ahead of it would make this test refuse the wrong one.
  h.Host().MemFailNth(1);
  try {
    h.Build(kReadBack);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 31u);
    EXPECT_EQ(r.file, "BBMgr_ReadBack");
  }
}

TEST(ReadBack, DestructorPrintsItsLineAndReturnsTheTable) {
  SchemeHarness h(SmallPages());
  h.Host().SettingSet("BBM RB: BB Mark Style", 1);
  h.Host().SettingSet("BBM RB: BB Mark Location", 1);
  h.Build(kReadBack);
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 1u);
  plat::DebugPortCapture(true);
  plat::DebugPortClear();
  h.Destroy();
  const std::string text = plat::DebugPortText();
  plat::DebugPortCapture(false);
  // Position 0 demands that the scheme's own line comes first, before any text from the base class
  // destructor.
  EXPECT_EQ(text.find("BBMgr_ReadBack: dtor\n"), 0u) << text;
  EXPECT_EQ(h.Host().MemOutstandingBlocks(), 0u);
}

}  // namespace
