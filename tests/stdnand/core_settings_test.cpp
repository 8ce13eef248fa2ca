// Every job setting the initialisation reads: its default, its range check
// and its exact message, one table row per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/MTI_29C4GAZAKS_TFBGA137.h"
#include "platform/DebugPort.h"
#include "sim/nand/NandDevice.h"
#include "tests/stdnand/CoreFixture.h"
#include "tests/stdnand/TestScheme.h"

// Table rows name only the fields they need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using core::Rig;
using A = StdNandTestAccess;

// One row of the table. Fields are positional, so a row that needs prepare but no check passes
// nullptr for check. Trailing fields left out are empty: an empty raise means Initialize must
// finish without raising, and an empty check or prepare is skipped by the test body.
struct SettingCase {
  const char* name;
  std::vector<std::pair<const char*, uint32_t>> settings;
  std::string raise;  // "code:message" or empty
  std::function<void(StdNand*, Rig&)> check;
  std::function<void(Rig&)> prepare;
};

// gtest finds this by argument-dependent lookup and prints the row's name in failure output
// instead of the raw bytes of the struct.
void PrintTo(const SettingCase& c, std::ostream* os) {
  *os << c.name;
}

// Limits are tested in pairs, the last accepted value and the first one beyond it. Some settings
// answer a bad value by keeping the default, as 4096 for "BB: max allowed" leaves 80, while others
// raise code 553. A new row must state which of the two it expects. Names become part of the test
// names, so they must be unique and hold only letters, digits or underscores.
const SettingCase kCases[] = {
    {"Defaults",
     {},
     "",
     [](StdNand* a, Rig& rig) {
       // The rows for ignored values compare against the defaults listed here, for example 80
       // again after 4096 was refused, so a changed default has to be changed in those rows too.
       EXPECT_EQ(A::BlkBadMax(a), 80u);
       EXPECT_EQ(A::MarkOffset(a), 0u);
       EXPECT_EQ(A::MarkMask(a), 0u);
       EXPECT_EQ(A::ErrorBits(a), 0u);
       // The same step as "Verify Level" 100 gives, so leaving the setting out and asking for 100
       // are equivalent.
       EXPECT_EQ(A::VerifyEveryNth(a), 1);
       EXPECT_FALSE(A::VerifyAfterProg(a));
       // The one flag in this list that is on without a setting. The CheckBBMarkOff row shows that
       // 0 clears it, and the row after that shows that a value such as 5 leaves it on.
       EXPECT_TRUE(A::CheckBBMark(a));
       EXPECT_FALSE(A::ForceOtpBlank(a));
       EXPECT_FALSE(A::Fill00(a));
       EXPECT_FALSE(A::SkipFreePages(a));
       EXPECT_FALSE(A::SkipLastFree(a));
       EXPECT_EQ(A::BBDetection(a), 0u);
       EXPECT_FALSE(A::SafetyOff(a));
       EXPECT_FALSE(A::HardwareEcc(a));
       EXPECT_EQ(A::ExtraIdCount(a), 0u);
       // Bit 6. ReadyBitFromFlags shows the device flags replacing it with another bit.
       EXPECT_EQ(A::ReadyMask(a), 0x40);
       EXPECT_EQ(A::BusyPollDelay(a), 0u);
       EXPECT_FALSE(rig.Logged("Error bits allowed in one page="));
       // Messages are matched by their text, so the spelling here has to stay identical to what
       // the algorithm logs.
       EXPECT_TRUE(rig.Logged("WARNNING: Tidewave can't fully support checking BB mark within data file\n"));
     }},
    {"MaxAllowedBelowBlocks",
     {{"BB: max allowed", 4095}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::BlkBadMax(a), 4095u); }},
    {"MaxAllowedEqualBlocksIgnored",
     {{"BB: max allowed", 4096}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::BlkBadMax(a), 80u); }},
    {"MarkPositionBelowSpare",
     {{"BB: mark position", 31}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::MarkOffset(a), 31u); }},
    {"MarkPositionEqualSpareIgnored",
     {{"BB: mark position", 32}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::MarkOffset(a), 0u); }},
    {"MarkMask",
     {{"BB: mark mask", 0x00FF}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::MarkMask(a), 0x00FF); }},
    {"MarkMaskAllOnesIgnored",
     {{"BB: mark mask", 0xFFFF}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::MarkMask(a), 0); }},
    {"ErrorBits14",
     {{"Error bits allowed in one page", 14}},
     "",
     [](StdNand* a, Rig& rig) {
       // 14 is accepted and logged; the next row shows 15 raising.
       EXPECT_EQ(A::ErrorBits(a), 14u);
       EXPECT_TRUE(rig.Logged("Error bits allowed in one page=14"));
     }},
    {"ErrorBits15",
     {{"Error bits allowed in one page", 15}},
     "553:Error bits allowed in one page exceeds maximum of 16"},
    {"VerifyAfterProgramming1",
     {{"Verify After Programming", 1}},
     "",
     [](StdNand* a, Rig& rig) {
       EXPECT_TRUE(A::VerifyAfterProg(a));
       EXPECT_TRUE(rig.Logged("Verify After Programming=1"));
     }},
    {"VerifyAfterProgramming0",
     {{"Verify After Programming", 0}},
     "",
     [](StdNand* a, Rig&) { EXPECT_FALSE(A::VerifyAfterProg(a)); }},
    {"VerifyAfterProgramming2",
     {{"Verify After Programming", 2}},
     "553:Unexpected setting for Verify After Programming"},
    {"VerifyLevel10",
     {{"Verify Level", 10}},
     "",
     [](StdNand* a, Rig& rig) {
       // The level is a percentage turned into a step of 100 / level: 10 gives 10, 25 gives 4, 50
       // gives 2 and 100 gives 1. The VerifyLevel30 row shows that 30 raises instead of being
       // rounded.
       EXPECT_EQ(A::VerifyEveryNth(a), 10);
       EXPECT_TRUE(rig.Logged("Verify Level=10"));
     }},
    {"VerifyLevel25",
     {{"Verify Level", 25}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::VerifyEveryNth(a), 4); }},
    {"VerifyLevel50",
     {{"Verify Level", 50}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::VerifyEveryNth(a), 2); }},
    {"VerifyLevel100",
     {{"Verify Level", 100}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::VerifyEveryNth(a), 1); }},
    {"VerifyLevel30", {{"Verify Level", 30}}, "553:Unexpected setting for Verify Level"},
    {"CheckBBMarkOff",
     {{"Check BB Marker In DataFile", 0}},
     "",
     [](StdNand* a, Rig&) { EXPECT_FALSE(A::CheckBBMark(a)); }},
    {"CheckBBMarkOtherValue",
     {{"Check BB Marker In DataFile", 5}},
     "",
     [](StdNand* a, Rig&) { EXPECT_TRUE(A::CheckBBMark(a)); }},
    {"ForceOtpBlankCheck",
     {{"Force OTP Blank Check", 1}},
     "",
     [](StdNand* a, Rig&) {
       EXPECT_TRUE(A::ForceOtpBlank(a));
       // This notice is looked up in the debug port text, not in the host's log that rig.Logged
       // searches. A message moved from one channel to the other fails its row.
       EXPECT_NE(plat::DebugPortText().find("Force OTP Blank Check Enabled \n"), std::string::npos);
     }},
    {"SchemeSkip",
     {{"Bad block handling type", 1}},
     "",
     [](StdNand* a, Rig&) {
       EXPECT_EQ(A::SchemeNumber(a), 1u);
       EXPECT_EQ(plat::DebugPortText().find("Erase Bad Blocks will be allowed"), std::string::npos);
     }},
    {"Fill00InProgramJob",
     {{"Fill00 to Initial BB", 1}},
     "",
     [](StdNand* a, Rig&) {
       // This row leaves the rig's job type alone, and the setting is accepted. Fill00InOtherJob
       // uses the same setting with job type 2 and expects a raise.
       EXPECT_TRUE(A::Fill00(a));
       EXPECT_NE(plat::DebugPortText().find(
                     "For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n"),
                 std::string::npos);
     }},
    {"Fill00InOtherJob",
     {{"Fill00 to Initial BB", 1}},
     "553:\"Fill00 to Initial BB\" can only be used in Program Job",
     nullptr,
     [](Rig& rig) { rig.Host().JobTypeSet(2); }},
    {"SkipFreePages",
     {{"Skip Free Pages", 1}},
     "",
     [](StdNand* a, Rig& rig) {
       EXPECT_TRUE(A::SkipFreePages(a));
       // The two skip settings are separate flags: turning on "Skip Free Pages" must not turn on
       // the last-free-space one as well.
       EXPECT_FALSE(A::SkipLastFree(a));
       EXPECT_TRUE(rig.Logged("Disable TW as Skip Free Pages enabled.\n"));
       EXPECT_NE(plat::DebugPortText().find(
                     "Within a block, Free Pages which is filled with all 0xFF will skip programming\n"),
                 std::string::npos);
     }},
    {"SkipLastFreeSpace",
     {{"Skip Last Free Space", 1}},
     "",
     [](StdNand* a, Rig&) {
       EXPECT_TRUE(A::SkipLastFree(a));
       EXPECT_NE(
           plat::DebugPortText().find("Within a block, The last Free spaces which all pages are filled with "
                                      "all 0xFF will skip programming\n"),
           std::string::npos);
     }},
    {"SkipFreePagesNoMemory",
     {{"Skip Free Pages", 1}},
     "553:No enough space for m_pPageFreeStatus",
     nullptr,
     [](Rig& rig) { rig.Host().MemFailNth(4); }},
    {"DetectionPageCheck",
     {{"bad block detection", 1}, {"Bad block handling type", core::kTestSchemeId}},
     "",
     [](StdNand* a, Rig& rig) {
       // The style comes from the test scheme, through the knob set in prepare, and counts only
       // while "bad block detection" is 1. DetectionOffIgnoresStyle offers style 2 without that
       // setting and the style stays 0.
       EXPECT_EQ(A::MarkStyle(a), 1u);
       EXPECT_TRUE(
           rig.Logged("WARNNING! Use BBM specified BB mark style, this should normally only be for "
                      "RE-PROGRAMMING!\n"));
       EXPECT_TRUE(rig.Logged("Please NOT put on programmed chips and blank chips together!\n"));
       EXPECT_TRUE(rig.Logged("BBM Use BBMARK_PAGECHECK BB mark style\n"));
     },
     [](Rig&) { core::Knobs().style = 1; }},
    {"DetectionUnknownStyle",
     {{"bad block detection", 1}, {"Bad block handling type", core::kTestSchemeId}},
     "553:Error: Unknown BB MARK STYLE",
     nullptr,
     [](Rig&) { core::Knobs().style = 7; }},
    {"DetectionOffIgnoresStyle",
     {{"Bad block handling type", core::kTestSchemeId}},
     "",
     [](StdNand* a, Rig&) { EXPECT_EQ(A::MarkStyle(a), 0u); },
     [](Rig&) { core::Knobs().style = 2; }},
    {"SafetyIdCheckOff",
     {{"forcely close safety ID check", 1}},
     "",
     [](StdNand* a, Rig& rig) {
       EXPECT_TRUE(A::SafetyOff(a));
       EXPECT_TRUE(
           rig.Logged("safety ID check(what is designed to make sure the chip is properly working while "
                      "detect BB) had been forcely closed, NOT recommend!\n"));
     }},
    {"HardwareEcc1",
     {{"Hardware ECC", 1}},
     "",
     [](StdNand* a, Rig& rig) {
       // Only the value 1 is shown to switch this on. The next row passes 2, which leaves it off
       // without raising.
       EXPECT_TRUE(A::HardwareEcc(a));
       EXPECT_TRUE(rig.Logged("Disable TW as On-Chip ECC enabled.\n"));
     }},
    {"HardwareEcc2", {{"Hardware ECC", 2}}, "", [](StdNand* a, Rig&) { EXPECT_FALSE(A::HardwareEcc(a)); }},
    {"ExtraIds",
     {{"extra ID: check extra IDs", 3}, {"extra ID: 1th ID value", 0x1290}, {"extra ID: 3th ID value", 0x55}},
     "",
     [](StdNand* a, Rig& rig) {
       // The setting names count from 1 and ExtraId counts from 0, so "3th ID value" is read back
       // at index 2. The second ID is not set, and reads and logs as 0xFFFF, so a gap does not
       // shift the later IDs.
       EXPECT_EQ(A::ExtraIdCount(a), 3u);
       EXPECT_EQ(A::ExtraId(a, 0), 0x1290);
       EXPECT_EQ(A::ExtraId(a, 1), 0xFFFF);
       EXPECT_EQ(A::ExtraId(a, 2), 0x55);
       EXPECT_TRUE(rig.Logged("check #3 extra IDs: _0x1290_0xFFFF_0x55"));
     }},
    {"ExtraIds11",
     {{"extra ID: check extra IDs", 11}},
     "",
     [](StdNand* a, Rig& rig) {
       // A count of 11 is dropped quietly: no raise, no IDs kept and no log line.
       EXPECT_EQ(A::ExtraIdCount(a), 0u);
       EXPECT_FALSE(rig.Logged("extra IDs"));
     }},
    {"DisableTidewave",
     {{"Disable Tidewave", 1}},
     "",
     [](StdNand*, Rig& rig) {
       EXPECT_TRUE(rig.Logged("Disable TW as special feature disabled it\n"));
       // The warning that the Defaults row expects must be gone once streaming is disabled by this
       // setting.
       EXPECT_FALSE(rig.Logged("WARNNING: Tidewave"));
     }},
    {"OnChipEccBlockSelected",
     {{"Bad block handling type", core::kTestSchemeId}},
     "",
     [](StdNand*, Rig& rig) { EXPECT_TRUE(rig.Logged("Disable TW as On-Chip ECC enabled.\n")); },
     [](Rig&) { core::Knobs().onChipEcc = 15; }},
    {"OnChipEccNoBlockSelected",
     {{"Bad block handling type", core::kTestSchemeId}},
     "",
     [](StdNand*, Rig& rig) { EXPECT_FALSE(rig.Logged("Disable TW as On-Chip ECC enabled.\n")); },
     [](Rig& rig) {
       // The same answer of 15 as in the row above, but with the blocks deselected. The scheme's
       // answer then no longer disables streaming, so the selection matters as well as the scheme.
       core::Knobs().onChipEcc = 15;
       rig.Host().SectorSelectAll(1, false);
     }},
    {"BusyPollDelay",
     {},
     "",
     [](StdNand* a, Rig&) {
       // Follows from the value 3 placed at bit 8 of resetFlags in prepare; the Defaults row,
       // which leaves the flags alone, expects 0.
       EXPECT_EQ(A::BusyPollDelay(a), 350u);
       EXPECT_NE(plat::DebugPortText().find("m_uSdelayBusyPoll = #350(uS)\n"), std::string::npos);
     },
     [](Rig&) { dev_parms.resetFlags = 3u << 8; }},
    {"ReadyBitFromFlags",
     {},
     "",
     [](StdNand* a, Rig&) {
       // Bits 20 to 22 of accessFlags hold the bit number and 0x800000 is set along with them: 5
       // gives 1 << 5 = 0x20 in place of the default 0x40.
       EXPECT_EQ(A::ReadyMask(a), 0x20);
       EXPECT_NE(plat::DebugPortText().find("Ready Bit status is 0x20\n"), std::string::npos);
     },
     [](Rig&) { dev_parms.accessFlags |= 0x800000u | (5u << 20); }},
    {"SeveralDiesWithoutTable",
     {},
     "553:Error: No die info while die numbers > 1",
     nullptr,
     [](Rig&) { dev_parms.algFlags = 1u << 8; }},
    {"NoMemoryForInfoArray",
     {},
     "553:No enough memory m_PrimaryBadBlockInfo_p",
     nullptr,
     [](Rig& rig) { rig.Host().MemFailNth(1); }},
    {"NoMemoryForSecondArray",
     {},
     "553:No enough memory m_SecondaryBadBlockInfo_p",
     nullptr,
     [](Rig& rig) { rig.Host().MemFailNth(2); }},
};

