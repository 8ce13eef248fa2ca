// The scan styles a scheme can ask for (PAGECHECK, TABLE), special mark
// tables, zero-filling and marking bad blocks, and the image mark check,
// driven with the test-only scheme.
#include <gtest/gtest.h>

#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/nand/NandDevice.h"
#include "tests/stdnand/CoreFixture.h"
#include "tests/stdnand/TestScheme.h"

namespace {

using core::Rig;
using core::Socket;
using A = StdNandTestAccess;
using Page = std::vector<uint16_t>;

// Pages are held main area first, so this is both the index of the first spare word, where the
// tests below plant their marks, and the word count of a page that has no spare data.
constexpr uint32_t kMain = sim::NandDevice::kMainWords;

Page BlankPage() {
  return Page(sim::NandDevice::kPageWords, 0xFFFF);
}

// Reads the simulated device directly, so what a test finds in the array does not depend on the
// read path of the algorithm under test.
Page Stored(sim::NandDevice& dev, uint32_t block, uint32_t page) {
  Page p(sim::NandDevice::kPageWords);
  dev.ReadPageRaw(block, page, p.data());
  return p;
}

// The range is half open, from..to-1, and an empty range counts as a match. The caller keeps "to"
// within the page, as the index is not checked.
bool AllWords(const Page& p, uint16_t v, uint32_t from = 0, uint32_t to = sim::NandDevice::kPageWords) {
  for (uint32_t i = from; i < to; ++i)
    if (p[i] != v) return false;
  return true;
}

// A rig with the test scheme selected; power-up left to the test.
struct SchemeRig {
  // The scheme is chosen here, before the handshake. Tests add their own settings, scheme knobs
  // and device contents between construction and PowerUp().
  explicit SchemeRig(const std::vector<Socket>& sockets = std::vector<Socket>(4))
      : rig(core::kStandardFpga, sockets) {
    rig.Host().SettingSet("Bad block handling type", core::kTestSchemeId);
  }
  // Stops short of PowerUp(), so a test can wrap that call in RaiseOf() and so expect a refusal
  // from power-up alone.
  StdNand* Init() {
    alg = rig.Handshake();
    alg->Initialize();
    return alg;
  }
  Rig rig;
  StdNand* alg = nullptr;
};

// Builds the expected table: one byte per block, with bit d set when the block is bad on DUT d.
// The pairs are (DUT, block) and are ORed in, so one block may be named for several DUTs: {0, 12}
// and {3, 12} give info[12] = 0x09.
std::vector<uint8_t> InfoOf(const std::vector<std::pair<int, uint32_t>>& bad) {
  std::vector<uint8_t> info(4096, 0);
  for (const auto& b : bad) info[b.second] |= static_cast<uint8_t>(1u << b.first);
  return info;
}

// ---- PAGECHECK -------------------------------------------------------------

TEST(PageCheckScan, SchemeComparesEveryBlockAndFillsTheInfo) {
  std::vector<Socket> sockets(4);
  sockets[0].factoryBad = {12};
  // Block 12 is bad on two DUTs and must come out as 0x01 | 0x08 = 0x09. Block 4095 is the last
  // one, so a scan ending one block early would miss its 0x08.
  sockets[3].factoryBad = {12, 4095};
  SchemeRig s(sockets);
  s.rig.Host().SettingSet("bad block detection", 1);
  core::Knobs().style = 1;
  s.Init()->PowerUp();
  EXPECT_EQ(core::Record().markQueries.size(), 4096u);
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{0, 12}, {3, 12}, {3, 4095}}));
  EXPECT_NE(plat::DebugPortText().find("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n"),
            std::string::npos);
}

TEST(PageCheckScan, SchemeStopsTheScan) {
  SchemeRig s;
  s.rig.Host().SettingSet("bad block detection", 1);
  core::Knobs().style = 1;
  core::Knobs().stopOnBlock = 9;
  s.Init()->PowerUp();
  // The block that stops the scan is itself asked about: blocks 0..9 make 10 queries. Stopping is
  // a normal end and raises nothing.
  EXPECT_EQ(core::Record().markQueries.size(), 10u);
  EXPECT_TRUE(s.rig.Host().Raises().empty());
}

