// Platform services: the arena, raising, board detection, wait states, DUT
// masks, fail status, the event log and the further services, driven with
// the simulated host and a fake controller board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/host/SimHost.h"
#include "tests/frame/FrameFixture.h"

namespace {

using sim::HostRaise;

// Platform services with the simulated host registered on a type-1 board.
class Phapi : public ::testing::Test {
 protected:
  // The bus has to be installed before a test calls Register, because the first registration
  // already reads the memory controller to find the board.
  void SetUp() override {
    bus.BoardType1(0x00008050);  // wait states 5, bit 15 set
    plat::RegBusInstall(&bus);
  }
  void TearDown() override { plat::RegBusInstall(nullptr); }
  // Kept out of SetUp so that a test can first change registers, host settings or callbacks;
  // initialisation looks at them only once.
  void Register() { LM_Phapi::LMRegisterAPI(&host); }

  ft::FakeBoardBus bus;
  sim::SimHost host;
};

// ---- Arena ----

TEST_F(Phapi, ArenaHoldsThirteenBlocksAndRefusesAFourteenth) {
  Register();
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < kPsMaxElements; ++i)
    blocks.push_back(static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(10)));
  // Each 10-byte request is rounded up to 12, so block i starts at offset 12 * i.
  for (int i = 0; i < kPsMaxElements; ++i) EXPECT_EQ(blocks[i], PsHeapBuff + 12 * i) << i;
  try {
    LM_Phapi::AlignedBufGet(4);
    FAIL() << "no raise";
  } catch (const HostRaise& r) {
    EXPECT_EQ(r.code, ALG_ERR_BUFFER_ARENA);
    EXPECT_EQ(r.file, "LM_Phapi");
    EXPECT_EQ(r.message, "too many elements allocated");
  }
  EXPECT_EQ(pPSCurPtrNum, kPsMaxElements);
  // The entry after the last block holds the next free address, so the pointer table needs one
  // entry more than the number of blocks.
  EXPECT_EQ(pPsElements[kPsMaxElements], PsHeapBuff + 12 * kPsMaxElements);
}

TEST_F(Phapi, ArenaGrantsExactEndAndRefusesOneByteMore) {
  Register();
  uint8_t* a = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(100));
  // With a heap of 14336 bytes, 100 + 14236 ends exactly on the last byte and must still be
  // granted.
  EXPECT_EQ(LM_Phapi::AlignedBufGet(kPsHeapSize - 100), a + 100);
  EXPECT_EQ(pPsElements[2], PsHeapBuff + kPsHeapSize);
  // Releases the second block, so 100 bytes stay in use for the refusals below.
  LM_Phapi::AlignedBufFree(nullptr);
  // The first size is one byte more than is left. The second would wrap to 0 if it were rounded up
  // to a multiple of four in 32 bits, so the limit check must not be fooled by a small rounded
  // size.
  for (unsigned size : {kPsHeapSize - 99, 0xFFFFFFFFu}) {
    try {
      LM_Phapi::AlignedBufGet(size);
      FAIL() << size;
    } catch (const HostRaise& r) {
      EXPECT_EQ(r.code, ALG_ERR_BUFFER_ARENA);
      EXPECT_EQ(r.message, "unable to alloc " + std::to_string(size) + " bytes");
    }
    EXPECT_EQ(pPSCurPtrNum, 1);
  }
}

TEST_F(Phapi, ArenaRoundsToFourAndReleasesTheLastBlock) {
  Register();
  uint8_t* z1 = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(0));
  uint8_t* z2 = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(0));
  // A request for zero bytes still takes four, so every block has an address of its own.
  EXPECT_EQ(z2 - z1, 4);
  uint8_t* odd = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(5));
  uint8_t* after = static_cast<uint8_t*>(LM_Phapi::AlignedBufGet(1));
  EXPECT_EQ(after - odd, 8);
  // Naming the first block still releases the last one.
  LM_Phapi::AlignedBufFree(z1);
  EXPECT_EQ(pPSCurPtrNum, 3);
  // The blocks lie at offsets 0, 4, 8 and 16. Releasing the last one makes offset 16 free again,
  // and the next request gets it.
  EXPECT_EQ(LM_Phapi::AlignedBufGet(1), after);
  // Four blocks are held here, so the last two calls find the arena empty and must do nothing.
  for (int i = 0; i < 6; ++i) LM_Phapi::AlignedBufFree(nullptr);
  EXPECT_EQ(pPSCurPtrNum, 0);  // never below zero
  EXPECT_EQ(LM_Phapi::AlignedBufGet(8), PsHeapBuff);
}

