// The main road on both FPGA kinds: handshake, initialisation, power-up with
// the bad-block scan, ID check, power-down with the re-scan, teardown; and
// the failure reports of devices that are missing, wrong or stuck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/nand/NandDevice.h"
#include "tests/stdnand/CoreFixture.h"
#include "tests/stdnand/TestScheme.h"

namespace {

using core::Rig;
using core::Socket;

// The parameterised suites take their FPGA values from here; the plain tests run on the standard
// kind only.
const uint32_t kFpgas[] = {core::kStandardFpga, core::AcceleratedFpga()};

std::string FpgaName(uint32_t v) {
  return v == core::kStandardFpga ? "Std" : "Accel";
}

// True when the texts appear in this order in the debug output.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& p : parts) {
    const size_t found = text.find(p, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing or out of order: " << p;
    // Searching resumes behind the match, so a text that occurs only before its predecessor counts
    // as missing, and a text listed twice must occur twice.
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

// A block of one device goes bad during the job: its first mark page gets a
// mark word of zero.
void MarkBadNow(sim::NandDevice& dev, uint32_t block) {
  std::vector<uint16_t> page(sim::NandDevice::kPageWords, 0xFFFF);
  // The first word behind the main area is the mark; the rest stays all ones, so nothing else on
  // the page changes the verdict.
  page[sim::NandDevice::kMainWords] = 0;
  dev.WritePageRaw(block, 0, page.data());
}

class MainRoad : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MainRoad, HandshakeToTeardownWithTheLinesOfEachStep) {
  Rig rig(GetParam());
  StdNand* alg = rig.Handshake();
  ASSERT_NE(alg, nullptr);
  EXPECT_EQ(alg->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH_PAGING);
  // The counter follows the live objects: 1 after the handshake, 3 after initialisation and 0
  // after teardown. A leftover object would show in the last check.
  EXPECT_EQ(pPSCurPtrNum, 1);

  alg->Initialize();
  EXPECT_EQ(pPSCurPtrNum, 3);  // the object, the hardware-access object, the scheme
  alg->PowerUp();
  EXPECT_EQ(rig.Host().SupplyLevel(1), 180);
  EXPECT_EQ(rig.Host().SupplyLevel(2), 800);
  EXPECT_EQ(rig.Host().SupplyLevel(3), 170);
  EXPECT_TRUE(rig.Host().PinDriversOn());
  EXPECT_EQ(rig.Host().PinLevel(12), 1);
  EXPECT_TRUE(rig.Host().HWCheckOn());

  EXPECT_TRUE(alg->IDCheck());
  alg->PowerDown();
  EXPECT_EQ(rig.Host().SupplyLevel(1), 0);
  EXPECT_FALSE(rig.Host().PinDriversOn());
  EXPECT_EQ(rig.Host().PinLevel(12), 0);
  // Checked after power-down, so this also covers the re-scan: healthy devices must give no report
  // there either.
  EXPECT_TRUE(rig.Host().FailReports().empty());
  EXPECT_TRUE(rig.Host().Raises().empty());

  ASSERT_TRUE(rig.Destroy());
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(rig.Host().MemOutstandingBlocks(), 0u);