TEST(PageCheckScan, SchemeWithoutInfoFailsWithDetectionOne) {
  SchemeRig s;
  s.rig.Host().SettingSet("bad block detection", 1);
  core::Knobs().style = 1;
  core::Knobs().tableInfoFilled = false;
  StdNand* alg = s.Init();
  // Detection 1 has no fallback: a page check without a result ends power-up, and all four DUTs
  // are reported in one BADBLOCK failure. The raise leaves PowerUp() midway, which is why the
  // hardware check is tested for being on again afterwards.
  EXPECT_EQ(Rig::RaiseOf([&] { alg->PowerUp(); }),
            "553:Bad block page check gives no result on Skt1, Skt2, Skt3, Skt4: \"bad block detection\" 2 "
            "scans the bad-block marks instead");
  EXPECT_TRUE(s.rig.Logged("BB mark style As error met\n"));
  ASSERT_EQ(s.rig.Host().FailReports().size(), 1u);
  EXPECT_EQ(s.rig.Host().FailReports()[0].op, AlgorithmTypes::BADBLOCK);
  EXPECT_EQ(s.rig.Host().FailReports()[0].dutMask, 0x0F);
  EXPECT_TRUE(s.rig.Host().HWCheckOn());
}

TEST(PageCheckScan, SchemeWithoutInfoFallsBackToTheDefaultScanWithDetectionTwo) {
  std::vector<Socket> sockets(4);
  sockets[1].factoryBad = {300};
  SchemeRig s(sockets);
  s.rig.Host().SettingSet("bad block detection", 2);
  core::Knobs().style = 1;
  core::Knobs().tableInfoFilled = false;
  s.Init()->PowerUp();
  EXPECT_TRUE(s.rig.Logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
  // Only the mark scan can have supplied this entry, since the scheme was told to give no info.
  // Block 300 on DUT 1 is byte 0x02.
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{1, 300}}));
}

TEST(PageCheckScan, NoActiveSocketLeftFailsTheScan) {
  std::vector<Socket> sockets(4);
  for (Socket& k : sockets) k.absent = true;
  SchemeRig s(sockets);
  // Detection 2 would fall back to the mark scan if the page check merely gave no result. With no
  // socket left that way out is not taken, and power-up raises.
  s.rig.Host().SettingSet("bad block detection", 2);
  core::Knobs().style = 1;
  StdNand* alg = s.Init();
  // The ID loop takes every socket out; the scan then has nobody to ask.
  EXPECT_EQ(Rig::RaiseOf([&] { alg->PowerUp(); }), "553:No socket left after the bad block page check scan");
  EXPECT_NE(plat::DebugPortText().find("No active sockets left!\n"), std::string::npos);
  EXPECT_TRUE(s.rig.Host().HWCheckOn());
}

// ---- TABLE -----------------------------------------------------------------

TEST(TableScan, SchemeReadsItsTablePageOnEverySocket) {
  SchemeRig s;
  s.rig.Host().SettingSet("bad block detection", 1);
  core::Knobs().style = 2;
  // Block and page must agree with the WritePageRaw(5, 2, ...) below, or the scheme would read a
  // blank page.
  core::Knobs().tableBlock = 5;
  core::Knobs().tablePage = 2;
  // DUT d's table names block 100 + d, and DUT 2's also block 7.
  for (int d = 0; d < 4; ++d) {
    Page p = BlankPage();
    p[0] = static_cast<uint16_t>(100 + d);
    if (d == 2) p[1] = 7;
    s.rig.Prog().Device(d).WritePageRaw(5, 2, p.data());
  }
  s.Init()->PowerUp();
  EXPECT_EQ(core::Record().tableWords[2][0], 102);
  EXPECT_EQ(core::Record().tableWords[2][1], 7);
  // Each DUT's words set only that DUT's bit: info[7] and info[102] are 0x04, info[103] is 0x08.
  // The words left at 0xFFFF name no block.
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{0, 100}, {1, 101}, {2, 102}, {2, 7}, {3, 103}}));
  EXPECT_TRUE(s.rig.Logged("BBM Use BBMARK_TABLE BB mark style\n"));
}

// ---- Special mark tables ---------------------------------------------------

