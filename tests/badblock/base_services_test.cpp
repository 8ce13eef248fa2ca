// The scheme base: its lists and end-of-scan check, the page source, the
// event-log report and its line splitting, the copies and the checks the
// schemes share. Run on schemes built through the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::Geometry;
using harness::SchemeHarness;

// Values of the "Bad block handling type" setting, which selects the scheme that Build makes. The
// registry lists number 0 under the name None.
constexpr uint32_t kNone = 0;
constexpr uint32_t kSkip = 1;

// Runs f and answers the raise it made (code 0 when none).
template <class F>
sim::HostRaise RaiseOf(F f) {
  // HostRaise is the one exception type handled here; anything else passes through to gtest and
  // fails the test. Callers compare the code with 0 to learn whether f ran to its end.
  try {
    f();
  } catch (const sim::HostRaise& r) {
    return r;
  }
  return sim::HostRaise(0, 0, "", nullptr);
}

// ---- Initialize and the required-good area --------------------------------------

struct AreaCase {
  const char* name;
  // False leaves the start setting out altogether instead of writing 0, which checks that an
  // absent start counts as block 0.
  bool startSet;
  uint32_t start;
  uint32_t size;
  bool raises;
};
// gtest finds this overload by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const AreaCase& c, std::ostream* os) {
  *os << c.name;
}

class RequiredGoodArea : public ::testing::TestWithParam<AreaCase> {};

// The area is checked while the scheme is being built, so both settings must be written before
// Build. Start + size may equal the 15 device blocks but not exceed them: 10 + 5 = 15 passes, 10 +
// 6 = 16 raises.
TEST_P(RequiredGoodArea, MustLieOnTheDevice) {
  Geometry g;
  g.devBlocks = 15;
  g.imgBlocks = 15;
  g.badMax = 2;
  g.imageBlocks = 1;
  SchemeHarness h(g);
  const AreaCase& c = GetParam();
  if (c.startSet) h.Host().SettingSet("Required good block area: Start block", c.start);
  h.Host().SettingSet("Required good block area: Number of blocks", c.size);
  const sim::HostRaise r = RaiseOf([&] { h.Build(kSkip); });
  if (c.raises) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "NeededGoodBlock area exceeds device size.");
    EXPECT_EQ(r.file, "BadBlockMgr");
  } else {
    EXPECT_EQ(r.code, 0u) << r.what();
  }
}

// The wrapping case is there for the sum itself: a 32-bit result of 1 is below 15 blocks, so a
// check relying on it would accept an area that starts far beyond the device.
INSTANTIATE_TEST_SUITE_P(BaseServices, RequiredGoodArea,
                         ::testing::Values(AreaCase{"EndsAtDeviceEnd", true, 10, 5, false},
                                           AreaCase{"OneBeyond", true, 10, 6, true},
                                           AreaCase{"SizeOnly", false, 0, 15, false},
                                           // start + size wraps past 2^32 to 1
                                           AreaCase{"WrapsPastZero", true, 0xFFFFFFFFu, 2, true}),
                         [](const ::testing::TestParamInfo<AreaCase>& i) {
                           // gtest builds the test name from this string, so it has to be unique
                           // within the suite and hold just letters, digits and underscores.
                           return std::string(i.param.name);
                         });

TEST(BaseServices, SpareAreaSettingIsLoggedByName) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "unused"}, {3, "ecc linux"}, {5, "ecc imx31"}, {6, "unkonw option"}};
  const std::string note =
      "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n";
  for (const auto& c : cases) {
    SchemeHarness h;
    h.Host().SettingSet("Spare area", c.first);
    // The debug port text outlives a scheme. Clearing it before Build keeps the note of the
    // previous case from satisfying the check for this one.
    plat::DebugPortClear();
    h.Build(kSkip);
    EXPECT_TRUE(h.LogHas(std::string("Spare Area settings = ") + c.second)) << c.first;
    EXPECT_NE(plat::DebugPortText().find(note), std::string::npos);
  }
  // Absent: no line, no note, and the word counts still take the spare area.
  SchemeHarness h;
  plat::DebugPortClear();
  BadBlockMgr* s = h.Build(kSkip);
  EXPECT_TRUE(h.LogLines("Spare Area").empty());
  EXPECT_EQ(plat::DebugPortText().find(note), std::string::npos);
  // 1024 main words + 32 spare words = 1056.
  EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 1056u);
}