// The PhapiNoHost tests need module state in which no host was ever registered: registering a null
// pointer does not remove a host, and with one present a raise throws instead of printing.
TEST(PhapiNoHost, ArenaFailurePrintsAndReturnsNull) {
  EXPECT_EQ(LM_Phapi::AlignedBufGet(kPsHeapSize + 1), nullptr);
  EXPECT_EQ(pPSCurPtrNum, 0);
  const std::string text = plat::DebugPortText();
  // Only the start and the end of the text are compared, since the source line number between them
  // changes with edits to the module.
  EXPECT_EQ(text.rfind("Error at LM_Phapi line ", 0), 0u) << text;
  EXPECT_NE(text.find(": unable to alloc 14337 bytes\n"), std::string::npos) << text;
}

// ---- Raising ----

TEST(PhapiNoHost, RaisesPrintAndReturnWithoutHost) {
  ExcErrorMsg(553, 77, "stdnand", "Missing parameter: x");
  // A null message drops the colon and the text, leaving just the place.
  ExcErrorMsg(40, 12, "NANDAPI", nullptr);
  EXPECT_EQ(plat::DebugPortText(),
            "Error at stdnand line 77: Missing parameter: x\nError at NANDAPI line 12\n");
}

TEST_F(Phapi, RaisesGoThroughTheHost) {
  Register();
  try {
    ExcErrorMsg(553, 77, "stdnand", "Missing parameter: x");
    FAIL();
  } catch (const HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.line, 77);
    EXPECT_EQ(r.file, "stdnand");
    EXPECT_EQ(r.message, "Missing parameter: x");
  }
  EXPECT_THROW(theLM_Phapi.ExceptionThrow(689, 5, "stdnand", nullptr), HostRaise);
  // The simulated host records a raise before it throws, so both are listed, and hasMessage tells
  // a null message from a given one.
  ASSERT_EQ(host.Raises().size(), 2u);
  EXPECT_FALSE(host.Raises()[1].hasMessage);
}

// ---- Board detection and wait states ----

struct BoardCase {
  const char* name;
  // Base and option registers of chip selects 0 and 3, written to the fake bus before
  // registration.
  uint32_t br0, or0, br3, or3;
  // 0 stands for a board that cannot be recognised, where registration itself must raise.
  int type;
  // Expected from bits 7..4 of the option register of the chip select that was found, for example
  // 0xFFFF00A0 gives 10.
  int waitStates;
};

class BoardDetect : public Phapi, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardDetect, FindsTheFpgaChipSelect) {
  const BoardCase& c = GetParam();
  // Drops the type-1 board that SetUp installed, so that only the case's own registers decide.
  bus.regs.clear();
  bus.MemCtl(kMemCtlBR0) = c.br0;
  bus.MemCtl(kMemCtlOR0) = c.or0;
  bus.MemCtl(kMemCtlBR3) = c.br3;
  bus.MemCtl(kMemCtlOR3) = c.or3;
  if (c.type == 0) {
    try {
      Register();
      FAIL() << "no raise";
    } catch (const HostRaise& r) {
      EXPECT_EQ(r.code, ALG_ERR_BOARD_TYPE);
      EXPECT_EQ(r.message, "unable to determine Controller Board type");
    }
    // The host pointer is already in place when detection fails, otherwise the raise could not
    // reach the host, but the module stays uninitialised and later wait-state calls raise as well.
    EXPECT_FALSE(LM_Phapi::m_initialized);
    EXPECT_THROW(theLM_Phapi.SetFPGAAccessWS(3), HostRaise);
    EXPECT_EQ(host.Raises().back().code, ALG_ERR_BOARD_TYPE);
    return;
  }
  Register();
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(theLM_Phapi.BoardTypeGet(), c.type);
  EXPECT_EQ(theLM_Phapi.SavedWaitStatesGet(), c.waitStates);
}

