// The accelerator state machine and the streaming engine on the simulated
// board: parameters, clear, the page pipeline over both halves, result waits
// with DUT time-outs and an invalid compare result, the busy-wait register
// per revision, switch masks, and the streaming operations' edge cases.
#include <gtest/gtest.h>

#include "platform/ByteOrder.h"
#include "tests/nandhw/NandHwRig.h"

namespace nandhw_test {
namespace {

using sim::board::Addr;
// The mass-storage control register. Its two top bits also hold the page-RAM multiplexer setting,
// which is why state machine tests read it too.
constexpr uint32_t kMs = NANDHardwareAPI::kMassStorageCtrlAddr;
// A page is 1056 words of 16 bits, so 2112 bytes.
constexpr uint32_t kPageBytes = 2 * kPageWords;

// The five address words of a page on every DUT (two column cycles of 0,
// then the row, least significant byte first), one byte per DUT.
void PageAddr(uint32_t block, uint32_t page, uint32_t out[5]) {
  // Pages are numbered through the whole device, so block and page merge into one row number.
  const uint32_t row = block * sim::NandDevice::kPagesPerBlock + page;
  out[0] = 0;
  out[1] = 0;
  // The multiplication copies one byte into all four lanes, so every DUT gets the same address.
  // Row 0x0245 gives 0x45454545, then 0x02020202, then 0.
  for (int i = 0; i < 3; ++i) out[2 + i] = ((row >> (8 * i)) & 0xFF) * 0x01010101u;
}

// The seed shifts the whole pattern, so pages with different seeds differ and a page taken from
// the wrong half is noticed. Sums wrap to 16 bits.
std::vector<uint8_t> PageData(uint32_t seed) {
  std::vector<uint16_t> w(kPageWords);
  for (uint32_t i = 0; i < kPageWords; ++i) w[i] = static_cast<uint16_t>(seed * 0x9E37 + i * 0x0F1D);
  return PageBytes(w);
}

// ---------------------------------------------------------------------------
// Page pipeline on both halves

struct PipeCase {
  const char* name;
  uint32_t version;
  uint32_t half2Offset;   // second-half offset in the transfer register, bits 28..16
  int32_t streamOffset2;  // streaming page-RAM offset of half 2, -1: no such register
};
void PrintTo(const PipeCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case runs the same page sequence; the rows differ in where the second half lives and how
// the registers express it.
class Pipeline : public ::testing::TestWithParam<PipeCase> {};

// Pages alternate between the halves so that one can be filled while the state machine works from
// the other. The order in each round matters: address and data go into the free half, then the
// previous result is collected, and only then does the next page start.
TEST_P(Pipeline, ProgramThenCompareFourPagesAlternatingHalves) {
  Rig rig(BoardWith(GetParam().version));
  rig.Start();
  rig.Pins();
  rig.PowerUp();
  constexpr uint32_t kBlk = 7;
  constexpr uint32_t kPages = 4;
  std::vector<std::vector<uint8_t>> data;
  for (uint32_t p = 0; p < kPages; ++p) data.push_back(PageData(p + 1));

  // Program: the result of page p - 1 is read while page p is set up.
  rig.api->SM_Clear();
  rig.api->SM_SetSwitchMask(2, 1);
  uint32_t addr[5];
  for (uint32_t p = 0; p < kPages; ++p) {
    // Even pages use the first half and odd pages the second.
    const bool k = (p & 1) != 0;
    PageAddr(kBlk, p, addr);
    rig.api->SM_SetNandAddr(addr, k);
    rig.api->CopyData2BRAM(data[p].data(), k, kPageBytes);
    // Round 0 has no predecessor. Later rounds must collect the result first, because the state
    // machine runs one page at a time.
    if (p > 0) {
      EXPECT_EQ(0, rig.api->SM_ProgData_GetResult()) << "page " << p - 1;
    }
    rig.api->SM_DataWriteBuff8(kPageWords, k);
    // The shift binds tighter than the or. With offset 0x800 the second half gives 0x20000000 |
    // 0x08000000 | 0x420 = 0x28000420; the first half is just the word count 0x420.
    const uint32_t xfer = k ? 0x20000000u | GetParam().half2Offset << 16 | kPageWords : kPageWords;
    EXPECT_EQ(xfer, plat::RegRead32(Addr(sim::board::kOffSmTransfer))) << "page " << p;
    // The streaming FPGA has an extra ring offset register that must follow the half as well.
    // Other boards lack it, and reading it there would count as a board fault.
    if (GetParam().streamOffset2 >= 0) {
      EXPECT_EQ(k ? static_cast<uint32_t>(GetParam().streamOffset2) : 0u,
                plat::RegRead32(Addr(sim::board::kOffStreamRamOffset)))
          << "page " << p;
    }
  }
  // The last page has no following round, so its result is collected here.
  EXPECT_EQ(0, rig.api->SM_ProgData_GetResult());
  rig.api->SM_ResetSwitchMask();
  for (int d = 0; d < 4; ++d) {
    for (uint32_t p = 0; p < kPages; ++p) {
      std::vector<uint16_t> got(kPageWords);
      // Reads the simulated device directly, so an error in the compare path cannot hide one in
      // the program path.
      rig.board.Device(d).ReadPageRaw(kBlk, p, got.data());
      for (uint32_t i = 0; i < kPageWords; ++i) {
        ASSERT_EQ(plat::BusWord(data[p].data(), i), got[i]) << "DUT " << d << " page " << p << " word " << i;
      }
    }
  }

  // Three bits flipped in page 2 on DUT 1: only that page's compare says so.
  rig.board.Device(1).FlipStoredBit(kBlk, 2, 100, 0);
  // Together with the flip above and the one below this makes three wrong bits in two words: bits
  // 0 and 1 of word 100 and bit 7 of word 500.
  rig.board.Device(1).FlipStoredBit(kBlk, 2, 100, 1);
  rig.board.Device(1).FlipStoredBit(kBlk, 2, 500, 7);
  rig.api->SM_Clear();
  rig.api->SM_SetSwitchMask(2, 1);
  rig.CompareMask(0);
  std::vector<uint8_t> results;
  uint32_t bitErrors = 0;
  // One round more than there are pages: the last one starts nothing and just collects the result
  // of page 3.
  for (uint32_t p = 0; p <= kPages; ++p) {
    const bool k = (p & 1) != 0;
    if (p < kPages) {
      PageAddr(kBlk, p, addr);
      rig.api->SM_SetNandAddr(addr, k);
      rig.api->CopyData2BRAM(data[p].data(), k, kPageBytes);
    }
    if (p > 0) {
      results.push_back(rig.api->SM_VerData_GetResult());
      // The bit error count is read straight after the result of page 2, before the next compare
      // starts and replaces it.
      if (p - 1 == 2) bitErrors = rig.api->SM_BitErrorResultGet();
    }
    if (p < kPages) {
      EXPECT_EQ(0, rig.api->SM_DataCompareBuff8(kPageWords, k, true));
    }
  }
  rig.api->SM_ResetSwitchMask();
  // One bit per DUT: 0x02 is DUT 1, in the entry for page 2. The pages around it must stay clean,
  // so no failure may carry over to the next result.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0x02, 0}), results);
  // The counts are packed by DUT, with that of DUT 1 starting at bit 4: three errors read as 0x30.
  EXPECT_EQ(3u << 4, bitErrors);
  // The whole run, on every board variant, must use just registers and widths that the board has.
  EXPECT_EQ(0u, rig.board.FaultCount())
      << sim::FaultKindName(rig.board.Faults()[0].kind) << " 0x" << std::hex << rig.board.Faults()[0].addr;
}

// x16 throughout. The half-2 offset the transfer register carries does not
// by itself locate the data on revision 4+ (0x1000 words); the data must come
// from page RAM 3 all the same.
const PipeCase kPipes[] = {
    {"Rev3HalvesInPageRam1", sim::FpgaAccelerated(3, false), 0x800, -1},
    {"Rev6PageRam3", sim::FpgaAccelerated(6), 0x1000, -1},
    {"StreamingRingHalves", sim::FpgaStreaming(2), 0x800, 0x1200},
};
INSTANTIATE_TEST_SUITE_P(Halves, Pipeline, ::testing::ValuesIn(kPipes),
                         [](const ::testing::TestParamInfo<PipeCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Result waits

class StateMachine : public ::testing::Test {
 protected:
  // The order follows real use: object and pins first, then power for the devices, then a cleared
  // machine with its switch masks loaded. Tests can start a page at once.
  StateMachine() : rig(BoardWith(sim::FpgaAccelerated(6))) {
    rig.Start();
    rig.Pins();
    rig.PowerUp();
    rig.api->SM_Clear();
    rig.api->SM_SetSwitchMask(2, 1);
  }
  // Starts one page from the first half and returns without collecting the result, which leaves
  // the wait to the test.
  void StartPage(bool program) {
    uint32_t addr[5];
    PageAddr(9, 0, addr);
    rig.api->SM_SetNandAddr(addr, false);
    const std::vector<uint8_t> data = PageData(5);
    rig.api->CopyData2BRAM(data.data(), false, kPageBytes);
    if (program) {
      rig.api->SM_DataWriteBuff8(kPageWords, false);
    } else {
      rig.api->SM_DataCompareBuff8(kPageWords, false, true);
    }
  }
  Rig rig;
};

TEST_F(StateMachine, DutTimeoutFlagsTheDutInBothNibbles) {
  // DUT 2 stays busy from here on, through both the program and the compare.
  rig.board.DutStuckBusy(2, true);
  StartPage(true);
  // DUT 2 is bit 2, so its mask is 0x4, and the result repeats it in both nibbles: 0x44.
  EXPECT_EQ(0x44, rig.api->SM_ProgData_GetResult());
  EXPECT_TRUE(Rig::DebugHas("ProgData_GetResult: DUT timeout, mask 0x4\n"));
  // The wait cleared the machine.
  EXPECT_EQ(0u, plat::RegRead32(Addr(sim::board::kOffSmControl)) & 0xFF);

  // The same page is compared without another clear, which works because the timed-out wait has
  // already reset the machine.
  StartPage(false);
  // DUTs 0, 1 and 3 hold the page now; DUT 2 did not finish.
  EXPECT_EQ(0x44, rig.api->SM_VerData_GetResult());
  EXPECT_TRUE(Rig::DebugHas("VerData_GetResult: DUT timeout, mask 0x4\n"));
}

// A machine that never comes back to idle: the waits give up after their
// bound of status reads and name the cause.
TEST_F(StateMachine, WaitsGiveUpAfterTheirPollBound) {
  struct {
    // Bit 0 held at one is reported as a machine time-out, bit 1 as an unexpected failure. No page
    // is started; the stuck status alone keeps the wait going.
    uint32_t status;  // status bits read as one
    bool program;
    // One more than the round bound: a million polls for program, a hundred thousand for compare.
    uint32_t polls;
    const char* line;
  } cases[] = {
      {0x01, true, 1000001, "ProgData_GetResult: SM timeout\n"},
      {0x02, true, 1000001, "ProgData_GetResult: unexpected failure \n"},
      {0x01, false, 100001, "VerData_GetResult: SM timeout\n"},
      {0x02, false, 100001, "VerData_GetResult: unexpected failure \n"},
  };
  for (const auto& c : cases) {
    rig.board.StuckBitsSet(Addr(sim::board::kOffSmControl), c.status, 0);
    plat::DebugPortClear();
    // The wait is measured in board accesses and not in time, so the result does not depend on the
    // speed of the machine running the test.
    const uint64_t before = rig.board.Stats().accesses;
    const uint8_t result = c.program ? rig.api->SM_ProgData_GetResult() : rig.api->SM_VerData_GetResult();
    const uint64_t reads = rig.board.Stats().accesses - before;
    // Cleared before the checks, so that the next case starts from a board without the previous
    // fault.
    rig.board.StuckBitsClear();
    // 0xFF flags every DUT in both nibbles, so a caller that just tests for nonzero sees the
    // failure.
    EXPECT_EQ(0xFF, result) << c.line;
    EXPECT_TRUE(Rig::DebugHas(c.line)) << c.line;
    // The polls, then the clear and (compare) the result reads.
    EXPECT_GE(reads, c.polls) << c.line;
    // Eight accesses of slack cover the work after the polls. A second full wait would go far
    // beyond it.
    EXPECT_LE(reads, c.polls + 8) << c.line;
  }
}

TEST_F(StateMachine, InvalidCompareResultRaises) {
  StartPage(false);
  // Bit 8 lies outside the eight result bits. It is set after the page has started, so the clear
  // in the fixture has already passed its own check of this register.
  rig.board.StuckBitsSet(Addr(sim::board::kOffSmCompResult), 0x100, 0);
  sim::HostRaise r = rig.Raised([&] { rig.api->SM_VerData_GetResult(); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(2026, r.line);
  EXPECT_EQ("NANDAPI", r.file);
  EXPECT_EQ("VerData_GetResult: invalid SM_COMP_Q_REG", r.message);
  // The raw value is logged: the stuck 0x100 together with 0x0F from the compare.
  EXPECT_TRUE(Rig::DebugHas("VerData_GetResult: SM_COMP_Q_REG return 0x10F\n"));
}

TEST_F(StateMachine, InterleavedVerifyAndSwitchMasks) {
  // The mode is bit 5 of the configuration register, switched on and off again.
  rig.api->SM_SetInterleavedVerify(true);
  EXPECT_EQ(0x20u, plat::RegRead32(Addr(sim::board::kOffSmConfig)) & 0x20);
  rig.api->SM_SetInterleavedVerify(false);
  EXPECT_EQ(0u, plat::RegRead32(Addr(sim::board::kOffSmConfig)) & 0x20);

  // Loaded by the fixture with (2, 1).
  EXPECT_EQ(0xFFFFu, plat::RegRead32(Addr(sim::board::kOffSwitchMask1)));
  // The second mask register takes the value that InitPins worked out from the pins, the third the
  // one for strobes left on their own pins.
  EXPECT_EQ(rig.api->SwitchMaskValueGet(1), plat::RegRead32(Addr(sim::board::kOffSwitchMask2)));
  EXPECT_EQ(0x2u, plat::RegRead32(Addr(sim::board::kOffSwitchMask3)));
  // The second argument of SM_SetSwitchMask appears here as bit 17 of the control register.
  EXPECT_EQ(0x20000u, plat::RegRead32(Addr(sim::board::kOffSmControl)) & 0x20000);
  // The first argument goes into the two top bits: 2 << 30 is 0x80000000.
  EXPECT_EQ(0x80000000u, plat::RegRead32(kMs) & 0xC0000000u);
  rig.api->SM_ResetSwitchMask();
  for (uint32_t off :
       {sim::board::kOffSwitchMask1, sim::board::kOffSwitchMask2, sim::board::kOffSwitchMask3}) {
    EXPECT_EQ(0u, plat::RegRead32(Addr(off)));
  }
  EXPECT_EQ(0u, plat::RegRead32(Addr(sim::board::kOffSmControl)) & 0x20000);
  EXPECT_EQ(0u, plat::RegRead32(kMs) & 0xC0000000u);
  EXPECT_FALSE(rig.board.SwitchMasksLoaded());
}

TEST(SmClearCounter, DeadTimerDoesNotHangTheClear) {
  Rig rig(BoardWith(sim::FpgaAccelerated(6)));
  rig.Start();
  const uint64_t before = rig.board.Stats().accesses;
  // With all 16 bits stuck at one the counter reads the same value for ever, which looks like a
  // timer that has stopped.
  rig.board.StuckBitsSet(NANDHardwareAPI::kFreeRunCounterAddr, 0xFFFF, 0);
  rig.api->SM_Clear();
  rig.board.StuckBitsClear();
  // The counter never ticked: the wait gave up after its bound.
  EXPECT_GT(rig.board.Stats().accesses - before, 1000000u);
  // A live counter ends the wait after a tick.
  const uint64_t live = rig.board.Stats().accesses;
  rig.api->SM_Clear();
  // With the counter running, the same call needs fewer than 100 accesses.
  EXPECT_LT(rig.board.Stats().accesses - live, 100u);
}

struct ClearCase {
  const char* name;
  uint32_t addr;
  // Bits of the register that read as one after the clear.
  uint32_t stuck;
  // Tells the checks apart, since every row raises the same code.
  uint16_t line;
  const char* message;
};
void PrintTo(const ClearCase& c, std::ostream* os) {
  *os << c.name;
}

// The first two rows use the same register. Bit 0 trips the busy check, while 0x80 gets past it
// and is caught by the check that the register was reset.
const ClearCase kClears[] = {
    {"Busy", Addr(sim::board::kOffSmControl), 0x1, 1653, "Clear: SM busy fail"},
    {"NotReset", Addr(sim::board::kOffSmControl), 0x80, 1656, "Clear: SM reset failed"},
    {"CompareResult", Addr(sim::board::kOffSmCompResult), 0x4, 1659, "Clear: Compare result reset failed"},
    {"BitErrors", Addr(sim::board::kOffBitErrors), 0x10, 1662, "Clear: BitError result reset failed"},
};

class SmClearCheck : public ::testing::TestWithParam<ClearCase> {};

TEST_P(SmClearCheck, RaisesWhenAResultSurvivesTheClear) {
  const ClearCase& c = GetParam();
  Rig rig(BoardWith(sim::FpgaAccelerated(6)));
  rig.Start();
  // Set after Start, so that setup runs on a healthy board and the first clear to meet the fault
  // is the one under test.
  rig.board.StuckBitsSet(c.addr, c.stuck, 0);
  sim::HostRaise r = rig.Raised([&] { rig.api->SM_Clear(); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(c.line, r.line);
  EXPECT_EQ(c.message, r.message);
}

INSTANTIATE_TEST_SUITE_P(Checks, SmClearCheck, ::testing::ValuesIn(kClears),
                         [](const ::testing::TestParamInfo<ClearCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Parameters

struct ParmCase {
  const char* name;
  uint32_t version;
  uint32_t width;
  // Delay before the busy poll in microseconds. The register counts 48 MHz clocks, so 100 becomes
  // 4800 and 2 becomes 96.
  uint32_t busyPollUs;
  // Offset of the second half in units of the data width. On revision 3 it is 0x1000 bytes for x8
  // and 0x800 words for x16, the same place in page RAM.
  uint32_t secondHalf;
  uint32_t twSecondHalf;
  // When the register is not written, a nonzero delay must give a warning and a zero delay must
  // stay silent.
  int busyWait;          // -1: register not written
  const char* busyLine;  // debug line, or null
};
void PrintTo(const ParmCase& c, std::ostream* os) {
  *os << c.name;
}

// The two revision 3 rows ask for no delay and expect no line at all. The revision 5 and streaming
// rows do ask for one that the board cannot provide, and expect the warning.
const ParmCase kParms[] = {
    {"Rev6x16", sim::FpgaAccelerated(6), 16, 100, 0x1000, 0x1200, 4800,
     "*m_SM_BUSYWAIT_REG = #4800(clks at 48Mhz)\n"},
    {"Rev6F110x8", sim::FpgaAccelerated(6, false), 8, 2, 0x4000, 0x2400, 96,
     "*m_SM_BUSYWAIT_REG = #96(clks at 48Mhz)\n"},
    {"Rev5Warns", sim::FpgaAccelerated(5), 16, 100, 0x1000, 0x1200, -1,
     "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #100!!!!!\n"},
    {"Rev3x8NoDelay", sim::FpgaAccelerated(3), 8, 0, 0x1000, 0x2400, -1, nullptr},
    {"Rev3x16", sim::FpgaAccelerated(3), 16, 0, 0x800, 0x1200, -1, nullptr},
    {"StreamingWarns", sim::FpgaStreaming(2), 16, 7, 0x800, 0x1200, -1,
     "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #7!!!!!\n"},
};

class SmParameters : public ::testing::TestWithParam<ParmCase> {};

TEST_P(SmParameters, ConfigureWidthHalvesAndBusyWait) {
  const ParmCase& c = GetParam();
  Rig rig(BoardWith(c.version));
  // Uses Initialize and SetFPGADefaults directly, so the one parameter setup in this test is the
  // call with the values of the row.
  ASSERT_EQ(0, rig.api->Initialize(&rig.host, false));
  rig.api->SetFPGADefaults();
  // Lets the checks for missing lines below see just the output of the call under test.
  plat::DebugPortClear();
  NAND_API_PARMS p{kPageWords, 5, c.width, 3, true, c.busyPollUs};
  rig.api->SM_InitNandParameters(&p);
  EXPECT_EQ(c.width, rig.api->DataWidthGet());
  EXPECT_EQ(c.secondHalf, rig.api->SecondHalfOffsetGet());
  EXPECT_EQ(c.twSecondHalf, rig.api->TWSecondHalfOffsetGet());
  // Switch mask 0 follows the data width: eight or sixteen data lines.
  EXPECT_EQ(c.width == 8 ? 0xFFu : 0xFFFFu, rig.api->SwitchMaskValueGet(0));
  const uint32_t cfg = plat::RegRead32(Addr(sim::board::kOffSmConfig));
  // Five address bytes sit in the low bits, 0x10 is the two-byte read command, 0x300 or 0x400 the
  // width, and three wait states start at bit 12. That makes 0x3415 for x16 and 0x3315 for x8.
  EXPECT_EQ(5u | 0x10u | (c.width == 8 ? 0x300u : 0x400u) | 0x3000u, cfg);
  // The setup leaves the word count in place with offset 0, so the first half is selected.
  EXPECT_EQ(kPageWords, plat::RegRead32(Addr(sim::board::kOffSmTransfer)));
  EXPECT_TRUE(
      Rig::DebugHas("NandAPI params: PageSize=1056\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"));
  if (c.busyWait >= 0) {
    EXPECT_EQ(static_cast<uint32_t>(c.busyWait), plat::RegRead32(Addr(sim::board::kOffBusyWait)));
  }
  if (c.busyLine != nullptr) {
    EXPECT_TRUE(Rig::DebugHas(c.busyLine));
  } else {
    EXPECT_FALSE(Rig::DebugHas("BUSYWAIT"));
    EXPECT_FALSE(Rig::DebugHas("WARNNING"));
  }
  // The busy-wait register is only touched where it exists.
  EXPECT_EQ(0u, rig.board.FaultCount());
}

INSTANTIATE_TEST_SUITE_P(Revisions, SmParameters, ::testing::ValuesIn(kParms),
                         [](const ::testing::TestParamInfo<ParmCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(SmParameterChecks, RefusedWidthAndRegistersThatDoNotHold) {
  Rig rig(BoardWith(sim::FpgaAccelerated(6)));
  rig.Start();
  // A width of 12 is neither 8 nor 16 and has to be refused.
  NAND_API_PARMS p{kPageWords, 5, 12, 0, false, 0};
  sim::HostRaise r = rig.Raised([&] { rig.api->SM_InitNandParameters(&p); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(1459, r.line);
  EXPECT_EQ("unsupported data width", r.message);

  // The same structure with a legal width gets past the first check and on to the register checks.
  p.DataWidth = 16;
  // Bit 15 is not part of the value written for these parameters, so the read back differs and the
  // configuration check fires.
  rig.board.StuckBitsSet(Addr(sim::board::kOffSmConfig), 0x8000, 0);
  r = rig.Raised([&] { rig.api->SM_InitNandParameters(&p); });
  EXPECT_EQ(1467, r.line);
  EXPECT_EQ("SM_COUNT_REG verify fail", r.message);
  // Needed before the next step, as the configuration register is verified first and would hide
  // the transfer check.
  rig.board.StuckBitsClear();

  // The word count 1056 is 0x420, an even number, so bit 0 stuck at one reads back as 0x421.
  rig.board.StuckBitsSet(Addr(sim::board::kOffSmTransfer), 0x1, 0);
  r = rig.Raised([&] { rig.api->SM_InitNandParameters(&p); });
  EXPECT_EQ(1473, r.line);
  EXPECT_EQ("m_SM_START_ADDR_REG verify fail", r.message);
}

TEST(SmCopy, CopiesWholeWordsIntoTheChosenHalf) {
  for (uint32_t version : {sim::FpgaAccelerated(3), sim::FpgaAccelerated(6)}) {
    Rig rig(BoardWith(version));
    rig.Start();
    // Revision 3 splits page RAM 1 and has its second half 0x1000 bytes further on; revision 6
    // uses page RAM 3.
    const uint32_t half2 = version == sim::FpgaAccelerated(3) ? kB + 0x11000 : kB + 0x14000;
    struct {
      uint32_t bytes, words;
    } cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {kPageBytes, kPageBytes / 4}};
    // Byte counts are rounded up to whole words: 5 bytes take two words, 0 bytes take none.
    for (const auto& c : cases) {
      for (bool second : {false, true}) {
        const uint32_t start = second ? half2 : kB + 0x10000;
        // A marker in the first word shows whether a copy of zero bytes wrote anything.
        plat::RegWrite32(start, 0xDEADBEEF);
        // Exactly the bytes asked for: a copy must not read beyond them.
        std::vector<uint8_t> src(c.bytes);
        for (uint32_t i = 0; i < c.bytes; ++i) src[i] = static_cast<uint8_t>(0x11 * (i + 1));
        // The return value is the address just behind the last word written, and for zero bytes
        // the start address itself.
        const plat::Reg32 end = rig.api->CopyData2BRAM(src.data(), second, c.bytes);
        EXPECT_EQ(start + 4 * c.words, end.addr) << c.bytes << " second " << second;
        if (c.bytes == 0) {
          EXPECT_EQ(0xDEADBEEFu, plat::RegRead32(start));
        } else if (c.bytes == 5) {
          // The bytes 0x11, 0x22, 0x33, 0x44 form 0x11223344, first byte on top. The fifth byte,
          // 0x55, starts the second word in its top byte.
          EXPECT_EQ(0x11223344u, plat::RegRead32(start));
          EXPECT_EQ(0x55u, plat::RegRead32(start + 4) >> 24);
        }
      }
    }
  }
}

TEST(SmCopy, EveryWordIsItsFourBytesHighFirstAtAnySizeAndAlignment) {
  Rig rig(BoardWith(sim::FpgaAccelerated(6)));
  rig.Start();
  const uint32_t start = kB + 0x10000;
  // Sizes around the four-word steps and the staging chunk of 256 words.
  for (uint32_t bytes : {3u, 4u, 12u, 15u, 16u, 20u, 31u, 1020u, 1024u, 1028u, 1036u, 2047u, kPageBytes}) {
    // Shifting the source by 0 to 3 bytes covers every alignment within a 32-bit word.
    for (uint32_t shift = 0; shift < 4; ++shift) {
      std::vector<uint8_t> buf(bytes + shift);
      for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 37 + bytes + 0x5B);
      const uint8_t* src = buf.data() + shift;
      // Rounds up: 15 bytes are 4 words and 1028 bytes are 257, one more than a staging chunk.
      const uint32_t words = (bytes + 3) / 4;
      EXPECT_EQ(start + 4 * words, rig.api->CopyData2BRAM(src, false, bytes).addr);
      for (uint32_t w = 0; w < words; ++w) {
        // The expected word is built byte by byte, independent of the copy's own method. Bytes
        // beyond the end count as 0, so the padding of the last word is checked too: 3 bytes a, b,
        // c give a, b, c, 0 from the top down.
        uint32_t want = 0;
        for (uint32_t b = 0; b < 4; ++b)
          want |= uint32_t{4 * w + b < bytes ? src[4 * w + b] : 0u} << (24 - 8 * b);
        ASSERT_EQ(want, plat::RegRead32(start + 4 * w))
            << bytes << " bytes, shift " << shift << ", word " << w;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Streaming engine

class Streaming : public ::testing::Test {
 protected:
  // Leaves the devices without power. Tests that run a page call PowerUp themselves; the others
  // work on registers alone.
  Streaming() : rig(BoardWith(sim::FpgaStreaming(2))) {
    rig.Start();
    rig.Pins();
  }
  // Every streaming register is one the board has, at the width used.
  void TearDown() override {
    EXPECT_EQ(0u, rig.board.FaultCount())
        << sim::FaultKindName(rig.board.Faults()[0].kind) << " 0x" << std::hex << rig.board.Faults()[0].addr;
  }
  // Shorthand for the current value of the mass-storage control register.
  uint32_t Ms() const { return plat::RegRead32(kMs); }
  Rig rig;
};

TEST_F(Streaming, PageCountFieldWrapsAndKeepsOtherBits) {
  rig.api->TW_MassStorageSetAddrWrapMode(1);
  EXPECT_EQ(0x800000u, Ms() & 0x800000u);
  rig.api->SD_MassStorageSetNumPages(64);
  // The six-bit field holds the count minus one, so 64 pages are stored as 63.
  EXPECT_EQ(63u, (Ms() >> 24) & 0x3F);
  rig.api->SD_MassStorageSetNumPages(65);
  // 65 pages would need 64, which does not fit. The field wraps to 0, and the excess bit must not
  // spill into the bits above it.
  EXPECT_EQ(0u, (Ms() >> 24) & 0x3F);
  EXPECT_EQ(0x800000u, Ms() & 0x800000u);
  // Loads the masks and the multiplexer bits so that TW_Reset has something to undo.
  rig.api->SM_SetSwitchMask(2, 0);
  rig.api->TW_Reset();
  // After a reset the field reads 15, which stands for 16 pages.
  EXPECT_EQ(15u, (Ms() >> 24) & 0x3F);
  EXPECT_EQ(0u, Ms() & 0x800000u);
  EXPECT_EQ(0u, Ms() & 0xC0000000u);
  EXPECT_FALSE(rig.board.SwitchMasksLoaded());
}

TEST_F(Streaming, CopyFromRingWrapsAtItsEnd) {
  std::vector<uint32_t> ring(TW_PAGE_RAM_SIZE / 4);
  // Every word is different and shows its index in the low part, with the index's low byte
  // repeated on top: word 0x102 holds 0x02000102. A wrong position and a wrong byte order both
  // show.
  for (uint32_t i = 0; i < ring.size(); ++i) ring[i] = 0x01000000u * (i & 0xFF) + i;
  plat::RegWriteBlock32(rig.api->BRAMAddrGet(), ring.data(), ring.size());
  uint8_t out[12] = {};
  // 0x47FC is the last word of the ring. The second of the two words must therefore come from the
  // start and not from behind the ring.
  rig.api->TW_CopyBRAMBuffer(out, 8, 0x47FC, true);
  EXPECT_EQ(ring.back(), plat::GetBE32(out));
  EXPECT_EQ(ring[0], plat::GetBE32(out + 4));
  // The last argument asks for the bytes to be counted, and both page counters then take the 8
  // bytes.
  EXPECT_EQ(8u, plat::RegRead32(NANDHardwareAPI::kStreamPageCount1Addr));
  EXPECT_EQ(8u, plat::RegRead32(NANDHardwareAPI::kStreamPageCount2Addr));
  // Offsets beyond the ring are taken modulo its size; nothing is counted.
  rig.api->TW_CopyBRAMBuffer(out + 1, 8, TW_PAGE_RAM_SIZE + 8, false);
  // The offset reduces to 8, so words 2 and 3 are expected. The destination starts at an odd
  // address, which the copy has to cope with.
  EXPECT_EQ(ring[2], plat::GetBE32(out + 1));
  EXPECT_EQ(ring[3], plat::GetBE32(out + 5));
  EXPECT_EQ(8u, plat::RegRead32(NANDHardwareAPI::kStreamPageCount1Addr));

  // Length and offset must both be multiples of four; each has its own assert with its own line.
  sim::HostRaise r = rig.Raised([&] { rig.api->TW_CopyBRAMBuffer(out, 6, 0, false); });
  EXPECT_EQ(1866, r.line);
  EXPECT_EQ("assert failed: (nBytes%4)==0", r.message);
  r = rig.Raised([&] { rig.api->TW_CopyBRAMBuffer(out, 8, 2, false); });
  EXPECT_EQ(1867, r.line);
  EXPECT_EQ("assert failed: (byte_addr%4)==0", r.message);
}

TEST_F(Streaming, StartOpSetsCountsOffsetAndStart) {
  // x16: counts doubled, ring offset halved.
  rig.api->TW_StartOp(AlgorithmTypes::NO_OP, 1056, 0x2400, true, true, true);
  // 1056 words of 16 bits are 2112 bytes, and both page counters get the byte count.
  EXPECT_EQ(2112u, plat::RegRead32(NANDHardwareAPI::kStreamPageCount1Addr));
  EXPECT_EQ(2112u, plat::RegRead32(NANDHardwareAPI::kStreamPageCount2Addr));
  // The caller gives the ring offset in bytes while the register counts 16-bit words, so 0x2400
  // becomes 0x1200.
  EXPECT_EQ(0x1200u, plat::RegRead32(Addr(sim::board::kOffStreamRamOffset)));
  EXPECT_EQ(0x20000000u | 1056u, plat::RegRead32(Addr(sim::board::kOffSmTransfer)));
  // NO_OP prepares the registers but leaves the three start bits clear.
  EXPECT_EQ(0u, plat::RegRead32(Addr(sim::board::kOffSmControl)) & 0x700);
  rig.api->TW_StartOp(AlgorithmTypes::NO_OP, 16, 0x4800 + 0x10, true, false, false);
  // The fifth argument is false this time, so the counters keep the 2112 from the first call.
  EXPECT_EQ(2112u, plat::RegRead32(NANDHardwareAPI::kStreamPageCount1Addr));
  // 0x4810 lies beyond the ring of 0x4800 bytes and wraps to 0x10, which is word 8.
  EXPECT_EQ(0x8u, plat::RegRead32(Addr(sim::board::kOffStreamRamOffset)));
  EXPECT_EQ(16u, plat::RegRead32(Addr(sim::board::kOffSmTransfer)));

  // A compare runs; a second start while it does is refused.
  rig.PowerUp();
  rig.api->SM_Clear();
  // The data source is now the ring, so the second argument is 0 here, unlike in the tests that
  // copy pages in themselves.
  rig.api->SM_SetSwitchMask(2, 0);
  const uint64_t compares = rig.board.Stats().smCompares;
  rig.api->TW_StartOp(AlgorithmTypes::VERIFY, 1056, 0, true, true, false);
  EXPECT_EQ(compares + 1, rig.board.Stats().smCompares);
  // The result of the compare has not been collected yet, so the machine still counts as busy and
  // the start must be refused.
  sim::HostRaise r =
      rig.Raised([&] { rig.api->TW_StartOp(AlgorithmTypes::PROGRAM, 1056, 0, true, true, false); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(1798, r.line);
  EXPECT_EQ("TW_StartOp: SM is busy!", r.message);
  // Collecting the result ends the running compare before the masks are reset.
  rig.api->SM_VerData_GetResult();
  rig.api->SM_ResetSwitchMask();
}

TEST_F(Streaming, StreamedPageIsProgrammedFromTheRing) {
  std::vector<uint8_t> image(4 * kPageBytes);
  // i * 7 repeats every 256 bytes. Adding i >> 9 changes the pattern every 512 bytes, so data from
  // the wrong place in the image does not match.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  rig.host.ImageSet(image);
  rig.PowerUp();
  uint64_t status = 0, pos = 0, extra = 0;
  // Starts the image stream. Both a nonzero answer and status 1 are needed before the ring can be
  // used.
  ASSERT_NE(0, rig.host.ImageStreamCtrl(1, &status, &pos, &extra));
  ASSERT_EQ(1u, status);
  const uint32_t half = static_cast<uint32_t>(rig.api->TW_MassStorageGetCurrentBRAMBuffer());
  // The halves are 0x2000 bytes apart here, so half 1 starts at 0x2000.
  const uint32_t ringOffset = half * 0x2000;
  // The load must have finished before the page is programmed, otherwise the ring might hold just
  // part of it.
  rig.api->SD_MassStorageWaitDone();
  rig.api->TW_MassStorageSetAddrWrapMode(1);
  rig.api->TW_MassStorageSetBRAMAddr(ringOffset + 0x2000);
  // The register holds twice the byte offset: 0x2000 is stored as 0x4000. Its low three bits are
  // left out of the comparison.
  EXPECT_EQ(2 * (ringOffset + 0x2000), plat::RegRead32(Addr(sim::board::kOffMsRamAddr)) & ~7u);

  rig.api->SM_Clear();
  rig.api->SM_SetSwitchMask(2, 0);
  uint32_t addr[5];
  PageAddr(11, 0, addr);
  rig.api->SM_SetNandAddr(addr, false);
  rig.api->TW_StartOp(AlgorithmTypes::PROGRAM, kPageWords, ringOffset, true, true, false);
  // On this path the program result is fetched through the compare wait, and 0 means that no DUT
  // failed.
  EXPECT_EQ(0, rig.api->SM_VerData_GetResult());
  rig.api->SM_ResetSwitchMask();
  std::vector<uint16_t> got(kPageWords);
  // One DUT is read back, straight from the device, and compared with the first page of the image.
  rig.board.Device(3).ReadPageRaw(11, 0, got.data());
  for (uint32_t i = 0; i < kPageWords; ++i) ASSERT_EQ(plat::BusWord(image.data(), i), got[i]) << i;
}

struct MsFaultCase {
  const char* name;
  uint32_t stuck;  // bits of the mass-storage register read as one
  // Selects the method under test, so that one table covers the three calls that check this
  // register.
  int call;        // 0 WaitDone, 1 Load, 2 SetBRAMAddr
  uint16_t line;
  const char* message;
};
void PrintTo(const MsFaultCase& c, std::ostream* os) {
  *os << c.name;
}

// The busy bit 0x400 is refused by all three calls. The wait also checks bits 11, 12 and 13, each
// raising from a line of its own. A null message means that the raise must carry no text.
const MsFaultCase kMsFaults[] = {
    {"WaitBusy", 0x400, 0, 2543, nullptr},     {"WaitError11", 0x800, 0, 2550, nullptr},
    {"WaitError12", 0x1000, 0, 2555, nullptr}, {"WaitError13", 0x2000, 0, 2560, nullptr},
    {"LoadBusy", 0x400, 1, 2506, nullptr},     {"AddrBusy", 0x400, 2, 2615, "SM_BUSY\n"},
};

// Adds the parameter to the existing fixture. TestWithParam would bring in a second gtest base
// class, so the plain parameter interface is used.
class MassStorageFault : public Streaming, public ::testing::WithParamInterface<MsFaultCase> {};

TEST_P(MassStorageFault, Raises553) {
  const MsFaultCase& c = GetParam();
  // The fixture has finished its setup by now, so the raise comes from the call chosen below.
  rig.board.StuckBitsSet(kMs, c.stuck, 0);
  sim::HostRaise r = rig.Raised([&] {
    if (c.call == 0) rig.api->SD_MassStorageWaitDone();
    if (c.call == 1) rig.api->SD_MassStorageLoad(4);
    if (c.call == 2) rig.api->TW_MassStorageSetBRAMAddr(0x100);
  });
  EXPECT_EQ(553u, r.code);
  EXPECT_EQ(c.line, r.line);
  EXPECT_EQ(c.message != nullptr, r.hasMessage);
  if (c.message != nullptr) {
    EXPECT_EQ(c.message, r.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, MassStorageFault, ::testing::ValuesIn(kMsFaults),
                         [](const ::testing::TestParamInfo<MsFaultCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(Streaming, RingAddressThatDoesNotHoldRaises) {
  // An address of 0x100 is stored as 0x200, where bit 4 is clear. Stuck at one it reads back as
  // 0x210, and the call must notice that the value did not hold.
  rig.board.StuckBitsSet(Addr(sim::board::kOffMsRamAddr), 0x10, 0);
  sim::HostRaise r = rig.Raised([&] { rig.api->TW_MassStorageSetBRAMAddr(0x100); });
  EXPECT_EQ(553u, r.code);
  EXPECT_EQ(2638, r.line);
  EXPECT_EQ("i=000\n", r.message);
}

TEST_F(Streaming, SelectorChecksAndHalfInUse) {
  // Multiplexer value 1 is refused, while 2 and 0 are accepted further down.
  sim::HostRaise r = rig.Raised([&] { rig.api->TW_SetBRAM_Mux(1); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(2580, r.line);
  EXPECT_EQ("assert failed: false", r.message);
  r = rig.Raised([&] { rig.api->TW_DataInputSel(2); });
  EXPECT_EQ(2657, r.line);
  rig.api->TW_SetBRAM_Mux(2);
  // The value goes into the two top bits, so 2 reads as 0x80000000.
  EXPECT_EQ(0x80000000u, Ms() & 0xC0000000u);
  rig.api->TW_DataInputSel(1);
  EXPECT_EQ(0x20000u, plat::RegRead32(Addr(sim::board::kOffSmControl)) & 0x20000);
  rig.api->TW_DataInputSel(0);
  EXPECT_EQ(0u, plat::RegRead32(Addr(sim::board::kOffSmControl)) & 0x20000);
  rig.api->TW_SetBRAM_Mux(0);

  // Bit 14 tells which half is in use. Forcing it to one and then to zero tests both answers
  // without running a load.
  rig.board.StuckBitsSet(kMs, 0x4000, 0);
  EXPECT_EQ(1, rig.api->TW_MassStorageGetCurrentBRAMBuffer());
  rig.board.StuckBitsClear();
  rig.board.StuckBitsSet(kMs, 0, 0x4000);
  EXPECT_EQ(0, rig.api->TW_MassStorageGetCurrentBRAMBuffer());
}

}  // namespace
}  // namespace nandhw_test