TEST(BaseServices, ListOperationsBeforeInitializeRaise32) {
  SchemeHarness h;
  h.Host().SettingSet("Bad block handling type", kSkip);
  // The scheme comes straight from Construct, without the Initialize step. List operations called
  // in that state must raise code 32 rather than work on lists that have not been set up.
  BadBlockMgr::BB_SCHEME_PARAMS p{4096, 4096, 64, 80, 1024, 32, &h.Host(), 16, 0, 0, 0, 0, 0};
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  // The unary plus turns both lambdas into plain function pointers of one type. Two lambdas have
  // two distinct types, and the braced list could not be deduced from them.
  for (auto call :
       {+[](BadBlockMgr* m) { m->NewDevicesNotify(); }, +[](BadBlockMgr* m) { m->ReportBadBlock(1, 5); }}) {
    const sim::HostRaise r = RaiseOf([&] { call(s); });
    EXPECT_EQ(r.code, 32u);
    EXPECT_EQ(r.message, "not intialized");
  }
  // The harness did not make this scheme, so the test deletes it itself; the arena counter must be
  // back at 0 afterwards.
  s->DeleteObj();
  EXPECT_EQ(pPSCurPtrNum, 0);
}

// ---- Lists and the end-of-scan check ----------------------------------------------

TEST(BaseServices, OneBadBlockBeyondTheLimitFailsTheDutAndIsCutBack) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kSkip);
  BadBlocks bad;
  for (uint32_t b = 0; b < 80; ++b) bad[0].push_back(100 + b);  // exactly the limit
  for (uint32_t b = 0; b < 81; ++b) bad[1].push_back(200 + b);  // one more
  for (uint32_t b = 0; b < 90; ++b) bad[3].push_back(300 + b);  // ten more
  // False although two DUTs fail: the return value says whether the run is to stop, and the
  // failures are read from FailedDuts.
  EXPECT_FALSE(h.PowerUp(bad));

  // Three counts meet here. The limit is 80, the list takes one entry more (81) so that an excess
  // can be noticed, and the found counter runs on to 90. After the check the stored count is back
  // at 80 for both failing DUTs.
  EXPECT_EQ(s->m_bad_blk_cnt[0], 80u);
  EXPECT_EQ(s->m_bad_blk_cnt[1], 80u) << "the extra entry was not cut back";
  EXPECT_EQ(s->m_bad_blk_found[1], 81u);
  EXPECT_EQ(s->m_bad_blk_cnt[3], 80u);
  EXPECT_EQ(s->m_bad_blk_found[3], 90u) << "found stops counting at the capacity";
  // Bits 1 and 3 are the DUTs with 81 and 90 bad blocks. DUT 0 has exactly 80 and stays good.
  EXPECT_EQ(h.FailedDuts(), 0b1010);
  // The figure 82 is the same for 81 and for 90 found blocks, so it does not depend on how many
  // were found.
  EXPECT_TRUE(h.LogHas("To many bad blocks on Skt3, need:82 blocks"));
  EXPECT_TRUE(h.LogHas("To many bad blocks on Skt1, need:82 blocks"));
  // The report came before the cut: 81 listed of 90 found.
  const auto skt1 = h.LogLines("Skt1 bad blocks= ");
  ASSERT_FALSE(skt1.empty());
  // rfind with position 0 answers 0 just when the line starts with the text. The start is enough,
  // since a list this long is split over several log lines.
  EXPECT_EQ(skt1[0].rfind("Skt1 bad blocks= <90> found(only 81 listed) 300, 301,", 0), 0u) << skt1[0];
}

struct PlaceCase {
  const char* name;
  std::vector<uint32_t> bad;  // on DUT 0
  // The area covers areaStart up to, but not including, areaStart + areaSize; a size of 0 means
  // there is no area.
  uint32_t areaStart, areaSize;
  const char* line;  // null: passes
};
void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class BadBlockPlacement : public ::testing::TestWithParam<PlaceCase> {};