// The cases pin down the match: the low 20 bits of a base register are ignored, so 0xFA4FFFFF is
// found and 0xFA500001 is not. Chip select 3 gives type 1, chip select 0 gives type 2, and when
// both match chip select 3 wins, so its 0x20 yields 2 wait states.
INSTANTIATE_TEST_SUITE_P(All, BoardDetect,
                         ::testing::Values(BoardCase{"CS3", 0x00000001, 0, 0xFA400801, 0xFFFF00A0, 1, 10},
                                           BoardCase{"CS3TopBitsOnly", 0, 0, 0xFA4FFFFF, 0x30, 1, 3},
                                           BoardCase{"CS0", 0xFA400001, 0x00000070, 0xFB000001, 0xF0, 2, 7},
                                           BoardCase{"BothCS3Wins", 0xFA400001, 0x70, 0xFA400001, 0x20, 1, 2},
                                           BoardCase{"Unknown", 0xFA500001, 0x70, 0xF0000001, 0x20, 0, 0}),
                         [](const ::testing::TestParamInfo<BoardCase>& i) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // list and use only letters, digits and underscores.
                           return std::string(i.param.name);
                         });

TEST_F(Phapi, WaitStatesRangeRestoreAndMemoryControllerPatch) {
  Register();
  // A reference into the fake bus, so each check below sees the register as the last call left it.
  uint32_t& or3 = bus.MemCtl(kMemCtlOR3);
  theLM_Phapi.SetFPGAAccessWS(3);
  EXPECT_EQ(or3, 0x00000030u);  // bits 7..4 set, bit 15 patched away
  EXPECT_NE(plat::DebugPortText().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"),
            std::string::npos);
  theLM_Phapi.SetFPGAAccessWS(15);
  EXPECT_EQ(or3, 0x000000F0u);
  // Minus one is the only negative value accepted. It brings back the 5 wait states read from
  // 0x8050, but not bit 15, which stays cleared.
  theLM_Phapi.SetFPGAAccessWS(-1);
  EXPECT_EQ(or3, 0x00000050u);  // the value found at initialisation
  // 16 and -2 are the nearest values outside the accepted range of -1 to 15.
  for (int bad : {16, -2, 100}) {
    EXPECT_THROW(theLM_Phapi.SetFPGAAccessWS(bad), HostRaise) << bad;
    EXPECT_EQ(host.Raises().back().code, ALG_ERR_VALUE_RANGE);
    EXPECT_FALSE(host.Raises().back().hasMessage);
  }
  // The range is checked before the register is touched, so refused values leave it unchanged.
  EXPECT_EQ(or3, 0x00000050u);
}

TEST_F(Phapi, WaitStatesOnBoardType2UseOptionRegister0) {
  // Without this the type-1 base register from SetUp would remain, and chip select 3 would win
  // over chip select 0.
  bus.regs.clear();
  bus.BoardType2(0xFFFF8000);
  Register();
  theLM_Phapi.SetFPGAAccessWS(9);
  EXPECT_EQ(bus.MemCtl(kMemCtlOR0), 0xFFFF8090u);  // bit 15 kept on this board
  EXPECT_EQ(plat::DebugPortText().find("patching"), std::string::npos);
}

// ---- Host data, DUT masks, fail status ----