  // The text is examined only after Destroy, because the last two parts are printed by the
  // destructors, the algorithm's before the scheme's.
  EXPECT_TRUE(InOrder(plat::DebugPortText(),
                      {"StdNand CtorInit\n", "*******StdNand was built at ", "VelAlgorithm Initialized\n",
                       "m_BlkBadMax = #80, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0x0\n",
                       "m_uSdelayBusyPoll = #0(uS)\n", "Registered Bad Blocking schemes are:",
                       "Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n",
                       "bad block detection is #0\n", "StdNand::Initialize DieNumber = #1\n",
                       "StdNand::PowerUp\n", "StdNand::SetUpPrePowerUp\n", "StdNand::SetUpPostPowerUp\n",
                       "SetChipECC die0, dut(0~3) value is 0x0 0x0 0x0 0x0\n", "StdNand::IDCheck()\n",
                       "StdNand::PowerDown()\n", "StdNand dtor\n", "BBMgr_None: dtor\n"}));
  // The algorithm process prints its handshake line after the send, so it
  // may follow the first lines of the initialisation.
  EXPECT_NE(plat::DebugPortText().find("LmAlgInit():  Sent ptr to VelAlgorithm.\n"), std::string::npos);
  // These lines are looked up one by one in the rig's log, so their order is not checked.
  EXPECT_TRUE(rig.Logged("StdNand::IDCheckLoop: count = 256"));
  EXPECT_TRUE(rig.Logged("While an addressed error report, The address is formatted as:\n"));
  EXPECT_TRUE(rig.Logged("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n"));
}

TEST_P(MainRoad, SecondInitializeKeepsSchemeAndHostMemory) {
  Rig rig(GetParam());
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  BadBlockMgr* scheme = alg->BBMgr();
  // The number of blocks held is compared with itself and not with a constant: a second
  // initialisation may swap buffers but must not hold more than the first.
  const size_t blocks = rig.Host().MemOutstandingBlocks();
  alg->Initialize();
  EXPECT_EQ(alg->BBMgr(), scheme);
  EXPECT_EQ(pPSCurPtrNum, 3);
  // The page buffer is taken again, the old one returned.
  EXPECT_EQ(rig.Host().MemOutstandingBlocks(), blocks);
}

INSTANTIATE_TEST_SUITE_P(Fpga, MainRoad, ::testing::ValuesIn(kFpgas),
                         [](const auto& info) { return FpgaName(info.param); });

// ---- The bad-block scan in the default style -------------------------------

struct BadCase {
  const char* name;
  // Indexed by DUT; each list holds physical block numbers. The scheme test reads the first entry
  // of bad[3] to detect a bad block 0, so that list must start with its lowest block.
  std::vector<uint32_t> bad[4];
};

// An arithmetic series: Every(80, 50, 40) gives 40, 120 and so on up to 40 + 49 * 80 = 3960, which
// still lies within the 4096 blocks.
std::vector<uint32_t> Every(uint32_t step, uint32_t count, uint32_t first) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < count; ++i) v.push_back(first + i * step);
  return v;
}

// The cases cover blocks shared between sockets, a count of 50 that stays below the default limit
// of 80, and both ends of the device. In "Some", block 100 is bad on DUTs 0 and 2, so its mask is
// 0x05.
const BadCase kBadCases[] = {
    {"None", {{}, {}, {}, {}}},
    {"Some", {{7, 100}, {}, {100, 4000}, {1}}},
    {"Many", {{3}, Every(80, 50, 40), {}, {2, 3}}},
    {"BlockZero", {{}, {}, {}, {0}}},
    {"LastBlock", {{4095}, {}, {4095}, {}}},
};

// gtest finds this overload through the argument's namespace and prints the case name instead of
// the bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class DefaultScan : public ::testing::TestWithParam<std::tuple<BadCase, uint32_t>> {};

TEST_P(DefaultScan, FindsEachSocketsFactoryBadBlocksAndTellsTheSchemeInOrder) {
  const BadCase& c = std::get<0>(GetParam());
  std::vector<Socket> sockets(4);
  for (int d = 0; d < 4; ++d) sockets[d].factoryBad = c.bad[d];
  Rig rig(std::get<1>(GetParam()), sockets);
  // Chosen before Initialize, which creates the scheme. The test scheme records what it is told,
  // and core::Record() gives that back below.
  rig.Host().SettingSet("Bad block handling type", core::kTestSchemeId);
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  alg->PowerUp();

  // The info array: one byte per block, bit d for DUT d.
  std::vector<uint8_t> expected(4096, 0);
  for (int d = 0; d < 4; ++d)
    for (uint32_t b : c.bad[d]) expected[b] |= static_cast<uint8_t>(1u << d);
  EXPECT_EQ(core::Record().reportedInfo, expected);

  // ReportBadBlock once per bad block, ascending, with the block's DUT mask.
  std::vector<std::pair<unsigned, uint32_t>> reports;
  // Walking the blocks upwards yields the ascending order expected of the scan, with one entry per
  // block even if several sockets share it: "Some" gives (8, 1), (1, 7), (5, 100), (4, 4000).
  for (uint32_t b = 0; b < 4096; ++b)
    if (expected[b]) reports.emplace_back(expected[b], b);
  EXPECT_EQ(core::Record().reports, reports);
  EXPECT_TRUE(std::is_sorted(core::Record().reports.begin(), core::Record().reports.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; }));

  // The scheme's report, one line per socket (socket = 4 - DUT).
  for (int d = 0; d < 4; ++d) {
    char head[64];
    // The width of 2 pads small counts, so DUT 0 in "Some" reads "Skt4 bad blocks= < 2>".
    std::snprintf(head, sizeof head, "Skt%d bad blocks= <%2d>", 4 - d, static_cast<int>(c.bad[d].size()));
    EXPECT_TRUE(rig.Logged(head)) << head;
  }
  // Block 0 bad: the base scheme holds it against the socket.
  const bool block0 = !c.bad[3].empty() && c.bad[3][0] == 0;
  // Skt1 is DUT 3, the only DUT that has block 0 in the table; a case with it on another DUT needs
  // another socket number here.
  EXPECT_EQ(rig.Logged("Block 0 is bad on Skt1"), block0);
  const std::vector<std::string> order = {"BB_InitialHandleBBMark", "GetBlocksToMarkBad",
                                          "NewDevicesNotify",       "ReportBackBadBlock",
                                          "PostBadBlockInfo",       "BadBlocksReadNotify"};
  // Equality also rules out extra or repeated calls. The per-block reports are kept in a separate
  // list, so this sequence is the same for all cases, and it is compared before power-down can add
  // to it.
  EXPECT_EQ(core::Record().calls, order);

  alg->PowerDown();
  // Nothing changed during the job: no inconsistency.
  EXPECT_FALSE(rig.Logged("Inconsistent Bad Block Info"));
  // Read failures are tolerated here, but a report from another operation, such as the ID check,
  // fails the test.
  for (const sim::FailReport& r : rig.Host().FailReports()) EXPECT_EQ(r.op, AlgorithmTypes::READ);
}