// A bad block inside the limit still fails the DUT when it is block 0 or lies in the required-good
// area. The test expects one fail report and one message even when both rules are broken.
TEST_P(BadBlockPlacement, Block0AndRequiredGoodAreaFailTheSocket) {
  const PlaceCase& c = GetParam();
  SchemeHarness h;
  h.Host().SettingSet("Required good block area: Start block", c.areaStart);
  h.Host().SettingSet("Required good block area: Number of blocks", c.areaSize);
  h.Build(kSkip);
  BadBlocks bad;
  bad[0] = c.bad;
  EXPECT_FALSE(h.PowerUp(bad));
  // The passing cases also require an empty report list, so a report that left the DUT mask
  // unchanged would be noticed.
  if (c.line == nullptr) {
    EXPECT_EQ(h.FailedDuts(), 0);
    EXPECT_TRUE(h.Host().FailReports().empty());
    return;
  }
  EXPECT_EQ(h.FailedDuts(), 0b0001);
  ASSERT_EQ(h.Host().FailReports().size(), 1u);
  const sim::FailReport& r = h.Host().FailReports()[0];
  // The report describes the fault as a failed read at address 0 with 1 as the expected value,
  // whichever block is bad. The mask has bit 0 set for DUT 0.
  EXPECT_EQ(r.op, AlgorithmTypes::READ);
  EXPECT_EQ(r.dutMask, 1);
  EXPECT_EQ(r.address, 0u);
  EXPECT_EQ(r.expected, 1u);
  EXPECT_TRUE(h.LogHas(c.line));
  // The counts of both message kinds are added, so a second message of the other kind would make
  // the sum 2.
  EXPECT_EQ(h.LogLines("Bad block in").size() + h.LogLines("Block 0").size(), 1u) << "one message per socket";
}

// An area of 10 with size 5 covers blocks 10 to 14: block 12 fails and block 15 passes. Where
// block 0 and an area block are both bad, or the area itself begins at block 0, the block 0
// message is the one that appears.
INSTANTIATE_TEST_SUITE_P(
    BaseServices, BadBlockPlacement,
    ::testing::Values(PlaceCase{"NoArea", {5, 9}, 0, 0, nullptr},
                      PlaceCase{"Block0", {0, 9}, 0, 0, "Block 0 is bad on Skt4"},
                      PlaceCase{"InArea", {5, 12}, 10, 5, "Bad block in Required good block area on Skt4"},
                      PlaceCase{"AtAreaEnd", {5, 15}, 10, 5, nullptr},
                      PlaceCase{"Block0BeforeArea", {0, 12}, 10, 5, "Block 0 is bad on Skt4"},
                      PlaceCase{"AreaFromBlock0", {0}, 0, 4, "Block 0 is bad on Skt4"}),
    [](const ::testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

TEST(BaseServices, AStopAnswerMakesTheCheckReturnTrue) {
  SchemeHarness h;
  // The same kind of failure makes PowerUp answer false under the default policy, so the true
  // below comes from the host's Stop answer and not from the bad block itself.
  h.Host().FailPolicySet(sim::FailPolicy::Stop);
  h.Build(kSkip);
  BadBlocks bad;
  bad[2] = {0};
  EXPECT_TRUE(h.PowerUp(bad));
  EXPECT_TRUE(h.LogHas("Block 0 is bad on Skt2"));
}

TEST(BaseServices, InactiveDutsAreJudgedToo) {
  SchemeHarness h;
  // Bit 0 is clear, so DUT 0 is switched off. Its bad blocks are still checked and it is still
  // failed; its report line shows <disabled> in place of the count.
  h.ActiveMaskSet(0b1110);
  h.Build(kSkip);
  BadBlocks bad;
  bad[0] = {0, 7};
  EXPECT_FALSE(h.PowerUp(bad));
  EXPECT_EQ(h.FailedDuts(), 0b0001);
  EXPECT_TRUE(h.LogHas("Skt4 bad blocks= <disabled>  0, 7,"));
}

// ---- The bad-block report -----------------------------------------------------------

TEST(BaseServices, ReportLinesPerSocket) {
  SchemeHarness h;
  h.Build(kNone);
  BadBlocks bad;
  bad[0] = {12, 300};
  EXPECT_FALSE(h.PowerUp(bad));
  // Sockets are numbered against the DUT order: DUT 0 is Skt4 and DUT 3 is Skt1. The count is
  // padded to two characters, and each block is followed by a comma, the last one included.
  EXPECT_EQ(h.LogLines("Skt"),
            (std::vector<std::string>{"Skt4 bad blocks= < 2> 12, 300,", "Skt3 bad blocks= < 0>",
                                      "Skt2 bad blocks= < 0>", "Skt1 bad blocks= < 0>"}));
  EXPECT_EQ(h.Scheme()->m_post_cnt, 1u);
}

TEST(BaseServices, LongReportsAreSplitAfterCommasIntoLinesOf85) {
  SchemeHarness h;
  h.Build(kNone);
  BadBlocks bad;
  // The numbers run from 1000 to 1413, four digits each, so an entry takes 6 characters with its
  // space and comma. With the 21 characters in front that makes 21 + 60 * 6 = 381, which needs at
  // least five lines of 85.
  for (uint32_t b = 0; b < 60; ++b) bad[1].push_back(1000 + 7 * b);
  h.PowerUp(bad);
  std::string whole = "Skt3 bad blocks= <60>";
  for (uint32_t b : bad[1]) whole += " " + std::to_string(b) + ",";

  // The lines after Skt4's hold Skt3's report, cut after commas.
  const auto& log = h.Host().EventLog();
  // Continuation lines carry no socket name. The report therefore reaches from the first line
  // starting with Skt3 up to the next one starting with Skt2.
  size_t i = 0;
  while (i < log.size() && log[i].rfind("Skt3", 0) != 0) ++i;
  std::string joined;
  for (; i < log.size() && log[i].rfind("Skt2", 0) != 0; ++i) {
    EXPECT_LE(log[i].size(), 85u);
    EXPECT_EQ(log[i].back(), ',') << log[i];
    // Joined without a separator, so a character dropped or written twice at a cut makes the
    // comparison with the whole text fail.
    joined += log[i];
  }
  EXPECT_EQ(joined, whole) << "characters lost or repeated";
  EXPECT_TRUE(h.LogHas("Skt4 bad blocks= < 0>")) << "short lines of a long report go whole";
}

struct SplitCase {
  const char* name;
  std::string text;
  // Expected length of each log line in order; together they add up to the length of the text.
  std::vector<size_t> pieces;  // lengths
};
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class MgrLogMsgSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MgrLogMsgSplit, PiecesJoinToTheText) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kNone);
  // Build has already written to the event log, and those lines would otherwise be counted as
  // pieces of the text.
  h.Host().ClearRecords();
  std::string text = GetParam().text;
  // MgrLogMsg is given a writable copy, and the length passed counts the terminating zero: 86 for
  // a text of 85 characters.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  s->MgrLogMsg(buf.data(), static_cast<int>(buf.size()));
  std::string joined;
  std::vector<size_t> lengths;
  for (const std::string& l : h.Host().EventLog()) {
    joined += l;
    lengths.push_back(l.size());
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(lengths, GetParam().pieces);
}