TEST(SpecialMarks, FirstGoodCodeDecidesAndLaterCodesAddBadWords) {
  SchemeRig s;
  // The codes are matched with the spare words in order. On DUT 1 the first word, 0x1234, is not
  // blank, so block 10 is bad. On DUT 2 the first word is 0xFFFF and settles block 11 as good,
  // although the 0x0000 after it would fail the second code.
  core::Knobs().specialMarks = {MARKCODE_GOOD_IF_WORD_FF, MARKCODE_BAD_UNLESS_WORD_FF, MARKCODE_END};
  Page bad = BlankPage();
  bad[kMain] = 0x1234;  // first spare word not blank: bad
  s.rig.Prog().Device(1).WritePageRaw(10, 0, bad.data());
  Page good = BlankPage();
  good[kMain + 1] = 0;  // the first word passes, the second is not judged
  s.rig.Prog().Device(2).WritePageRaw(11, 1, good.data());
  s.Init()->PowerUp();
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{1, 10}}));
}

// A scheme whose table memory was refused announces a table it does not
// have: the scan keeps to the plain mark check instead of reading through a
// null pointer.
TEST(SpecialMarks, AnnouncedTableWithoutMemoryScansTheDefaultWay) {
  SchemeRig s;
  core::Knobs().specialWithoutTable = true;
  Page bad = BlankPage();
  bad[kMain] = 0x1234;
  s.rig.Prog().Device(1).WritePageRaw(10, 0, bad.data());
  s.Init()->PowerUp();
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{1, 10}}));
}

TEST(SpecialMarks, FlagTypeComparesWithTheSpecialFlag) {
  SchemeRig s;
  s.rig.Host().SettingSet("Bad Block Flag Type", 1);
  s.rig.Host().SettingSet("Special BB flag", 0xA5A5);
  core::Knobs().specialMarks = {MARKCODE_BAD_UNLESS_WORD_FF, MARKCODE_END};
  Page flagged = BlankPage();
  flagged[kMain] = 0xA5A5;
  // The flag sits in page 1 while page 0 stays blank, so the block is found only if the scan looks
  // at both mark pages.
  s.rig.Prog().Device(0).WritePageRaw(20, 1, flagged.data());
  s.Init()->PowerUp();
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{0, 20}}));
}

TEST(SpecialMarks, FlagTypeWithoutTheFlagIsRefused) {
  SchemeRig s;
  s.rig.Host().SettingSet("Bad Block Flag Type", 1);
  core::Knobs().specialMarks = {MARKCODE_BAD_UNLESS_WORD_FF, MARKCODE_END};
  StdNand* alg = s.Init();
  // Init() runs outside RaiseOf() and has to pass: the missing flag is refused at power-up, when
  // the marks are to be scanned.
  EXPECT_EQ(Rig::RaiseOf([&] { alg->PowerUp(); }), "552:Cannot find Special BB mark");
}

// ---- Zero fill and marks ---------------------------------------------------

TEST(InitialBadBlocks, Fill00WritesZerosIntoTheMarkPagesOfTheBadSocketOnly) {
  std::vector<Socket> sockets(4);
  sockets[2].factoryBad = {9};
  SchemeRig s(sockets);
  s.rig.Host().SettingSet("Fill00 to Initial BB", 1);
  s.Init()->PowerUp();
  for (uint32_t page = 0; page < 2; ++page) {
    EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(2), 9, page), 0x0000)) << page;
    // DUT 1 has the same block number but a good block. Its pages must stay erased, which shows
    // that the fill was kept to the bad socket.
    EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(1), 9, page), 0xFFFF)) << page;
  }
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{2, 9}}));
}

TEST(InitialBadBlocks, FillBadBlockZerosPagesZeroAndOneOnTheBadSockets) {
  std::vector<Socket> sockets(4);
  sockets[0].factoryBad = {8};
  SchemeRig s(sockets);
  StdNand* alg = s.Init();
  alg->PowerUp();
  alg->FillBadBlock();
  EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(0), 8, 0), 0));
  EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(0), 8, 1), 0));
  // Page 2 bounds the fill within the bad block, and block 8 of DUT 3 bounds it to the sockets
  // where the block is bad.
  EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(0), 8, 2), 0xFFFF));
  EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(3), 8, 0), 0xFFFF));
}

TEST(InitialBadBlocks, MarkBadBlockNeedsLargePages) {
  std::vector<Socket> sockets(4);
  sockets[0].factoryBad = {8};
  SchemeRig s(sockets);
  StdNand* alg = s.Init();
  alg->PowerUp();
  // Taken just before the refused call and compared after it, so whatever was programmed earlier
  // does not matter and only a write by MarkBadBlock() itself would show.
  const uint32_t programs = s.rig.Prog().Device(0).ProgramCount(8);
  EXPECT_EQ(Rig::RaiseOf([&] { alg->MarkBadBlock(); }),
            "552:MarkBadBlock() can only run with large page device!");
  EXPECT_EQ(s.rig.Prog().Device(0).ProgramCount(8), programs);
}