// Holds no state; it only gives the test its parameter. Each case builds its own Rig in the test
// body.
class Settings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(Settings, ReadWithDefaultRangeAndMessage) {
  const SettingCase& c = GetParam();
  Rig rig;
  // Settings are in place before the handshake, while prepare runs after it. Changes prepare makes
  // to the knobs, to dev_parms or to the host therefore reach Initialize without having affected
  // Handshake.
  for (const auto& s : c.settings) rig.Host().SettingSet(s.first, s.second);
  StdNand* alg = rig.Handshake();
  ASSERT_NE(alg, nullptr);
  if (c.prepare) c.prepare(rig);
  // RaiseOf gives the raise as "code:message", or an empty string when there was none, so rows
  // with an empty raise also catch an unexpected one.
  EXPECT_EQ(Rig::RaiseOf([&] { alg->Initialize(); }), c.raise);
  // Runs even when the comparison above failed, since EXPECT_EQ does not end the test.
  if (c.check) c.check(alg, rig);
}

INSTANTIATE_TEST_SUITE_P(Table, Settings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The support query -----------------------------------------------------

TEST(SupportQuery, PagingAlwaysStreamingNeedsTheEngineAndNoDisableCondition) {
  // Built with a streaming FPGA, unlike the plain Rig of the next test, so that the streaming
  // query can answer true at all.
  Rig rig(sim::FpgaStreaming(2));
  StdNand* alg = rig.Handshake();
  // Starts as a non-null pointer so that the null check below proves the query wrote to it.
  void* out = &rig;
  EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_PAGING, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(alg->IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(5), nullptr));
  // Before initialisation there is no hardware-access object to ask.
  EXPECT_EQ(Rig::RaiseOf([&] { alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr); }), "552:");
  alg->Initialize();
  EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr));
  // A later initialisation that switches streaming off keeps it off.
  rig.Host().SettingSet("Skip Free Pages", 1);
  alg->Initialize();
  EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr));
  // No setting asks for streaming to be off any more, yet the last query still expects false: the
  // off state outlives a further Initialize on the same object.
  rig.Host().SettingRemove("Skip Free Pages");
  alg->Initialize();
  EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr));
}