// A text of up to 85 characters goes out whole. A longer one is cut after the last comma among its
// first 85 characters, or at 85 when there is none, and the rest is treated the same way: 200
// characters without a comma give 85, 85 and 30.
INSTANTIATE_TEST_SUITE_P(
    BaseServices, MgrLogMsgSplit,
    ::testing::Values(SplitCase{"Short", std::string(85, 'a'), {85}},
                      SplitCase{"NoComma", std::string(200, 'a'), {85, 85, 30}},
                      // commas every 10th character: pieces end at the last comma within 85
                      SplitCase{"Commas",
                                [] {
                                  std::string t;
                                  // Twenty groups of 10 make 200 characters. The last comma within
                                  // 85 is the 80th character, so 80 go out, then 80 of the
                                  // remaining 120, and the last 40 fit whole.
                                  for (int i = 0; i < 20; ++i) t += "123456789,";
                                  return t;
                                }(),
                                {80, 80, 40}},
                      // the 85th character is the last one looked at for a comma, the 86th is not
                      SplitCase{"CommaAt85", std::string(84, 'a') + "," + std::string(10, 'b'), {85, 10}},
                      SplitCase{"CommaAt86", std::string(85, 'a') + "," + std::string(10, 'b'), {85, 11}},
                      SplitCase{"CommaFirst", "," + std::string(100, 'a'), {85, 16}}),
    [](const ::testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });

// ---- The page source ----------------------------------------------------------------

TEST(BaseServices, PageDataGetPointsIntoTheSlice) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kSkip);
  h.PowerUp({});
  ImagePageInfo info = h.Slice(0, 4);
  // Starts as the other mode, so that the change to COMMON is visibly made by the call.
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  unsigned char* data[4] = {};
  s->PageDataGet(3, 5, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  // Block 3, page 5 is page 3 * 64 + 5 = 197 of the image, and 197 * 2112 bytes = 416064. In
  // common mode the four DUTs share this one pointer.
  for (unsigned char* p : data) EXPECT_EQ(p, info.beg_data_p + 416064);

  unsigned char* read = nullptr;
  s->PageDataGetRead(3, 5, read, info);
  EXPECT_EQ(read, info.beg_data_p + 416064);
}

// A scheme that hands out its own page buffers: read still goes to the
// plain slice position.
class OwnPagesScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override {
    for (int d = 0; d < 4; ++d) physical[d] = logical;
  }
  uint32_t NumBlocksProgGet() override { return m_img_blocks; }
  uint32_t NumBlocksReadGet() override { return m_img_blocks; }
  void PageDataGet(uint32_t, uint32_t, DATA_MODE_E& mode, unsigned char* data[4], ImagePageInfo&) override {
    mode = DATA_MODE_PER_DUT;
    // The pointers just have to differ from the slice and from one another; no page data is read
    // through them.
    for (int d = 0; d < 4; ++d) data[d] = own + d;
  }
  unsigned char own[4] = {};
};