TEST(InitialBadBlocks, SchemeNamedBlocksAreMarkedOnTheirSocketAtFirstProgram) {
  std::vector<Socket> sockets(4);
  sockets[1].factoryBad = {60};
  SchemeRig s(sockets);
  // Result 0 has the named blocks written to the device later as well as recorded; the test with
  // result 1 below has them recorded only. Block 50 is new, while block 60 already carries a
  // factory mark and needs no write.
  core::Knobs().markBadResult = 0;
  core::Knobs().markBad[1] = {50, 60};
  core::Knobs().markBadPages = 2;
  StdNand* alg = s.Init();
  alg->PowerUp();
  // Recorded bad at once, before the scheme hears of the blocks.
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{1, 50}, {1, 60}}));
  EXPECT_EQ(A::MarkBadResult(alg), 0);

  alg->WriteNewBadBlocks();
  EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(1), 50, 0), 0));
  EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(1), 50, 1), 0));
  EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(0), 50, 0), 0xFFFF));
  EXPECT_TRUE(AllWords(Stored(s.rig.Prog().Device(2), 50, 1), 0xFFFF));
  const std::string debug = plat::DebugPortText();
  EXPECT_NE(debug.find("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:DUT1-50, \n"),
            std::string::npos);
  EXPECT_EQ(debug.find("DUT1-60"), std::string::npos);  // the maker's mark is already there
  EXPECT_EQ(ActiveDUTMaskGet() & 0xF, 0xF);             // the other sockets are back on

  // Power-down finds the new marks where the table already had them.
  alg->PowerDown();
  EXPECT_FALSE(s.rig.Logged("Inconsistent Bad Block Info"));
  EXPECT_EQ(core::Record().cleanUps, 1);
}

TEST(InitialBadBlocks, BlocksOnlyRecordedBadAreAddedToThePowerDownRescanToo) {
  SchemeRig s;
  core::Knobs().markBadResult = 1;
  core::Knobs().markBad[2] = {3, 40};
  StdNand* alg = s.Init();
  alg->PowerUp();
  EXPECT_EQ(core::Record().reportedInfo, InfoOf({{2, 3}, {2, 40}}));
  // Nothing was written to the devices, yet the re-scan sees what the scan
  // plus the scheme's blocks saw.
  alg->PowerDown();
  // Blocks 3 and 40 hold no mark on DUT 2, so a re-scan of the devices alone would miss them and
  // differ from the table of power-up. The message stays away only if the scheme's blocks are
  // added again.
  EXPECT_FALSE(s.rig.Logged("Inconsistent Bad Block Info"));
  EXPECT_TRUE(s.rig.Host().FailReports().empty());
}

TEST(InitialBadBlocks, SecondPowerUpWithoutPowerDownIsRefusedWhenBlocksAreNamed) {
  SchemeRig s;
  core::Knobs().markBadResult = 1;
  core::Knobs().markBad[0] = {3};
  StdNand* alg = s.Init();
  alg->PowerUp();
  // The first PowerUp() must pass. What is refused is repeating it, with blocks named by the
  // scheme, before a PowerDown().
  EXPECT_EQ(Rig::RaiseOf([&] { alg->PowerUp(); }), "553:Memory Leak Detected");
}

// ---- Image marks -----------------------------------------------------------

struct ImageMarkCase {
  const char* name;
  // Set bits are left out of the comparison. 0xFF00 differs from a blank word in its low byte
  // only, so it is refused with mask 0 and accepted with 0x00FF.
  uint16_t mask;                // mark compare mask in force
  std::vector<uint16_t> table;  // empty: no table
  std::vector<uint16_t> spare;  // first spare words of the page
  // Messages count sockets the other way round from DUTs: buffer 1 is reported as skt=3.
  int badBuffer;                // per-DUT mode: the buffer that carries the words; -1 common mode
  std::string raise;            // "" = accepted
  // nullptr means that the log is not checked, not that it must be empty.
  const char* logged;
};