TEST_F(Phapi, InitialisationFetchesHostAddressesAndSetting) {
  // Must come before Register, as the setting is read during initialisation.
  host.SettingSet("Debug Messages in Eventlog", 1);
  Register();
  EXPECT_EQ(theLM_Phapi.SktCtrlReg().addr, sim::FixedRegAddr(kRegSelSktCtrl));
  EXPECT_EQ(theLM_Phapi.ModeReg().addr, sim::FixedRegAddr(kRegSelModeReg));
  EXPECT_EQ(theLM_Phapi.NandModeReg().addr, sim::FixedRegAddr(kRegSelNandMode));
  EXPECT_EQ(theLM_Phapi.OscFreqReg().addr, sim::FixedRegAddr(kRegSelOscFreq));
  // The scope register's address is not asked from the host but derived: the upper half of the
  // socket control address with offset 0xC.
  EXPECT_EQ(theLM_Phapi.ScopeReg().addr, (sim::FixedRegAddr(kRegSelSktCtrl) & 0xFFFF0000u) | 0xCu);
  EXPECT_EQ(SingleSktBaseAddrGet(), sim::kFixedSingleSktBase);
  EXPECT_EQ(GangSktBaseAddrGet(), sim::kFixedGangSktBase);
  EXPECT_EQ(theLM_Phapi.CompareMaskAddr(), sim::kFixedCompareMask);
  EXPECT_TRUE(theLM_Phapi.DebugToEvtLog());
  // A second registration only replaces the pointer.
  sim::SimHost other;
  LM_Phapi::LMRegisterAPI(&other);
  LM_Phapi::LMRegisterAPI(nullptr);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
  // No lookups on the second host show that initialisation did not run again; the null
  // registration after it was ignored.
  EXPECT_TRUE(other.SettingLookups().empty());
}

// The DUT mask is the top four bits of socket control, and the socket mask is the same four bits
// in reverse order. For 0x2FFF the DUT mask is 0010 and the socket mask 0100; the low twelve bits
// have no influence.
TEST_F(Phapi, DutAndSocketMasksFromSocketControl) {
  Register();
  const uint32_t skt = sim::FixedRegAddr(kRegSelSktCtrl);
  const struct {
    uint16_t reg, duts, sockets;
  } cases[] = {
      {0x1000, 0x1, 0x8}, {0x2FFF, 0x2, 0x4}, {0xA000, 0xA, 0x5}, {0xF000, 0xF, 0xF}, {0x0FFF, 0, 0}};
  for (const auto& c : cases) {
    bus.regs[skt] = c.reg;
    EXPECT_EQ(ActiveDUTMaskGet(), c.duts) << std::hex << c.reg;
    EXPECT_EQ(ActiveSocketMaskGet(), c.sockets) << std::hex << c.reg;
  }
}

TEST_F(Phapi, SocketFailStatusPerDutAndAssertions) {
  Register();
  // Only the low four bits of the mask select DUTs, so 0xF5 marks DUTs 0 and 2. The address is
  // built in 64 bits and comes back whole as 0x123007.
  theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0xF5, (uint64_t{0x123} << 12) | 7);
  AlgorithmTypes::DEV_OP_E op;
  uint64_t addr;
  for (int d = 0; d < 4; ++d) {
    theLM_Phapi.SocketFailStatusGet(d, op, addr);
    const bool set = d == 0 || d == 2;
    EXPECT_EQ(op, set ? AlgorithmTypes::PROGRAM : AlgorithmTypes::NO_OP) << d;
    EXPECT_EQ(addr, set ? 0x123007u : 0u) << d;
  }
  const struct {
    int dut;
    const char* msg;
  } bad[] = {{-1, "assert failed: nDUT>=0"}, {4, "assert failed: nDUT<MAX_SOCKET_NUM"}};
  // An index outside 0 to 3 has to raise before it is used to reach a DUT's entry.
  for (const auto& b : bad) {
    EXPECT_THROW(theLM_Phapi.SocketFailStatusGet(b.dut, op, addr), HostRaise);
    EXPECT_EQ(host.Raises().back().code, ALG_ERR_ASSERT);
    EXPECT_EQ(host.Raises().back().message, b.msg);
  }
  theLM_Phapi.SocketFailStatusClear();
  theLM_Phapi.SocketFailStatusGet(2, op, addr);
  EXPECT_EQ(op, AlgorithmTypes::NO_OP);
  EXPECT_EQ(addr, 0u);
}

// ---- Event log ----

struct EvtCase {
  const char* name;
  std::string text;
  // The expected log entries, in order and without line ends.
  std::vector<std::string> lines;
};

class EvtLog : public Phapi, public ::testing::WithParamInterface<EvtCase> {};