// No setting here disables streaming, so the false answer has to come from the board the default
// Rig simulates.
TEST(SupportQuery, StreamingOffOnStandardFpga) {
  Rig rig;
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr));
}

// ---- The mark table of 16-bit devices with small pages ---------------------

struct SmallPageCase {
  const char* name;
  // A mark position must be below this to be accepted: 16 admits position 3, and the last row
  // needs 48 so that 40 passes this check and meets the table's own limit.
  uint32_t spareWords;
  // When not empty, the first entry must be the mark position, because the test compares the
  // offset with settings[0].
  std::vector<std::pair<const char*, uint32_t>> settings;
  std::vector<uint16_t> table;  // the first codes expected; the rest up to the 33rd are 0, then 15
};

void PrintTo(const SmallPageCase& c, std::ostream* os) {
  *os << c.name;
}

// The index of the non-zero code is the position, and the mask picks the code: at position 3, no
// mask gives 2, 0x00FF gives 6 and 0xFF00 gives 4.
const SmallPageCase kSmallPageCases[] = {
    {"AsLoaded", 16, {}, {2, 0, 0, 0, 0, 0, 15}},
    {"Position3", 16, {{"BB: mark position", 3}}, {0, 0, 0, 2}},
    {"Position3MaskHighByte", 16, {{"BB: mark position", 3}, {"BB: mark mask", 0x00FF}}, {0, 0, 0, 6}},
    {"Position3MaskLowByte", 16, {{"BB: mark position", 3}, {"BB: mark mask", 0xFF00}}, {0, 0, 0, 4}},
    // A position past the table's 32 codes is taken as the offset, and the
    // table stays as loaded instead of being written beyond its end.
    {"PositionBeyondTheTable", 48, {{"BB: mark position", 40}}, {2, 0, 0, 0, 0, 0, 15}},
};