// GoogleTest finds this overload through the type's namespace and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const ImageMarkCase& c, std::ostream* os) {
  *os << c.name;
}

// What every refusal of an image mark adds to its text.
const std::string kLiftsCheck =
    " (this data goes where the device keeps its bad-block mark; setting \"Check BB Marker In DataFile\" = 0 "
    "lifts the check)\n";

// In the refused table cases, i is the index of the closing 15, reached without any code accepting
// its word: {0, 2, 15} gives 2 and {15} gives 0, even though the spare word there is blank.
const ImageMarkCase kImageCases[] = {
    {"BlankSpare", 0, {}, {0xFFFF}, -1, "", nullptr},
    {"MarkWordRefused",
     0,
     {},
     {0xFF00},
     -1,
     "553:Datafile has invalid bad block mark: blk=3, page=1; m_DataWidth = 16, m_bUse8BitBadBlockMarking = "
     "0, "
     "adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0" +
         kLiftsCheck,
     "Datafile has invalid bad block mark: blk=3, page=1\n"},
    {"MaskedBitsIgnored", 0x00FF, {}, {0xFF00}, -1, "", nullptr},
    {"TableGoodFirstWord", 0, {1, 2, 15}, {0xFFFF, 0x0000}, -1, "", nullptr},
    {"TableBadWord",
     0,
     {0, 2, 15},
     {0x0000, 0x1234},
     -1,
     "553:Datafile has invalid bad block mark: blk=3, page=1 BBmark != NULL i =  2" + kLiftsCheck,
     nullptr},
    {"TableOnlyEnd",
     0,
     {15},
     {0xFFFF},
     -1,
     "553:Datafile has invalid bad block mark: blk=3, page=1 BBmark != NULL i =  0" + kLiftsCheck,
     nullptr},
    {"TableLowByte", 0, {4, 15}, {0x00FF}, -1, "", nullptr},
    {"PerDutBuffer",
     0,
     {2, 15},
     {0x0000},
     1,
     "553:Datafile has invalid bad block mark: blk=3, page=1 skt=3 BBmark != NULL i =  1" + kLiftsCheck,
     nullptr},
};

class ImageMarks : public ::testing::TestWithParam<ImageMarkCase> {};

TEST_P(ImageMarks, SpareAreaThatReadsAsAMarkIsRefused) {
  const ImageMarkCase& c = GetParam();
  SchemeRig s;
  StdNand* alg = s.Init();
  A::MarkMaskRef(alg) = c.mask;
  const uint32_t bytes = sim::NandDevice::kPageWords * 2;
  std::vector<uint8_t> blank(bytes, 0xFF);
  std::vector<uint8_t> marked(bytes, 0xFF);
  for (size_t i = 0; i < c.spare.size(); ++i) {
    // Image data carries the high byte first: 0xFF00 becomes FF, then 00.
    marked[2 * (kMain + i)] = static_cast<uint8_t>(c.spare[i] >> 8);
    marked[2 * (kMain + i) + 1] = static_cast<uint8_t>(c.spare[i]);
  }
  uint8_t* data[4] = {marked.data(), nullptr, nullptr, nullptr};
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  if (c.badBuffer >= 0) {
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (int d = 0; d < 4; ++d) data[d] = d == c.badBuffer ? marked.data() : blank.data();
    data[3] = nullptr;  // a DUT left out of the page is not looked at
  }
  // An empty vector's data() need not be null, so null is passed explicitly to select the check
  // without a table.
  const uint16_t* table = c.table.empty() ? nullptr : c.table.data();
  EXPECT_EQ(
      Rig::RaiseOf([&] { alg->CheckImageBadBlkmark(sim::NandDevice::kPageWords, data, mode, 3, 1, table); }),
      c.raise);
  if (c.logged) {
    EXPECT_TRUE(s.rig.Logged(c.logged));
  }
  // Pages without spare data and the pass after a finished program are not looked at.
  EXPECT_EQ(Rig::RaiseOf([&] { alg->CheckImageBadBlkmark(kMain, data, mode, 3, 1, table); }), "");
  // Has to come last, since with this flag set the check passes even the marked data.
  A::ProgFlag(alg) = true;
  EXPECT_EQ(
      Rig::RaiseOf([&] { alg->CheckImageBadBlkmark(sim::NandDevice::kPageWords, data, mode, 3, 1, table); }),
      "");
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, ImageMarks, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