TEST_P(EvtLog, SplitsAtLineEndsAndIn85CharacterPieces) {
  Register();
  theLM_Phapi.Post2EvtLog(GetParam().text.c_str());
  EXPECT_EQ(host.EventLog(), GetParam().lines);
}

// Runs of line ends give no empty entries, and a final line end adds none. A carriage return
// directly before a line feed goes with it, while one inside the line stays, as in "a\rb".
// Carriage returns split the text only once no line feed is left.
INSTANTIATE_TEST_SUITE_P(
    All, EvtLog,
    ::testing::Values(EvtCase{"Long200",
                              std::string(200, 'x'),
                              {std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x')}},
                      EvtCase{"Exactly85", std::string(85, 'y') + "\n", {std::string(85, 'y')}},
                      EvtCase{"RunsOfLineEnds", "\n\nab\r\n\r\ncd\n\r", {"ab", "cd"}},
                      EvtCase{"CarriageReturnsOnly", "one\rtwo\r", {"one", "two"}},
                      // A line ends at the first line feed while one is left.
                      EvtCase{"LineFeedFirst", "a\rb\nc", {"a\rb", "c"}}, EvtCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<EvtCase>& i) { return std::string(i.param.name); });

TEST_F(Phapi, FcPrintfGoesToEventLogOnlyWhenAsked) {
  Register();
  fc_printf("BB %d\n", 3);
  // The setting is off on this host, so the text goes to the debug port alone.
  EXPECT_TRUE(host.EventLog().empty());
  EXPECT_NE(plat::DebugPortText().find("BB 3\n"), std::string::npos);

  sim::SimHost logging;
  logging.SettingSet("Debug Messages in Eventlog", 1);
  LM_Phapi::m_initialized = false;  // a fresh module would read the setting at its first registration
  LM_Phapi::LMRegisterAPI(&logging);
  fc_printf("Skt%d: %s\n", 4, "bad block 17");
  EXPECT_EQ(logging.EventLog(), std::vector<std::string>{"Skt4: bad block 17"});
}

// ---- Further services ----

TEST_F(Phapi, SocketModeAndAddressShiftBits) {
  Register();
  const uint32_t skt = sim::FixedRegAddr(kRegSelSktCtrl), mode = sim::FixedRegAddr(kRegSelModeReg),
                 nand = sim::FixedRegAddr(kRegSelNandMode);
  bus.regs[skt] = 0x0F05;
  theLM_Phapi.SetSingleSktMode(3);
  // DUTs count from 1 here: 3 sets bit 14, the third of the top four bits. Bit 8 is cleared and
  // the rest kept, which turns 0x0F05 into 0x4E05.
  EXPECT_EQ(bus.regs[skt], 0x4E05u);
  EXPECT_EQ(bus.regs[mode] & 0x200u, 0x200u);
  uint16_t dut = 0, socket = 0;
  EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(dut));
  EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(socket));
  EXPECT_EQ(dut, 3);
  // DUT mask 0100 reversed is 0010, so DUT 3 sits in socket 2.
  EXPECT_EQ(socket, 2);
  theLM_Phapi.SetGangSktMode(0xB);
  // Gang mode takes a mask instead of a number: 0xB replaces the top four bits and the low twelve
  // stay. A mask of 16 would not fit and raises.
  EXPECT_EQ(bus.regs[skt], 0xBE05u);
  EXPECT_EQ(bus.regs[mode] & 0x200u, 0u);
  EXPECT_THROW(theLM_Phapi.SetGangSktMode(16), HostRaise);
  EXPECT_THROW(theLM_Phapi.SetSingleSktMode(5), HostRaise);
  EXPECT_EQ(host.Raises().back().code, ALG_ERR_VALUE_RANGE);

  // Address shift: bit 1 of the NAND mode register, sense inverted by the byte swap.
  const struct {
    bool swap, on;
    uint32_t bit1;
  } shift[] = {{true, true, 2}, {true, false, 0}, {false, true, 0}, {false, false, 2}};
  for (const auto& s : shift) {
    theLM_Phapi.EnableHWByteSwap(s.swap);
    theLM_Phapi.EnableAddressShift(s.on);
    EXPECT_EQ(bus.regs[nand] & 2u, s.bit1) << s.swap << s.on;
  }
  bus.regs[nand] = 0xFFFF;
  theLM_Phapi.Set32BitAddressShift(1);
  // Bits 10 and 1 are cleared first, giving 0xFBFD from 0xFFFF, and the argument 1 then sets bit
  // 10 again. The 7 below sets neither.
  EXPECT_EQ(bus.regs[nand], 0xFBFDu | 0x400u);
  theLM_Phapi.Set32BitAddressShift(7);
  EXPECT_EQ(bus.regs[nand], 0xFBFDu);
  theLM_Phapi.SetNandLegacyMode(false);
  EXPECT_EQ(bus.regs[nand], 0xFBEDu);
}