INSTANTIATE_TEST_SUITE_P(Patterns, DefaultScan,
                         ::testing::Combine(::testing::ValuesIn(kBadCases), ::testing::ValuesIn(kFpgas)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  FpgaName(std::get<1>(info.param));
                         });

TEST(DefaultScanLimits, TooManyBadBlocksFailTheSocketThroughTheSkipScheme) {
  std::vector<Socket> sockets(4);
  // The blocks run from 1 to 1 + 80 * 40 = 3201, so block 0 stays good and only the count is at
  // fault.
  sockets[2].factoryBad = Every(40, 81, 1);  // 81 > the default limit of 80
  Rig rig(core::kStandardFpga, sockets);
  rig.Host().SettingSet("Bad block handling type", 1);
  // The second power-up below must see the failing socket again.
  rig.Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  alg->PowerUp();
  EXPECT_TRUE(rig.Logged("To many bad blocks on Skt2, need:82 blocks"));
  ASSERT_EQ(rig.Host().FailReports().size(), 1u);
  // Bit 2 is DUT 2, which the log line above calls Skt2, since 4 - 2 = 2.
  EXPECT_EQ(rig.Host().FailReports()[0].dutMask, 0x04);

  // With a stop answer the power-up ends with the scheme's verdict.
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  // RaiseOf gives the raise as text, code and message joined by a colon. The object is powered up
  // again without a power-down, and the scan meets the same 81 blocks.
  EXPECT_EQ(Rig::RaiseOf([&] { alg->PowerUp(); }),
            "553:unexpected number or position of bad blocks see eventlog");
}

// ---- Power-down re-scan ----------------------------------------------------

TEST(PowerDownRescan, BlockThatWentBadOnOneSocketIsReported) {
  Rig rig(core::kStandardFpga, std::vector<Socket>(4));
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  alg->PowerUp();
  // Must come between the two scans: power-up records block 33 as good, and only the re-scan in
  // power-down can see the mark.
  MarkBadNow(rig.Prog().Device(1), 33);
  alg->PowerDown();
  EXPECT_EQ(rig.LogCount("Inconsistent Bad Block Info"), 1u);
  EXPECT_TRUE(rig.Logged("Inconsistent Bad Block Info: Block 33 was 0x0, now it's 0x2\n"));
  ASSERT_EQ(rig.Host().FailReports().size(), 1u);
  const sim::FailReport& r = rig.Host().FailReports()[0];
  EXPECT_EQ(r.op, AlgorithmTypes::READ);
  EXPECT_EQ(r.dutMask, 0x02);
  // The report carries the DUT but not the block; its address stays 0, and block 33 is named only
  // in the log line.
  EXPECT_EQ(r.address, 0u);
  EXPECT_EQ(r.expected, 0u);
}

TEST(PowerDownRescan, SkippedWhenTheSettingIsZero) {
  Rig rig(core::kStandardFpga, std::vector<Socket>(4));
  // Set before the algorithm starts. The block still goes bad below, so the silence comes from the
  // skipped re-scan and not from healthy devices.
  rig.Host().SettingSet("Check BB Marker In DataFile", 0);
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  alg->PowerUp();
  MarkBadNow(rig.Prog().Device(1), 33);
  alg->PowerDown();
  EXPECT_FALSE(rig.Logged("Inconsistent Bad Block Info"));
  EXPECT_TRUE(rig.Host().FailReports().empty());
}

