// The device access primitives on a powered, initialised object: address
// cycles, busy waits, socket switching, block translation, failure reports,
// on-chip ECC switching and the ID checks.
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "frame/MTI_29C4GAZAKS_TFBGA137.h"
#include "nandhw/NANDAPI.h"
#include "platform/DebugPort.h"
#include "sim/nand/NandDevice.h"
#include "tests/stdnand/CoreFixture.h"

namespace {

using core::Rig;
using core::Socket;
using A = StdNandTestAccess;

// An initialised object with its devices powered and reset.
class Primitives : public ::testing::Test {
 protected:
  void Start(const std::vector<Socket>& sockets = std::vector<Socket>(4)) {
    rig_ = std::make_unique<Rig>(core::kStandardFpga, sockets);
    alg_ = rig_->Handshake();
    alg_->Initialize();
    alg_->PowerUp();
    rig_->Host().ClearRecords();
    // Power-up leaves chip enable high; the operations drive it low first.
    alg_->NandApi()->PinSet(static_cast<PIN_NAME_E>(8), PIN_LEVEL_LOW);
  }
  uint64_t GangWrites() { return rig_->Prog().Board().Stats().gangWrites; }

  std::unique_ptr<Rig> rig_;
  StdNand* alg_ = nullptr;
};

struct CycleCase {
  uint32_t style;
  bool rowOnly;
  uint64_t addressCycles;
};

class AddressCycles : public Primitives, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(AddressCycles, CountFollowsTheStyleAndRowOnlySkipsTheColumn) {
  Start();
  const CycleCase& c = GetParam();
  A::AleStyle(alg_) = c.style;
  const uint32_t blocks[4] = {1, 2, 3, 4};
  const uint64_t before = GangWrites();
  EXPECT_EQ(alg_->BlkAddSet(nandcmd::kEraseSetup, false, 1, blocks, 0, 30, c.rowOnly), 0);
  // One status command of the leading busy wait; then, unless the style is
  // out of range, the command and its address cycles.
  const uint64_t expected = 1 + (c.style > 7 ? 0 : 1 + c.addressCycles);
  EXPECT_EQ(GangWrites() - before, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, AddressCycles,
    ::testing::Values(CycleCase{0, false, 3}, CycleCase{0, true, 2}, CycleCase{1, false, 4},
                      CycleCase{2, false, 4}, CycleCase{2, true, 2}, CycleCase{3, false, 5},
                      CycleCase{3, true, 3}, CycleCase{7, true, 3}, CycleCase{8, false, 0}),
    [](const auto& info) {
      return "Style" + std::to_string(info.param.style) + (info.param.rowOnly ? "Row" : "Full");
    });

TEST_F(Primitives, ReadAddressReachesEachDutsOwnBlock) {
  Start();
  // Each device holds a distinct first word in a different block; a read
  // with per-DUT blocks brings each DUT's own word to its read-back register.
  for (int d = 0; d < 4; ++d) {
    std::vector<uint16_t> page(sim::NandDevice::kPageWords, 0xFFFF);
    page[0] = static_cast<uint16_t>(0x1100 + d);
    rig_->Prog().Device(d).WritePageRaw(10 + d, 3, page.data());
  }
  EXPECT_EQ(StdNand::DeviceAddrCompute(5, 63), 0x503Fu);
  const uint32_t blocks[4] = {10, 11, 12, 13};
  ASSERT_EQ(alg_->BlkAddSet(nandcmd::kReadMain, false, 10, blocks, 3, 30, false), 0);
  NANDHardwareAPI* hw = alg_->NandApi();
  hw->SetCLE(true);
  hw->GangDataReg().Write(nandcmd::kReadConfirm);
  hw->SetCLE(false);
  ASSERT_EQ(alg_->BusyWait(30, AlgorithmTypes::READ, 0, true), 0);
  hw->SetCLE(true);
  hw->GangDataReg().Write(nandcmd::kReadMain);
  hw->SetCLE(false);
  hw->GangDataReg().Read();
  uint16_t values[4];
  alg_->GetDutsValue(values);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(values[d], 0x1100 + d) << "DUT " << d;
}

// Mark codes judge the part of the word they name; on an 8-bit bus every
// byte code judges the one byte, bits 7..0.
struct MarkCodeCase {
  const char* name;
  uint8_t width;
  uint16_t code;
  uint16_t expected;  // DUT 1 reads 0xFF00, DUT 2 0x00FF, the others 0xFFFF
};

void PrintTo(const MarkCodeCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkCodes : public Primitives, public ::testing::WithParamInterface<MarkCodeCase> {};

TEST_P(MarkCodes, JudgeTheirPartOfTheWord) {
  Start();
  const MarkCodeCase& c = GetParam();
  const uint16_t first[4] = {0xFFFF, 0xFF00, 0x00FF, 0xFFFF};
  for (int d = 0; d < 4; ++d) {
    std::vector<uint16_t> page(sim::NandDevice::kPageWords, 0xFFFF);
    page[0] = first[d];
    rig_->Prog().Device(d).WritePageRaw(6, 0, page.data());
  }
  const uint32_t blocks[4] = {6, 6, 6, 6};
  ASSERT_EQ(alg_->BlkAddSet(nandcmd::kReadMain, false, 6, blocks, 0, 30, false), 0);
  NANDHardwareAPI* hw = alg_->NandApi();
  hw->SetCLE(true);
  hw->GangDataReg().Write(nandcmd::kReadConfirm);
  hw->SetCLE(false);
  ASSERT_EQ(alg_->BusyWait(30, AlgorithmTypes::READ, 0, true), 0);
  hw->SetCLE(true);
  hw->GangDataReg().Write(nandcmd::kReadMain);
  hw->SetCLE(false);
  A::DataWidth(alg_) = c.width;
  hw->CompareDataReg().Write(0xFFFF);  // as the scan loads it before the walk
  const uint16_t table[2] = {c.code, MARKCODE_END};
  EXPECT_EQ(alg_->SpecialBBmarkCompare(table), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MarkCodes,
    ::testing::Values(MarkCodeCase{"Word16", 16, MARKCODE_BAD_UNLESS_WORD_FF, 0x6},
                      MarkCodeCase{"LowByte16", 16, MARKCODE_BAD_UNLESS_LOW_BYTE_FF, 0x2},
                      MarkCodeCase{"FirstByte16", 16, MARKCODE_BAD_UNLESS_FIRST_BYTE_FF, 0x4},
                      MarkCodeCase{"LowByte8", 8, MARKCODE_BAD_UNLESS_LOW_BYTE_FF, 0x2},
                      MarkCodeCase{"FirstByte8", 8, MARKCODE_BAD_UNLESS_FIRST_BYTE_FF, 0x2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Primitives, BusyWaitOutOfPollsReportsOnlyWhenAsked) {
  std::vector<Socket> sockets(4);
  Start(sockets);
  sim::NandFaults f;
  f.stuck_busy = sim::NandFaults::StuckOp::kAny;
  rig_->Prog().Device(2).SetFaults(f);
  // Each busy wait below must see the stuck socket again.
  rig_->Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
  alg_->NandApi()->SetCLE(true);
  alg_->NandApi()->GangDataReg().Write(nandcmd::kReset);
  alg_->NandApi()->SetCLE(false);

  EXPECT_EQ(alg_->BusyWait(5, AlgorithmTypes::ERASE, 0x7003, false), 0);
  EXPECT_TRUE(rig_->Host().FailReports().empty());
  EXPECT_EQ(alg_->BusyWait(0, AlgorithmTypes::ERASE, 0x7003, true), 0);  // no polls: ready
  EXPECT_EQ(alg_->BusyWait(5, AlgorithmTypes::ERASE, 0x7003, true), 0);  // host goes on
  ASSERT_EQ(rig_->Host().FailReports().size(), 1u);
  const sim::FailReport r = rig_->Host().FailReports()[0];
  EXPECT_EQ(r.op, AlgorithmTypes::ERASE);
  EXPECT_EQ(r.dutMask, 0x04);
  EXPECT_EQ(r.address, 0x7003u);
  rig_->Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(alg_->BusyWait(5, AlgorithmTypes::ERASE, 0x7003, true), 1);
  EXPECT_NE(alg_->ResetDie(), 0);
}

TEST_F(Primitives, SetDutsStateSwitchesOnlyWhatItSwitchedOff) {
  Start();
  sim::SimHost& host = rig_->Host();
  host.SocketStateSet(4, 1);  // the host takes socket 1 (DUT 3) out
  EXPECT_TRUE(alg_->SetDutsState(0x01));
  EXPECT_EQ(ActiveDUTMaskGet() & 0xF, 0x1);
  EXPECT_EQ(A::DutsOffMask(alg_), 0x6u);
  EXPECT_FALSE(alg_->SetDutsState(0x00));
  EXPECT_EQ(ActiveDUTMaskGet() & 0xF, 0x0);
  EXPECT_TRUE(alg_->SetDutsState(0xFF));
  EXPECT_EQ(ActiveDUTMaskGet() & 0xF, 0x7);  // socket 1 stays off
  EXPECT_EQ(A::DutsOffMask(alg_), 0u);
  // One die: nothing to switch.
  EXPECT_TRUE(alg_->SwitchToDie(0, nullptr));
  EXPECT_EQ(ActiveDUTMaskGet() & 0xF, 0x7);
}

TEST_F(Primitives, AllFourSwitchedOffAnswersFalse) {
  Start();
  EXPECT_FALSE(alg_->SetDutsState(0));
  EXPECT_EQ(ActiveDUTMaskGet() & 0xF, 0);
  EXPECT_EQ(A::DutsOffMask(alg_), 0xFu);
}

TEST_F(Primitives, BlockTranslationKeepsCallersBlocksBeyondTheScheme) {
  Start();
  uint32_t phys[4] = {9, 9, 9, 9};
  uint32_t dieBlock[4] = {};
  uint32_t die[4] = {7, 7, 7, 7};
  EXPECT_TRUE(alg_->BlockNumTranslate(5000, phys, dieBlock, die));
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(phys[d], 9u);
    EXPECT_EQ(dieBlock[d], 9u);
    EXPECT_EQ(die[d], 0u);
  }
  EXPECT_TRUE(alg_->BlockNumTranslate(17, phys, dieBlock, nullptr));
  for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], 17u);
  EXPECT_TRUE(alg_->CheckDieExist(3, die));
}

TEST_F(Primitives, FailureReportsNameDutsZeroToThree) {
  Start();
  // A state-machine mask flags an unfinished DUT in both nibbles.
  EXPECT_EQ(alg_->MisCompare(AlgorithmTypes::PROGRAM, 0x44, 0x1234, 0x55), 1);
  ASSERT_EQ(rig_->Host().FailReports().size(), 1u);
  EXPECT_EQ(rig_->Host().FailReports()[0].dutMask, 0x04);
  EXPECT_EQ(rig_->Host().FailReports()[0].expected, 0x55u);
  AlgorithmTypes::DEV_OP_E op{};
  uint64_t address = 0;
  theLM_Phapi.SocketFailStatusGet(2, op, address);
  EXPECT_EQ(op, AlgorithmTypes::PROGRAM);
  EXPECT_EQ(address, 0x1234u);
  theLM_Phapi.SocketFailStatusGet(3, op, address);
  EXPECT_EQ(op, AlgorithmTypes::NO_OP);

  // An empty mask reports nothing; the host's stop is final unless this
  // algorithm has sockets of its own switched off.
  EXPECT_EQ(alg_->MisCompare(AlgorithmTypes::PROGRAM, 0, 0, 0), 0);
  rig_->Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(alg_->MisCompare(AlgorithmTypes::VERIFY, 0x01, 0, 0), 0);
  alg_->SetDutsState(0x0E);
  EXPECT_EQ(alg_->MisCompare(AlgorithmTypes::VERIFY, 0x02, 0, 0), 1);
  EXPECT_EQ(alg_->MisCompare(AlgorithmTypes::VERIFY, 0, 0, 0), 1);
  EXPECT_EQ(rig_->Host().FailReports().size(), 3u);
}

TEST_F(Primitives, ChipEccSentOnlyWhenAnActiveDutNeedsIt) {
  Start();
  alg_->SetChipECC(0x0F);
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig_->Prog().Device(d).EccEnabled()) << d;
  uint64_t before = GangWrites();
  alg_->SetChipECC(0x0F);
  EXPECT_EQ(GangWrites(), before);

  // DUT 3 is off while the state changes: it keeps its old state, and gets
  // the new one as soon as it is back.
  alg_->SetDutsState(0x07);
  alg_->SetChipECC(0x00);
  EXPECT_FALSE(rig_->Prog().Device(0).EccEnabled());
  EXPECT_TRUE(rig_->Prog().Device(3).EccEnabled());
  before = GangWrites();
  alg_->SetChipECC(0x00);  // the active DUTs have it already
  EXPECT_EQ(GangWrites(), before);
  alg_->SetDutsState(0x0F);
  alg_->SetChipECC(0x00);
  EXPECT_FALSE(rig_->Prog().Device(3).EccEnabled());
  EXPECT_NE(plat::DebugPortText().find("SetChipECC die0, dut(0~3) value is 0x8 0x8 0x8 0x8\n"),
            std::string::npos);
}

TEST_F(Primitives, ExtraIdMismatchIsReportedWithItsIndex) {
  Rig* rig = nullptr;
  rig_ = std::make_unique<Rig>(core::kStandardFpga, std::vector<Socket>(4));
  rig = rig_.get();
  rig->Host().SettingSet("extra ID: check extra IDs", 2);
  rig->Host().SettingSet("extra ID: 1th ID value", 0x90);
  rig->Host().SettingSet("extra ID: 2th ID value", 0x56);  // the devices answer 0x55
  alg_ = rig->Handshake();
  alg_->Initialize();
  alg_->PowerUp();
  EXPECT_TRUE(alg_->IDCheck());
  ASSERT_EQ(rig->Host().FailReports().size(), 1u);
  const sim::FailReport r = rig->Host().FailReports()[0];
  EXPECT_EQ(r.op, AlgorithmTypes::IDCHECK);
  EXPECT_EQ(r.dutMask, 0x0F);
  EXPECT_EQ(r.address, 0xED01u);
  EXPECT_EQ(r.expected, 0x56u);
}

TEST_F(Primitives, SafetyIdCheckOffSkipsTheIdLoopAndTheBlockChecks) {
  std::vector<Socket> sockets(4);
  sockets[1].absent = true;
  rig_ = std::make_unique<Rig>(core::kStandardFpga, sockets);
  rig_->Host().SettingSet("forcely close safety ID check", 1);
  alg_ = rig_->Handshake();
  alg_->Initialize();
  alg_->PowerUp();
  EXPECT_FALSE(rig_->Logged("StdNand::IDCheckLoop"));
  EXPECT_FALSE(rig_->Logged("ID read failed"));
  EXPECT_TRUE(rig_->Host().FailReports().empty());
}

TEST_F(Primitives, BlockBeyondTheDeviceIsAnInternalError) {
  Start();
  EXPECT_EQ(Rig::RaiseOf([&] { alg_->IsBlockBad(0, 4096); }), "32:assert failed: nBlockNum<m_DevBlocks");
  EXPECT_FALSE(alg_->IsBlockBad(0, 4095));
}

// ---- Mark pages by the device flags (worked out once per module) -----------

struct MarkPageCase {
  const char* name;
  uint32_t bits;  // algFlags bits 6..4
  std::vector<int> pages;
};

void PrintTo(const MarkPageCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkPages : public ::testing::TestWithParam<MarkPageCase> {};

TEST_P(MarkPages, FromTheDeviceFlags) {
  dev_parms.algFlags = GetParam().bits << 4;
  Rig rig;
  StdNand* alg = rig.Handshake();
  alg->Initialize();
  std::vector<int> pages;
  for (int j = 0; j < alg->GetBBMarkPages(0); ++j) pages.push_back(alg->GetRealBBMarkPage(0, j));
  EXPECT_EQ(pages, GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(Flags, MarkPages,
                         ::testing::Values(MarkPageCase{"FirstAndLast", 5, {0, 63}},
                                           MarkPageCase{"All", 7, {0, 62, 63}},
                                           MarkPageCase{"SecondLast", 2, {62}}, MarkPageCase{"Last", 1, {63}},
                                           MarkPageCase{"None", 0, {0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