TEST(BaseServices, PageDataGetReadIgnoresAnOverriddenPageDataGet) {
  SchemeHarness h;
  // This class is not in the registry, so the steps of Construct are done by hand: memory from the
  // base class's arena, which DeleteObj later gives back, then construction in place. The global
  // ::new is needed because the operator new declared in the class hides the placement form.
  void* mem = BadBlockMgr::operator new(sizeof(OwnPagesScheme), BadBlockMgr::ALIGNED_BUF_ARENA);
  auto* s = ::new (mem) OwnPagesScheme(4096, 4096, 64, 80, 1024, 32, &h.Host(), 16, 0, 0, 0, 0, 0, 0);
  // Construction alone does not make a scheme ready for use; Initialize has to run first.
  s->Initialize();
  ImagePageInfo info = h.Slice(0, 4);
  unsigned char* read = nullptr;
  s->PageDataGetRead(3, 5, read, info);
  EXPECT_EQ(read, info.beg_data_p + 416064);
  s->DeleteObj();
  EXPECT_EQ(pPSCurPtrNum, 0);
}

struct BoundsCase {
  const char* name;
  uint32_t sliceFirst, sliceBlocks;
  int32_t endAdjust;  // bytes added to the slice's end
  uint32_t block, page;
  bool raises;
};
void PrintTo(const BoundsCase& c, std::ostream* os) {
  *os << c.name;
}

class PageDataGetBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PageDataGetBounds, RaiseFortyOutsideTheSliceOrTheImage) {
  const BoundsCase& c = GetParam();
  Geometry g;
  g.imageBlocks = 3;
  SchemeHarness h(g);
  BadBlockMgr* s = h.Build(kSkip);
  h.PowerUp({});
  ImagePageInfo info = h.Slice(c.sliceFirst, c.sliceBlocks);
  // Moving the end pointer alone shortens the slice as seen by the check, without touching the
  // data.
  info.end_data_p += c.endAdjust;
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  const sim::HostRaise r = RaiseOf([&] { s->PageDataGet(c.block, c.page, mode, data, info); });
  if (c.raises) {
    EXPECT_EQ(r.code, 40u);
    EXPECT_FALSE(r.hasMessage);
    EXPECT_EQ(r.file, "BadBlockMgr");
  } else {
    EXPECT_EQ(r.code, 0u) << r.what();
    // The expected address is the page's distance from the first page of the slice, in 64-bit
    // arithmetic. Block 2, page 63 in a slice starting at block 1 gives (191 - 64) * 2112 =
    // 268224.
    EXPECT_EQ(data[0],
              info.beg_data_p + (uint64_t{c.block} * 64 + c.page - uint64_t{c.sliceFirst} * 64) * 2112);
  }
}

// The slice holds blocks 1 and 2, pages 64 to 191. Page 191 ends exactly at the slice's end, so
// taking one byte away makes it raise. Page 65 of block 1 raises even though the position it works
// out to, page 129, lies in the slice: the page number is checked separately.
INSTANTIATE_TEST_SUITE_P(
    BaseServices, PageDataGetBounds,
    ::testing::Values(BoundsCase{"LastPageEndsAtSliceEnd", 1, 2, 0, 2, 63, false},
                      BoundsCase{"SliceOneByteShort", 1, 2, -1, 2, 63, true},
                      BoundsCase{"PageBeforeSlice", 1, 2, 0, 0, 63, true},
                      // page = pages per block passes the range check: the next block's first page
                      BoundsCase{"PageEqualsPagesPerBlock", 1, 2, 0, 1, 64, false},
                      BoundsCase{"PageBeyondBlock", 1, 2, 0, 1, 65, true},
                      BoundsCase{"BlockBeyondImage", 1, 2, 0, 4096, 0, true},
                      BoundsCase{"BlockBeyondBothCounts", 1, 2, 0, 4017, 0, true}),
    [](const ::testing::TestParamInfo<BoundsCase>& i) { return std::string(i.param.name); });