class SmallPageMarkTable : public ::testing::TestWithParam<SmallPageCase> {};

// Initialize rebuilds a static table, so the rows share it within one process. The last row
// expects the loaded contents after other rows have rebuilt the table, and so passes only if their
// changes do not last.
TEST_P(SmallPageMarkTable, RebuiltFromPositionAndMask) {
  const SmallPageCase& c = GetParam();
  Rig rig;
  for (const auto& s : c.settings) rig.Host().SettingSet(s.first, s.second);
  StdNand* alg = rig.Handshake();
  // The sizes are overwritten after Handshake and before Initialize, so that Initialize works with
  // a small page instead of the rig's own geometry.
  A::MainSize(alg) = 256;
  A::SpareSize(alg) = c.spareWords;
  EXPECT_EQ(Rig::RaiseOf([&] { alg->Initialize(); }), "");
  std::vector<uint16_t> expected(StdNand::kBBmarkTableLen, 0);
  // Expands the short row to full length. {0, 0, 0, 2} does not end in the end code, so the code
  // goes into the last entry with zeros between. A row that already ends in 15 keeps zeros to the
  // end of the table.
  if (c.table.back() != MARKCODE_END) expected.back() = MARKCODE_END;
  std::copy(c.table.begin(), c.table.end(), expected.begin());
  const std::vector<uint16_t> table(StdNand::default_BBmark_16bitsmallpage,
                                    StdNand::default_BBmark_16bitsmallpage + StdNand::kBBmarkTableLen);
  EXPECT_EQ(table, expected);
  if (!c.settings.empty()) {
    // Also holds for position 40, where the offset is taken although the table is left alone.
    EXPECT_EQ(A::MarkOffset(alg), c.settings[0].second);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SmallPageMarkTable, ::testing::ValuesIn(kSmallPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