TEST_F(Phapi, OscillatorControl) {
  Register();
  const uint32_t osc = sim::FixedRegAddr(kRegSelOscCtrl), freq = sim::FixedRegAddr(kRegSelOscFreq),
                 mode = sim::FixedRegAddr(kRegSelModeReg);
  bus.regs[osc] = 0x80000001u;
  bus.regs[freq] = 0x12345678u;
  // Bit 31 of the control register is set while the oscillator is off, so enabling clears it and
  // leaves bit 0 alone. The frequency value replaces only bits 23..16, here 0x34 by 0xAB. The cast
  // allows a value that makes this placement visible.
  theLM_Phapi.OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0xAB));
  EXPECT_EQ(bus.regs[osc], 1u);
  EXPECT_EQ(bus.regs[freq], 0x12AB5678u);
  EXPECT_EQ(bus.regs[mode] & 0x1000u, 0x1000u);
  theLM_Phapi.OSC_Control_A31(false, {});
  EXPECT_EQ(bus.regs[osc], 0x80000001u);
  EXPECT_EQ(bus.regs[mode] & 0x1000u, 0u);
}

// The callbacks are lambdas without captures, so they report through these globals.
int g_cbOrder[3];
int g_cbCount = 0;

TEST_F(Phapi, InitCallbacksRunInOrderAtInitialisation) {
  theLM_Phapi.InitCallbackSet([] { g_cbOrder[g_cbCount++] = 0; });
  // A null callback still takes a slot, which is why the next one is announced as number 2.
  theLM_Phapi.InitCallbackSet(nullptr);
  theLM_Phapi.InitCallbackSet([] { g_cbOrder[g_cbCount++] = 2; });
  for (int i = 3; i < kMaxInitCallbacks; ++i) theLM_Phapi.InitCallbackSet(nullptr);
  theLM_Phapi.InitCallbackSet([] { g_cbCount = 99; });  // the eleventh is dropped
  Register();
  // Two callbacks ran; the dropped one would have left 99 here.
  EXPECT_EQ(g_cbCount, 2);
  EXPECT_EQ(g_cbOrder[1], 2);
  // The refusal is printed when the callback is set, hence before the lines from initialisation.
  EXPECT_EQ(plat::DebugPortText(),
            "LM_Phapi::InitCallbackSet: Max exceeded\n"
            "LM_Phapi: InitializeCallBack_0\nLM_Phapi: InitializeCallBack_2\n");
}

TEST(PhapiNoHost, MemoryTrackingList) {
  int a = 0, b = 0;
  theLM_Phapi.AddMallocInfo(&a, 10, "BBMgr_Skip");
  theLM_Phapi.AddMallocInfo(&b, 20, std::string(150, 'f').c_str());
  theLM_Phapi.RemoveMallocInfo(&a);
  // Removing a pointer that is no longer listed only prints a message and leaves the count alone.
  theLM_Phapi.RemoveMallocInfo(&a);
  EXPECT_EQ(theLM_Phapi.MallocInfoCount(), 1);
  theLM_Phapi.DumpMallocInfo();
  const std::string text = plat::DebugPortText();
  EXPECT_EQ(text.rfind("DynPtrArray::Remove: element not in list\nDumpMallocInfo:\nMALLOC: p=0x", 0), 0u)
      << text;
  // The 150-character name is cut to 100 characters in the list.
  EXPECT_NE(text.find(", " + std::string(100, 'f') + " line 20\n"), std::string::npos) << text;
}

}  // namespace