TEST(BaseServices, PageDataGetComparesOffsetsIn64Bits) {
  // 40,000 blocks of 135,168 bytes: block 32,000 starts beyond 4 GiB.
  Geometry g;
  g.devBlocks = 40000;
  g.imgBlocks = 40000;
  // One block of real data is enough, because the test moves the slice's offset instead of
  // building an image of over 4 GiB.
  g.imageBlocks = 1;
  SchemeHarness h(g);
  BadBlockMgr* s = h.Build(kNone);
  h.PowerUp({});
  ImagePageInfo info = h.Slice(0, 1);
  // 32000 * 135168 = 4325376000, which is 2^32 + 30408704. The high half becomes 1 and the low
  // half 30408704; a comparison that dropped the high half would look for the page in the wrong
  // place.
  const uint64_t offset = uint64_t{32000} * 64 * 2112;
  info.data_offs_lo = static_cast<uint32_t>(offset);
  info.data_offs_hi = static_cast<uint32_t>(offset >> 32);
  BadBlockMgr::DATA_MODE_E mode;
  unsigned char* data[4] = {};
  s->PageDataGet(32000, 1, mode, data, info);
  // Page 1 of the slice's first block lies one page, 2112 bytes, behind the start.
  EXPECT_EQ(data[0], info.beg_data_p + 2112);
}

// ---- Skip translation service -----------------------------------------------------

TEST(BaseServices, SkipServiceRaisesOnlyForActiveDuts) {
  Geometry g;
  g.devBlocks = 16;
  g.imgBlocks = 16;
  g.badMax = 4;
  g.imageBlocks = 1;
  SchemeHarness h(g);
  h.ActiveMaskSet(0b1101);
  BadBlockMgr* s = h.Build(kNone);
  BadBlocks bad;
  // The last four of 16 blocks are bad on DUT 1, so skipping from logical block 12 finds no good
  // block and ends at 16, one past the device.
  bad[1] = {12, 13, 14, 15};
  h.PowerUp(bad);
  uint32_t phys[4] = {};
  s->BlockNumTranslate_Skip(12, phys, 0);  // DUT 1 is off: its result stays
  EXPECT_EQ(phys[1], 16u);
  EXPECT_EQ(phys[0], 12u);

  // With DUT 1 switched on, the same translation raises. DUTs are handled in ascending order, and
  // the raise at DUT 1 leaves the later ones without their translation.
  h.ActiveMaskSet(0b1111);
  const sim::HostRaise r = RaiseOf([&] { s->BlockNumTranslate_Skip(12, phys, 0); });
  EXPECT_EQ(r.code, 40u);
  EXPECT_EQ(r.file, "BadBlockMgr");
  EXPECT_EQ(phys[2], 12u) << "DUTs after the failing one stay at the logical block";
}

// ---- Byte-order and table copies ----------------------------------------------------

struct SwapCase {
  const char* name;
  unsigned char width;
  uint32_t count;
  std::vector<uint8_t> out;  // of the input 00 01 02 ... 07
  const char* error;         // message of a raise, or null
};
void PrintTo(const SwapCase& c, std::ostream* os) {
  *os << c.name;
}