TEST(PowerDownRescan, SkippedWhenTheHostAsksToStop) {
  Rig rig(core::kStandardFpga, std::vector<Socket>(4));
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  alg->PowerUp();
  MarkBadNow(rig.Prog().Device(1), 33);
  // Requested only after power-up, so the first scan runs in full and the stop falls into
  // power-down.
  rig.Host().StopAfterEvtChecks(1);
  alg->PowerDown();
  EXPECT_FALSE(rig.Logged("Inconsistent Bad Block Info"));
  EXPECT_TRUE(rig.Host().FailReports().empty());
}

// ---- Failing devices -------------------------------------------------------

struct FailCase {
  const char* name;
  int dut;
  Socket socket;
  AlgorithmTypes::DEV_OP_E op;
  // The right value of the first ID byte that differs, not the one read: with 0x2C, 0xDA the maker
  // matches and 0xBC is expected, while a wrong maker or a missing device gives 0x2C. A read
  // failure carries 0.
  uint32_t expected;
  const char* socketText;  // "" when no ID line is expected
};

const FailCase kFailCases[] = {
    {"Missing", 2, {{}, true, {}, false}, AlgorithmTypes::IDCHECK, 0x2C, "2, "},
    {"WrongDeviceId", 0, {{}, false, {0x2C, 0xDA, 0x90, 0x95}, false}, AlgorithmTypes::IDCHECK, 0xBC, "4, "},
    {"WrongMaker", 3, {{}, false, {0xEC, 0xBC}, false}, AlgorithmTypes::IDCHECK, 0x2C, "1, "},
    {"StuckBusy", 1, {{}, false, {}, true}, AlgorithmTypes::READ, 0, ""},
};

void PrintTo(const FailCase& c, std::ostream* os) {
  *os << c.name;
}

class FailingDevice : public ::testing::TestWithParam<std::tuple<FailCase, uint32_t>> {};

TEST_P(FailingDevice, ReportedOnItsDutWhileTheOthersGoOn) {
  const FailCase& c = std::get<0>(GetParam());
  std::vector<Socket> sockets(4);
  sockets[c.dut] = c.socket;
  // A healthy socket with a bad block shows that the scan went on.
  const int other = (c.dut + 1) % 4;
  // The neighbour wraps round, so a failing DUT 3 is paired with DUT 0.
  sockets[other].factoryBad = {77};
  Rig rig(std::get<1>(GetParam()), sockets);
  rig.Host().SettingSet("Bad block handling type", core::kTestSchemeId);
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  alg->PowerUp();

  const auto& reports = rig.Host().FailReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].op, c.op);
  EXPECT_EQ(reports[0].dutMask, 1u << c.dut);
  EXPECT_EQ(reports[0].address, 0u);
  EXPECT_EQ(reports[0].expected, c.expected);
  // A failure must not spill over: later reports of the job may name the failing DUT only.
  for (const sim::FailReport& r : reports) EXPECT_EQ(r.dutMask, 1u << c.dut);
  if (*c.socketText) {
    EXPECT_TRUE(rig.Logged(std::string("StdNand::IDCheckLoop(): failed on socket(s): ") + c.socketText));
  }
  // Asserted first, because the next line indexes the array.
  ASSERT_EQ(core::Record().reportedInfo.size(), 4096u);
  // Only the healthy DUT's bit is tested; what the scan records for the failing DUT is left open.
  EXPECT_EQ(core::Record().reportedInfo[77] & (1u << other), 1u << other);
}

INSTANTIATE_TEST_SUITE_P(Devices, FailingDevice,
                         ::testing::Combine(::testing::ValuesIn(kFailCases), ::testing::ValuesIn(kFpgas)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  FpgaName(std::get<1>(info.param));
                         });

TEST(FailingDevice, HostStopEndsPowerUpAndTheIdCheck) {
  std::vector<Socket> sockets(4);
  sockets[2].absent = true;
  Rig rig(core::kStandardFpga, sockets);
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  // With the stop answer, power-up ends in a raise, where the test above runs on to the end of the
  // scan.
  rig.Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(Rig::RaiseOf([&] { alg->PowerUp(); }), "553:Unknown error calling BadBlockMemUpdate");
  // The ID loop stopped at its first failure, the scan at its first block.
  EXPECT_EQ(rig.LogCount("StdNand::IDCheckLoop(): failed on socket(s): 2, "), 1u);
  EXPECT_EQ(rig.LogCount("StdNand::BadBlockMemUpdate(): ID read failed at blk=0 on socket(s): 2, "), 1u);
  // Power-up has already left reports, so the separate ID check is judged by the one report it
  // adds.
  const size_t before = rig.Host().FailReports().size();
  EXPECT_FALSE(alg->IDCheck());
  EXPECT_EQ(rig.Host().FailReports().size(), before + 1);
}

}  // namespace