class SwapEndian : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapEndian, ReversesEachGroup) {
  const SwapCase& c = GetParam();
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kNone);
  // The 0xEE filling shows which destination bytes were left alone: with a count of 4, the last
  // four must still hold it.
  std::vector<uint8_t> src{0, 1, 2, 3, 4, 5, 6, 7}, dst(8, 0xEE);
  const sim::HostRaise r = RaiseOf([&] { s->BBMgr_SwapEndian(src.data(), c.count, dst.data(), c.width); });
  if (c.error != nullptr) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, c.error);
    return;
  }
  EXPECT_EQ(r.code, 0u) << r.what();
  EXPECT_EQ(dst, c.out);
  // In place, twice, restores the buffer.
  s->BBMgr_SwapEndian(src.data(), c.count, nullptr, c.width);
  s->BBMgr_SwapEndian(src.data(), c.count, nullptr, c.width);
  EXPECT_EQ(src, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The count is in bytes and must be a multiple of the group size: 5 is refused for 16 bits, 6 for
// 32 bits. For width 24 the count of 6 would divide evenly, so the other message shows that the
// width itself is refused.
INSTANTIATE_TEST_SUITE_P(
    BaseServices, SwapEndian,
    ::testing::Values(SwapCase{"Width8", 8, 8, {0, 1, 2, 3, 4, 5, 6, 7}, nullptr},
                      SwapCase{"Width16", 16, 8, {1, 0, 3, 2, 5, 4, 7, 6}, nullptr},
                      SwapCase{"Width32", 32, 8, {3, 2, 1, 0, 7, 6, 5, 4}, nullptr},
                      SwapCase{"Width0IsTheBusWidth", 0, 4, {1, 0, 3, 2, 0xEE, 0xEE, 0xEE, 0xEE}, nullptr},
                      SwapCase{"OddCount16", 16, 5, {}, "wrong parameters A\n"},
                      SwapCase{"Count6Width32", 32, 6, {}, "wrong parameters A\n"},
                      SwapCase{"Width24", 24, 6, {}, "wrong parameters 2\n"}),
    [](const ::testing::TestParamInfo<SwapCase>& i) { return std::string(i.param.name); });

TEST(BaseServices, SwapEndianDefaultsAndMissingBuffers) {
  Geometry g8;
  g8.width = 8;
  g8.mainWords = 2048;
  g8.spareWords = 64;
  g8.imageBlocks = 1;
  SchemeHarness h(g8);
  BadBlockMgr* s = h.Build(kNone);
  std::vector<uint8_t> page(2112);
  // The values repeat after 256 bytes, but neighbours differ, so a swapped pair can be told from
  // an untouched one.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> copy = page;
  s->BBMgr_SwapEndian(page.data(), 0, nullptr, 0);  // 8-bit bus: unchanged
  EXPECT_EQ(page, copy);
  // Count 0 stands for 2048 + 64 = 2112 bytes. Looking at the last two bytes proves that the swap
  // reached the end of the page, spare area included.
  s->BBMgr_SwapEndian(page.data(), 0, nullptr, 16);  // count 0 = the whole page
  EXPECT_EQ(page[2110], copy[2111]);
  EXPECT_EQ(page[2111], copy[2110]);
  const sim::HostRaise r = RaiseOf([&] { s->BBMgr_SwapEndian(nullptr, 4, nullptr, 16); });
  EXPECT_EQ(r.message, "wrong parameters 1\n");
}

TEST(BaseServices, FlexmemcpyTakesTheLowByteOfEachWord) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kNone);
  // Words as the scan stores them: on the device these are the bytes 00 41 00 42.
  unsigned short words[] = {0x0041, 0x0042};
  auto* src = reinterpret_cast<unsigned char*>(words);
  unsigned char dst[4] = {0, 0, 0, 0};
  // The count is in words. At width 8 each word yields one byte, so two words fill dst[0] and
  // dst[1]; at width 16 each yields two, high byte first, and four bytes are written.
  s->BBTable_Flexmemcpy(dst, src, 2, 8);
  EXPECT_EQ(dst[0], 0x41);
  EXPECT_EQ(dst[1], 0x42);
  s->BBTable_Flexmemcpy(dst, src, 2, 16);
  const unsigned char device[] = {0x00, 0x41, 0x00, 0x42};
  EXPECT_EQ(0, memcmp(dst, device, 4));
  // In place, as the schemes copy a read page onto itself.
  unsigned short page[] = {0x1234, 0xABCD};
  // Source and destination are the same memory, so both bytes of a word must be read before either
  // is written. 0x1234 becomes the bytes 12 34.
  s->BBTable_Flexmemcpy(reinterpret_cast<unsigned char*>(page), reinterpret_cast<unsigned char*>(page), 2,
                        16);
  const unsigned char swapped[] = {0x12, 0x34, 0xAB, 0xCD};
  EXPECT_EQ(0, memcmp(page, swapped, 4));
  const sim::HostRaise r = RaiseOf([&] { s->BBTable_Flexmemcpy(dst, src, 2, 32); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.message, "BBTable_Flexmemcpy Error\n");
}

// ---- Image size, table copy, mandatory settings ---------------------------------------

TEST(BaseServices, UserDataSizeCheck) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kNone);
  // Job parameter 18 holds the image size as text. The check returns that size when it fits, and
  // equality counts as fitting.
  h.Host().JobParamStrSet(18, "5000");
  EXPECT_EQ(s->UserDataSizeCheck(5000), 5000u);
  sim::HostRaise r = RaiseOf([&] { s->UserDataSizeCheck(4999); });
  EXPECT_EQ(r.code, 41u);
  EXPECT_EQ(r.message,
            "User data image size exceeds maximum available size (5000 bytes provided, 4999 bytes max)");

  // With a whole-device size the die limits are checked in order.
  s->m_total_area_sz = 4000;
  // The argument of 2^30 is far above the image size, so the raise can come just from the
  // whole-device limit: 5000 against 4000.
  r = RaiseOf([&] { s->UserDataSizeCheck(1u << 30); });
  EXPECT_EQ(
      r.message,
      "Whole user data image size exceeds whole maximum available size on the devic (5000 bytes provided, "
      "4000 bytes max)");
  s->m_total_area_sz = 8000;
  // The die offers 1100 - 100 = 1000 bytes and its image takes 1001 - 0, one too many. The
  // whole-device limit of 8000 is met, so the check gets as far as the die.
  s->m_die_area_beg = 100, s->m_die_area_end = 1100, s->m_die_img_beg = 0, s->m_die_img_end = 1001;
  r = RaiseOf([&] { s->UserDataSizeCheck(1u << 30); });
  EXPECT_EQ(
      r.message,
      "User data image size for the Die exceeds maximum available size on the Die (1001 bytes provided, "
      "1000 bytes max)");
  s->m_die_img_end = 500;
  // Once a whole-device size is set, the argument is compared with the die's 1000 bytes and no
  // longer with the 5000 of the image: 1000 passes, 999 raises. The value returned is still the
  // whole image size.
  EXPECT_EQ(s->UserDataSizeCheck(1000), 5000u);
  r = RaiseOf([&] { s->UserDataSizeCheck(999); });
  EXPECT_EQ(r.message,
            "User data image size exceeds maximum available size on the Die for the requirement of the "
            "BadBlockScheme (1000 bytes provided, 999 bytes max)");
}

TEST(BaseServices, GetBadBlockTableCopiesOneDutsList) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kSkip);
  BadBlocks bad;
  bad[2] = {4, 9, 33};
  h.PowerUp(bad);
  uint32_t* table = nullptr;
  EXPECT_EQ(s->GetBadBlockTable(2, &table), 3u);
  ASSERT_NE(table, nullptr);
  // Reads one entry beyond the three blocks, to see the 0 that follows them.
  EXPECT_EQ(std::vector<uint32_t>(table, table + 4), (std::vector<uint32_t>{4, 9, 33, 0}));
  EXPECT_EQ(s->GetBadBlockTable(0, &table), 0u);
  // DUT 0 has no bad blocks, so a 4 here would be left over from DUT 2's list.
  EXPECT_EQ(table[0], 0u) << "the shared array is cleared for the next DUT";

  EXPECT_EQ(RaiseOf([&] { s->GetBadBlockTable(4, &table); }).message, "assert failed: nDUT < MAX_SOCKET_NUM");
  EXPECT_EQ(RaiseOf([&] { s->GetBadBlockTable(0, nullptr); }).message, "assert failed: pBBTable != NULL");
}

TEST(BaseServices, MandatorySettingRaisesWithTheCallersPlace) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kNone);
  uint32_t v = 7;
  h.Host().SettingSet("Present", 3);
  s->SFValueGetPrivate("Present", &v, 10, "Caller");
  EXPECT_EQ(v, 3u);
  // The line and file of the raise are the ones handed in, so the error points at the code that
  // asked for the setting.
  const sim::HostRaise r = RaiseOf([&] { s->SFValueGetPrivate("Absent", &v, 123, "Caller"); });
  EXPECT_EQ(r.code, 553u);
  EXPECT_EQ(r.line, 123);
  EXPECT_EQ(r.file, "Caller");
  EXPECT_EQ(r.message, "Missing parameter: Absent");
  // The mapping is its own inverse, 1 to 4 and 4 to 1, which is why DUT 0 appears as Skt4 in the
  // logs.
  EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4);
  EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1);
}

// ---- Life in the arena ------------------------------------------------------------

TEST(BaseServices, DeleteObjRunsTheDestructorsAndEmptiesTheArena) {
  SchemeHarness h;
  h.Build(6);
  h.PowerUp({});
  EXPECT_EQ(pPSCurPtrNum, 1);
  plat::DebugPortClear();
  h.Destroy();
  // Destructors run from the most derived class to the base. The full chain shows that deleting
  // through DeleteObj reaches the actual type of the scheme and not just BadBlockMgr.
  EXPECT_EQ(plat::DebugPortText(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(pPSCurPtrNum, 0);
}

TEST(BaseServices, DefaultsOfTheUnusedOperations) {
  SchemeHarness h;
  BadBlockMgr* s = h.Build(kSkip);
  // These arrays are passed uninitialised and not looked at afterwards; the test is about the
  // return values.
  uint32_t phys[4];
  int counts[4];
  uint32_t* lists[4];
  int pages = 0;
  EXPECT_EQ(s->GetBlocksToMarkBad(counts, lists, nullptr, &pages), 2);
  EXPECT_EQ(s->GetPreProgBlock(0, phys), 0xFFFFFFFFu);
  EXPECT_EQ(s->GetNumBlocksPreProg(), 0);
  EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00u);
  EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
  EXPECT_EQ(s->ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
  EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(0), 0xFFFFFFFFu);
  EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 1056u) << "Initialize includes the spare area";
  EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 1056u);
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
}

}  // namespace
