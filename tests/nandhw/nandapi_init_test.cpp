// FPGA kinds, the register map, pins and chip enables, external pins, the
// defaults and both self tests of the hardware-access object on the
// simulated board.
#include <gtest/gtest.h>

#include "tests/nandhw/NandHwRig.h"

namespace nandhw_test {
namespace {

// ---------------------------------------------------------------------------
// FPGA kinds

struct KindCase {
  // Doubles as the test name suffix handed to gtest, so it has to be unique in the table and made
  // of letters and digits.
  const char* name;
  uint32_t version;  // version register: revision in the top byte
  // A nonzero value is the raise code expected from Initialize; line and message are then compared
  // as well.
  uint32_t raise;    // 0: Initialize passes
  uint16_t line;
  const char* message;
  const char* kindLine;  // the event-log line after "FPGA version", or null
  // The three capability flags are checked on rows that raise too, so they describe the state the
  // object is left in. The obsolete streaming row keeps accel true, while the obsolete accelerated
  // row has it false.
  bool accel;
  bool tw;
  bool dutCE;
  // True when the start lines of both self tests must show up in the debug output, false when
  // neither may.
  bool selfTests;
};

// The low 16 bits pick the kind and the top byte is the revision: 0x0300F110 is kind 0xF110 at
// revision 3. The rows sit on both sides of each limit: standard versions 7 and 8, accelerated
// revisions 2 and 3, streaming revisions 1 and 2.
const KindCase kKinds[] = {
    {"TooOld", 0x0007, 553, 215, "wrong FPGA version",
     "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", false, false, false,
     false},
    {"Standard", 0x0008, 0, 0, nullptr, "Using standard FPGA (0x8)\n", false, false, false, false},
    {"Tsop16", 0xF019, 0, 0, nullptr, "Using Nandx16 TSOP FPGA (0xF019)\n", false, false, false, false},
    {"AccelRev2Obsolete", 0x0200F110, 32, 244, "obsolete FPGA revision 0x2",
     "Using Nand accelerated FPGA (0xF110; revision 2)\n", false, false, false, false},
    {"AccelRev3", 0x0300F110, 0, 0, nullptr, "Using Nand accelerated FPGA (0xF110; revision 3)\n", true,
     false, false, true},
    {"AccelRev4", 0x0400F111, 0, 0, nullptr, "Using Nand accelerated FPGA (0xF111; revision 4)\n", true,
     false, false, true},
    {"AccelRev6", 0x0600F111, 0, 0, nullptr, "Using Nand accelerated FPGA (0xF111; revision 6)\n", true,
     false, true, true},
    {"StreamingRev1Obsolete", 0x0100F112, 32, 260, "obsolete FPGA revision 0x1",
     "Using Nand-TW FPGA (0xF112; revision 1)\n", true, false, false, false},
    {"StreamingRev2", 0x0200F112, 0, 0, nullptr, "Using Nand-TW FPGA (0xF112; revision 2)\n", true, true,
     false, true},
    {"UnknownNibble", 0xF200, 0, 0, nullptr, nullptr, false, false, false, false},
};

// gtest finds this overload through the namespace of the argument and prints the case name in
// failure output instead of the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class FpgaKind : public ::testing::TestWithParam<KindCase> {};

// The checks after the raise branch run for every row, so a refused FPGA must still have logged
// its version and kind lines before the raise.
TEST_P(FpgaKind, VersionRowDecidesKindTextsAndSelfTests) {
  const KindCase& c = GetParam();
  Rig rig(BoardWith(c.version));
  if (c.raise != 0) {
    sim::HostRaise r = rig.Raised([&] { rig.api->Initialize(&rig.host, false); });
    EXPECT_EQ(c.raise, r.code);
    EXPECT_EQ(c.line, r.line);
    EXPECT_EQ("NANDAPI", r.file);
    EXPECT_EQ(c.message, r.message);
    // Rows with code 32 must also put the message on the debug port, with a newline added. The row
    // with code 553 is not checked for that.
    if (c.raise == 32) {
      EXPECT_TRUE(Rig::DebugHas(std::string(c.message) + "\n"));
    }
  } else {
    EXPECT_EQ(0, rig.api->Initialize(&rig.host, false));
  }
  const std::vector<std::string>& log = rig.host.EventLog();
  // An assert, because log[0] is read below and an empty log has to end the test here.
  ASSERT_GE(log.size(), 1u);
  char first[80];
  // For 0x0300F110 this gives "FPGA version (0xF110; revision 3)". Standard versions have a zero
  // top byte and so read as revision 0.
  snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)\n", c.version & 0xFFFF, c.version >> 24);
  EXPECT_EQ(first, log[0]);
  EXPECT_TRUE(Rig::DebugHas(first));
  if (c.kindLine != nullptr) {
    // The count is exact: one version line and one kind line, nothing more.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(c.kindLine, log[1]);
  } else {
    // A version with no known kind passes Initialize but logs just the version line.
    EXPECT_EQ(1u, log.size());
  }

  EXPECT_EQ(c.accel, rig.api->SpeedUpInstalled());
  EXPECT_EQ(c.tw, rig.api->IsTWSupported());
  EXPECT_EQ(c.dutCE, rig.api->IsDUTSpecificCESupported());
  // The test name on the debug port is the evidence that a self test ran. Both lines are compared
  // with the same flag, so the two tests have to run together or not at all.
  EXPECT_EQ(c.selfTests, Rig::DebugHas("FPGARegisterTest\n"));
  EXPECT_EQ(c.selfTests, Rig::DebugHas("FPGATest_BRAM\n"));
  if (c.raise == 0) {
    // Every register the object uses is one the board has.
    EXPECT_EQ(0u, rig.board.FaultCount()) << sim::FaultKindName(rig.board.Faults()[0].kind) << " at 0x"
                                          << std::hex << rig.board.Faults()[0].addr;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, FpgaKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& i) {
                           return std::string(i.param.name);
                         });

// On a streaming FPGA the revision is reported by TWRevisionGet alone, and FPGARevisionGet answers
// 0. Code that branches on the accelerator revision therefore has to treat streaming as its own
// case.
TEST(NandApiInit, StreamingFpgaMovesPageRamAndReportsRevisionZero) {
  Rig rig(BoardWith(sim::FpgaStreaming(2)));
  rig.Start();
  EXPECT_EQ(0, rig.api->FPGARevisionGet());
  EXPECT_EQ(2, rig.api->TWRevisionGet());
  // The three areas are checked as absolute addresses, each a fixed offset from the board base kB.
  EXPECT_EQ(kB + 0x18000, rig.api->BRAMAddrGet());
  EXPECT_EQ(kB + 0x1A400, rig.api->BRAM3AddrGet());
  EXPECT_EQ(kB + 0x12000, rig.api->AddrRAMAddrGet());
}

TEST(NandApiInit, NullHostAnswersOneAndTouchesNothing) {
  Rig rig;
  // Taken after the rig is built, so accesses made during construction do not count. An unchanged
  // counter shows that the null check comes before the first register access.
  const uint64_t before = rig.board.Stats().accesses;
  EXPECT_EQ(1, rig.api->Initialize(nullptr, true));
  EXPECT_EQ(before, rig.board.Stats().accesses);
  EXPECT_FALSE(rig.api->SpeedUpInstalled());
  EXPECT_EQ(nullptr, rig.api->HostGet());
  EXPECT_FALSE(rig.api->GangDataReg());
}

TEST(NandApiInit, CreateAndDeleteUseOneArenaBlockAndRestoreDefaults) {
  // The arena count is a global that other code may already have raised, so the test compares
  // against its value at entry and not against zero.
  const int before = pPSCurPtrNum;
  {
    Rig rig(BoardWith(sim::FpgaAccelerated(6)));
    EXPECT_EQ(before + 1, pPSCurPtrNum);
    rig.Start(true);
    rig.Pins(true);
    // Any value other than the default will do; without it the zero expected after the delete
    // would prove nothing.
    rig.host.AccessTimingSet(7);
    // Passes when at least one of the two mode bits, 0x100 or 0x10, is set. The later check needs
    // both to be clear.
    EXPECT_NE(0, plat::RegRead16(kB + sim::board::kOffNandMode) & 0x110);
    rig.api->SM_SetSwitchMask(2, 1);
    EXPECT_TRUE(rig.board.SwitchMasksLoaded());
    // release() gives up the rig's ownership first, so the rig does not delete the object a second
    // time when it goes out of scope. DeleteObj gets the raw pointer and returns the arena block.
    NANDHardwareAPI::DeleteObj(rig.api.release());
    EXPECT_EQ(before, pPSCurPtrNum);
    // Per-socket CE and legacy mode off, masks reset, host timing default.
    EXPECT_EQ(0, plat::RegRead16(kB + sim::board::kOffNandMode) & 0x110);
    EXPECT_FALSE(rig.board.SwitchMasksLoaded());
    EXPECT_EQ(0u, rig.host.AccessTiming());
  }
  // Deleting null has to be accepted quietly.
  NANDHardwareAPI::DeleteObj(nullptr);
}

// ---------------------------------------------------------------------------
// Pins

struct PinCase {
  const char* name;
  uint32_t version;
  // Pin numbers for write enable, output enable and the two latches. The chip enable is pin 8 in
  // every case and so has no column.
  int we, oe, ale, cle;
  uint32_t raise;  // 0: accepted
  uint16_t line;
  const char* message;
  // Expected results of an accepted set. They stay zero in rows that raise, where the test returns
  // before it reads them.
  uint32_t aleMask, cleMask, sw1, sw2, pinRoute;
  uint16_t routing;  // OE/WE routing register after InitPins (selector 21)
};

// A named constant because the test also compares a row's version with it to decide whether the
// pin routing register can be checked.
constexpr uint32_t kAcc = sim::FpgaAccelerated(6);
constexpr uint32_t kStd = 0x0008;

// Pins 160 to 191 map to bit pin - 160, so ALE 188 gives 1 << 28. On the accelerated FPGA sw1
// collects the latch bits plus a strobe in that range: OE 187 adds 1 << 27, WE 186 adds 1 << 26. A
// strobe left on its own pin shows up in sw2 instead, bit 0 for OE and bit 1 for WE. Without the
// accelerator sw1 stays 0, although both latch masks are built.
const PinCase kPins[] = {
    // The device's own set: WE 10, OE 187, ALE 188, CLE 189.
    {"DevicePins", kAcc, 10, 187, 188, 189, 0, 0, nullptr, 1u << 28, 1u << 29,
     (1u << 27) | (1u << 28) | (1u << 29), 0x2, (1u << 22) | (1u << 25) | (1u << 26) | (1u << 27), 0x0800},
    {"StandardOeWe", kAcc, 6, 5, 178, 177, 0, 0, nullptr, 1u << 18, 1u << 17, (1u << 18) | (1u << 17), 0x3, 0,
     0},
    {"RoutedWeAle190", kAcc, 186, 9, 190, 177, 0, 0, nullptr, 1u << 30, 1u << 17,
     (1u << 26) | (1u << 30) | (1u << 17), 0x1, 1u << 29, 0x0100},
    {"NoAccelAnyAdxPins", kStd, 10, 9, 165, 191, 0, 0, nullptr, 1u << 5, 1u << 31, 0, 0x3, 0, 0},
    {"BadOe", kAcc, 10, 186, 188, 189, 33, 586, "unsupported setting for OE pin", 0, 0, 0, 0, 0, 0},
    {"BadWe", kAcc, 187, 187, 188, 189, 33, 606, "unsupported setting for WE pin", 0, 0, 0, 0, 0, 0},
    {"BadAleAccel", kAcc, 10, 187, 165, 189, 33, 648, "unsupported setting for ALE pin", 0, 0, 0, 0, 0, 0},
    {"BadCleAccel", kAcc, 10, 187, 188, 164, 33, 666, "unsupported setting for CLE pin", 0, 0, 0, 0, 0, 0},
    {"BadAleNoAccel", kStd, 10, 187, 159, 189, 33, 616, "unsupported setting for ALE pin", 0, 0, 0, 0, 0, 0},
    {"BadCleNoAccel", kStd, 10, 187, 188, 192, 33, 622, "unsupported setting for CLE pin", 0, 0, 0, 0, 0, 0},
};

void PrintTo(const PinCase& c, std::ostream* os) {
  *os << c.name;
}

class InitPinsTable : public ::testing::TestWithParam<PinCase> {};

TEST_P(InitPinsTable, ChecksRoutesAndBuildsMasks) {
  const PinCase& c = GetParam();
  Rig rig(BoardWith(c.version));
  rig.Start();
  // Kept as a lambda so that the raising and the accepted rows make exactly the same call.
  auto call = [&] { rig.api->InitPins(Pin(8), Pin(c.we), Pin(c.oe), Pin(c.ale), Pin(c.cle)); };
  if (c.raise != 0) {
    sim::HostRaise r = rig.Raised(call);
    EXPECT_EQ(c.raise, r.code);
    EXPECT_EQ(c.line, r.line);
    EXPECT_EQ(c.message, r.message);
    // A refused set ends here; what the object holds after the raise is not specified by this
    // test.
    return;
  }
  call();
  EXPECT_EQ(c.aleMask, rig.api->ALEMaskGet());
  EXPECT_EQ(c.cleMask, rig.api->CLEMaskGet());
  EXPECT_EQ(c.sw1, rig.api->SwitchMaskValueGet(1));
  EXPECT_EQ(c.sw2, rig.api->SwitchMaskValueGet(2));
  // The routing register is read on the accelerated board and skipped for the standard one.
  if (c.version == kAcc) {
    EXPECT_EQ(c.pinRoute, plat::RegRead32(kB + sim::board::kOffPinRouting));
  }
  // Just the low 12 bits are compared, so the upper four may hold anything.
  EXPECT_EQ(c.routing, plat::RegRead16(rig.host.HWRegAddrGet(21)) & 0x0FFF);

  // InitPins must register exactly one pin group with the host; the assert also guards the index
  // on the next line.
  ASSERT_EQ(1u, rig.host.PinGroups().size());
  const sim::SimHost::PinGroup& g = rig.host.PinGroups()[0];
  EXPECT_EQ(16, g.group);
  EXPECT_EQ(c.we, g.we);
  EXPECT_EQ(c.oe, g.re);
  EXPECT_EQ(c.ale, g.ale);
  EXPECT_EQ(c.cle, g.cle);
  const auto& modes = rig.host.PinModes();
  // Each row is pin, mode, idle level. Latches idle low, while chip enable and both strobes idle
  // high, and the strobes use mode 4 where the other pins use mode 1.
  const int want[5][3] = {{c.ale, 1, 0}, {c.cle, 1, 0}, {8, 1, 1}, {c.we, 4, 1}, {c.oe, 4, 1}};
  for (const auto& w : want) {
    // at() throws for a pin that was never configured, so its presence is asserted first.
    ASSERT_TRUE(modes.count(w[0])) << "pin " << w[0];
    EXPECT_EQ(w[1], modes.at(w[0]).mode) << "pin " << w[0];
    EXPECT_EQ(w[2], modes.at(w[0]).idleLevel) << "pin " << w[0];
  }
  // Both latches low afterwards.
  EXPECT_EQ(0u, plat::RegRead32(rig.host.HWRegAddrGet(4)) & (c.aleMask | c.cleMask));
  EXPECT_EQ(0u, rig.board.FaultCount());
}

INSTANTIATE_TEST_SUITE_P(Pins, InitPinsTable, ::testing::ValuesIn(kPins),
                         [](const ::testing::TestParamInfo<PinCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(NandApiPins, PerSocketChipEnableModeSetsUpDriveAndModeRegisters) {
  Rig rig(BoardWith(kAcc));
  rig.Start(true);
  // Both registers start with the opposite of the expected bits. The drive register goes from 0xC0
  // to 0x3F, so bits 7 and 6 must be cleared and bits 5 to 0 set, and a setup that did nothing
  // would fail.
  plat::RegWrite32(rig.host.HWRegAddrGet(8), 0xC0);
  plat::RegWrite16(rig.host.HWRegAddrGet(9), 0x3);
  rig.Pins(true);
  EXPECT_EQ(0x3Fu, plat::RegRead32(rig.host.HWRegAddrGet(8)) & 0xFF);
  EXPECT_EQ(0, plat::RegRead16(rig.host.HWRegAddrGet(9)) & 0x3);
  const uint16_t mode = plat::RegRead16(rig.host.HWRegAddrGet(26));
  EXPECT_EQ(0x100, mode & 0x100);
  EXPECT_EQ(0x10, mode & 0x10);  // legacy mode
  // In this mode the latches are control register bits 5 and 4 and no longer depend on pin
  // numbers. Switch mask 1 covers them together with bits 7 and 6, and mask 2 is empty.
  EXPECT_EQ(0x20u, rig.api->ALEMaskGet());
  EXPECT_EQ(0x10u, rig.api->CLEMaskGet());
  EXPECT_EQ(0xF0u, rig.api->SwitchMaskValueGet(1));
  EXPECT_EQ(0u, rig.api->SwitchMaskValueGet(2));
  // No pin is configured through the host in per-socket mode.
  EXPECT_TRUE(rig.host.PinModes().empty());

  // InitPins belongs to the other mode and is refused here, with a raise that carries no text.
  sim::HostRaise r = rig.Raised([&] { rig.api->InitPins(Pin(8), Pin(10), Pin(187), Pin(188), Pin(189)); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(561, r.line);
  EXPECT_FALSE(r.hasMessage);
}

TEST(NandApiPins, ChipEnablePerSocketFollowsActiveDuts) {
  Rig rig(BoardWith(kAcc));
  rig.Start(true);
  rig.Pins(true);
  // The low four bits of this register are the chip enables, one per DUT and active low.
  const uint32_t ctrl = rig.host.HWRegAddrGet(4);
  // High deselects all four DUTs, which gives the following low level a known start.
  rig.api->PinSet(Pin(8), PIN_LEVEL_HIGH);
  EXPECT_EQ(0xFu, plat::RegRead32(ctrl) & 0xF);
  // Sockets 3 and 1 (DUTs 1 and 3) off: only DUTs 0 and 2 go low.
  rig.host.SocketStateSet(4, 3);
  rig.host.SocketStateSet(4, 1);
  rig.api->PinSet(Pin(8), PIN_LEVEL_LOW);
  // 0xA is binary 1010: bits 0 and 2 are low, so DUTs 0 and 2 are selected, and the bits of the
  // two inactive DUTs stay high.
  EXPECT_EQ(0xAu, plat::RegRead32(ctrl) & 0xF);
  EXPECT_TRUE(rig.board.ChipEnabled(0));
  EXPECT_FALSE(rig.board.ChipEnabled(1));
  EXPECT_TRUE(rig.board.ChipEnabled(2));
  EXPECT_EQ(-1, rig.host.PinLevel(8));  // never reached the host

  // A level that is neither low nor high is refused on the per-socket path.
  sim::HostRaise r = rig.Raised([&] { rig.api->PinSet(Pin(8), static_cast<PIN_LEVEL_E>(2)); });
  EXPECT_EQ(553u, r.code);
  EXPECT_EQ(420, r.line);
  EXPECT_FALSE(r.hasMessage);

  // Other pins go to the host.
  rig.api->PinSet(Pin(12), PIN_LEVEL_HIGH);
  EXPECT_EQ(1, rig.host.PinLevel(12));
}

// Here the chip enable is one host pin shared by the board, so a single low level selects all four
// DUTs at once, whatever their sockets do.
TEST(NandApiPins, ChipEnableGoesToHostOutsidePerSocketMode) {
  Rig rig(BoardWith(kAcc));
  rig.Start(false);
  rig.Pins(false);
  rig.api->PinSet(Pin(8), PIN_LEVEL_LOW);
  EXPECT_EQ(0, rig.host.PinLevel(8));
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig.board.ChipEnabled(d)) << d;
  rig.api->PinSet(Pin(8), PIN_LEVEL_HIGH);
  EXPECT_EQ(1, rig.host.PinLevel(8));
  for (int d = 0; d < 4; ++d) EXPECT_FALSE(rig.board.ChipEnabled(d)) << d;
}

TEST(NandApiPins, SetDataPinsOnlyInPerSocketMode) {
  for (bool perSocket : {false, true}) {
    Rig rig(BoardWith(kAcc));
    rig.Start(perSocket);
    rig.Pins(perSocket);
    // Setup may already have used the gang data register, so the test counts the differences from
    // here.
    const uint64_t writes = rig.board.Stats().gangWrites;
    const uint64_t reads = rig.board.Stats().gangReads;
    rig.api->SetDataPins(0xFFFF, true);
    rig.api->SetDataPins(0, false);
    // In per-socket mode the two calls together make one gang write and one gang read. In the
    // other mode both must leave the register alone.
    EXPECT_EQ(perSocket ? 1u : 0u, rig.board.Stats().gangWrites - writes) << perSocket;
    EXPECT_EQ(perSocket ? 1u : 0u, rig.board.Stats().gangReads - reads) << perSocket;
    // Control bit 6 stays set; the drive bit is dropped again.
    EXPECT_EQ(perSocket ? 0x40u : 0u, plat::RegRead32(rig.host.HWRegAddrGet(4)) & 0x40) << perSocket;
    EXPECT_EQ(0u, plat::RegRead32(rig.host.HWRegAddrGet(8)) & 0x40) << perSocket;
  }
}

// The result is 1 << (pin - 160): pin 188 gives bit 28 and pin 191 the top bit. Pins just outside
// the range give 0 and do not wrap round to another bit.
TEST(NandApiPins, GetAdxRegValueCoversPins160To191) {
  EXPECT_EQ(0u, GetAdxRegValue(Pin(159)));
  EXPECT_EQ(1u, GetAdxRegValue(Pin(160)));
  EXPECT_EQ(1u << 28, GetAdxRegValue(Pin(188)));
  EXPECT_EQ(0x80000000u, GetAdxRegValue(Pin(191)));
  EXPECT_EQ(0u, GetAdxRegValue(Pin(192)));
}

// ---------------------------------------------------------------------------
// External pins

TEST(NandApiExtPins, GroupsShiftValuesAndEnableBuildsMask) {
  Rig rig(BoardWith(kAcc));
  rig.Start();
  const uint32_t ext = kB + sim::board::kOffExtPins;
  const uint32_t mode = rig.host.HWRegAddrGet(5);
  // SetFPGADefaults left the block disabled.
  EXPECT_EQ(0, plat::RegRead16(mode) & 0x4000);
  rig.api->ExtPinEnable(true);
  // The board's presence bits 15 and 6..2: every group.
  EXPECT_EQ(0xFFFFFFu, plat::RegRead32(ext));
  EXPECT_EQ(0x4000, plat::RegRead16(mode) & 0x4000);

  // Enabling left all 24 bits set. Clearing them lets each step below show exactly the nibble it
  // changed.
  plat::RegWrite32(ext, 0);
  // The position in this list is the nibble number. Pin 225 with value 0x5 gives 0x5, pin 227
  // gives 0x500 and pin 26, the last, gives 0x500000.
  const int pins[] = {225, 226, 227, 228, 4, 26};
  for (int i = 0; i < 6; ++i) {
    rig.api->ExtPinSet(Pin(pins[i]), PIN_LEVEL_HIGH, 0x5);
    EXPECT_EQ(0x5u << (4 * i), plat::RegRead32(ext)) << pins[i];
    // Low clears the bits named by the value, so the register returns to zero before the next pin.
    rig.api->ExtPinSet(Pin(pins[i]), PIN_LEVEL_LOW, 0x5);
    EXPECT_EQ(0u, plat::RegRead32(ext)) << pins[i];
  }
  // Pin 8 shares a nibble with pin 4: value 1 lands in bit 16, that is 1 << (4 * 4).
  rig.api->ExtPinSet(Pin(8), PIN_LEVEL_HIGH, 0x1);
  EXPECT_EQ(0x10000u, plat::RegRead32(ext));

  sim::HostRaise r = rig.Raised([&] { rig.api->ExtPinSet(Pin(229), PIN_LEVEL_HIGH, 1); });
  EXPECT_EQ(39u, r.code);
  EXPECT_EQ(345, r.line);
  // The pin is valid this time, so the call gets past the pin check and is stopped by the level
  // check, which raises from another line.
  r = rig.Raised([&] { rig.api->ExtPinSet(Pin(225), static_cast<PIN_LEVEL_E>(3), 1); });
  EXPECT_EQ(39u, r.code);
  EXPECT_EQ(360, r.line);

  rig.api->ExtPinEnable(false);
  EXPECT_EQ(0, plat::RegRead16(mode) & 0x4000);
}

// Revision 4 is accelerated but lacks the per-DUT chip enables that revision 6 has. Both the set
// and the enable call must check for that themselves.
TEST(NandApiExtPins, RefusedWithoutPerDutChipEnables) {
  Rig rig(BoardWith(sim::FpgaAccelerated(4)));
  rig.Start();
  sim::HostRaise r = rig.Raised([&] { rig.api->ExtPinSet(Pin(225), PIN_LEVEL_HIGH, 1); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(334, r.line);
  EXPECT_EQ("assert failed: IsDUTSpecificCESupported()==true", r.message);
  r = rig.Raised([&] { rig.api->ExtPinEnable(true); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(372, r.line);
}

// ---------------------------------------------------------------------------
// Defaults and self tests

TEST(NandApiDefaults, SetFPGADefaultsZeroesAcceleratorRegisters) {
  Rig rig(BoardWith(kAcc));
  rig.Start();
  // Pin setup and the switch masks put nonzero values into several of the registers first, so that
  // the zeros read below come from the reset.
  rig.Pins();
  rig.api->SM_SetSwitchMask(2, 1);
  rig.api->SetFPGADefaults();
  for (uint32_t off :
       {sim::board::kOffSmConfig, sim::board::kOffSmTransfer, sim::board::kOffSwitchMask1,
        sim::board::kOffSwitchMask2, sim::board::kOffSwitchMask3, sim::board::kOffPinRouting}) {
    EXPECT_EQ(0u, plat::RegRead32(kB + off)) << std::hex << off;
  }
  // A register that does not reset is caught.
  rig.board.StuckBitsSet(kB + sim::board::kOffSwitchMask3, 0x1, 0);
  // Bit 0 of the last switch mask reads as one whatever is written. SetFPGADefaults has to read
  // its registers back to notice it.
  sim::HostRaise r = rig.Raised([&] { rig.api->SetFPGADefaults(); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(1713, r.line);
  EXPECT_EQ("SetFPGADefaults: Register reset fail", r.message);
}

// Registers under test, in the test's order; the code names the last one
// that failed.
struct RegFaultCase {
  const char* name;
  uint32_t addr;
  // The number expected in the raise text. With one register faulty per row, it identifies that
  // register.
  int code;
};

const RegFaultCase kRegFaults[] = {
    {"CompareData", sim::board::Addr(sim::board::kOffCompareData), 1},
    {"DutData2", sim::board::Addr(sim::board::kOffDutData0 + 4), 4},
    {"DataSelect", sim::board::Addr(sim::board::kOffDataSelect), 6},
    {"LegacyStrobe", sim::board::Addr(sim::board::kOffLegacyStrobe), 7},
};

void PrintTo(const RegFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class RegisterTestFault : public ::testing::TestWithParam<RegFaultCase> {};

TEST_P(RegisterTestFault, RaisesWithRegisterCodeAndRestoresValues) {
  const RegFaultCase& c = GetParam();
  Rig rig(BoardWith(kAcc));
  rig.Start();
  // Bit 0 of 0x0042 is already clear, so the stuck-at-zero bit does not alter the value while the
  // test saves and restores it. With an odd value the final comparison would fail because of the
  // fault itself.
  plat::RegWrite16(c.addr, 0x0042);
  rig.board.StuckBitsSet(c.addr, 0, 0x0001);
  // Start already ran both self tests and left their lines on the debug port. Without the clear,
  // the check that the page-RAM test did not run would find the old line.
  plat::DebugPortClear();
  sim::HostRaise r = rig.Raised([&] { rig.api->FPGARegisterTest(); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(2186, r.line);
  EXPECT_EQ("FPGARegisterTest failed - code " + std::to_string(c.code) + "\n", r.message);
  // The fault is removed before the read, so the register is seen as it really is.
  rig.board.StuckBitsClear();
  EXPECT_EQ(0x0042, plat::RegRead16(c.addr));
  // The page-RAM test did not run.
  EXPECT_FALSE(Rig::DebugHas("FPGATest_BRAM\n"));
}

INSTANTIATE_TEST_SUITE_P(Registers, RegisterTestFault, ::testing::ValuesIn(kRegFaults),
                         [](const ::testing::TestParamInfo<RegFaultCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(NandApiSelfTest, LegacyStrobeComparedInLowByteOnly) {
  Rig rig(BoardWith(kAcc));
  rig.Start();
  // All upper bits of the strobe register read as one. The run below must still finish without a
  // raise, since just the low byte is compared.
  rig.board.StuckBitsSet(sim::board::Addr(sim::board::kOffLegacyStrobe), 0xFF00, 0);
  rig.api->FPGARegisterTest();
}

// The register test's patterns advance by one per pass and carry over to the
// next run.
TEST(NandApiSelfTest, RegisterPatternsCarryOverBetweenRuns) {
  Rig rig(BoardWith(kAcc));
  const uint32_t cmp = rig.host.CompareDataAddrGet();
  WriteRecorder rec(&rig.board, cmp);
  // Installed before Start, because the first register test runs inside Initialize and its writes
  // are needed as the baseline.
  plat::RegBusInstall(&rec);
  rig.Start();  // first run inside Initialize
  rig.api->FPGARegisterTest();
  // The board goes back on the bus before any assert can leave the test. The recorder is declared
  // after the rig and so destroyed first, and the bus must not still point at it by then.
  plat::RegBusInstall(&rig.board);
  // Per run: 1,000 passes of 4 start indices, then the saved value.
  ASSERT_EQ(2u * 4001u, rec.writes.size());
  // Start index 1 takes the next table entry; the next pass has every entry
  // one up; the second run starts where the first one left off.
  const uint16_t first = rec.writes[0];
  // Each pass writes four values, so entry 4 is start index 0 of the second pass. The cast keeps
  // the sum in 16 bits, as the register does: 0xFFFF + 1 is 0.
  EXPECT_EQ(static_cast<uint16_t>(first + 1), rec.writes[4]);
  // Entries 0 to 3999 are the passes and entry 4000 is the restored value, so entry 4001 opens the
  // second run, 1,000 steps further on.
  EXPECT_EQ(static_cast<uint16_t>(first + 1000), rec.writes[4001]);
  EXPECT_EQ(static_cast<uint16_t>(rec.writes[1] + 1000), rec.writes[4002]);
}

struct BramFaultCase {
  const char* name;
  uint32_t version;
  uint32_t addr;   // word with a stuck bit
  uint32_t ones;   // stuck-at-one bits
  uint32_t zeros;  // stuck-at-zero bits
  // The number in the raise text. It tells the area, and also whether a counting pass or a
  // reference pass found the fault.
  int code;
};

// Word 5 holds 10 when i is 2; with bit 1 stuck at zero it reads 8, so the counting pass reports
// it. Word 0 is 0 in every counting pass: a bit stuck at one shows there, but one stuck at zero
// does not and is left to the reference passes.
const BramFaultCase kBramFaults[] = {
    // The counting passes (word j holds j * i) find stuck bits in page RAM.
    {"PageRam1", sim::FpgaAccelerated(6), kB + 0x10000 + 4 * 5, 0, 0x2, 1},
    {"PageRam1Rev3", sim::FpgaAccelerated(3), kB + 0x10000, 0x80000000u, 0, 1},
    {"PageRam3", sim::FpgaAccelerated(6), kB + 0x14000 + 4 * 7, 0, 0x2, 2},
    {"StreamingRing", sim::FpgaStreaming(2), kB + 0x18000 + 4 * 4000, 0, 0x20, 2},
    // Only the reference passes reach the address RAM, and word 0 of each
    // area, which the counting passes always fill with 0.
    {"AddrRam", sim::FpgaAccelerated(6), kB + 0x12000 + 4 * 3, 0x1, 0, 51},
    {"RefPageRam1", sim::FpgaAccelerated(6), kB + 0x10000, 0, 0x8, 50},
    {"RefPageRam3", sim::FpgaAccelerated(6), kB + 0x14000, 0, 0x8, 52},
    {"RefStreamingRing", sim::FpgaStreaming(2), kB + 0x18000, 0, 0x8, 3},
};

void PrintTo(const BramFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class BramTestFault : public ::testing::TestWithParam<BramFaultCase> {};

TEST_P(BramTestFault, RaisesWithAreaCodeAndLeavesZeros) {
  const BramFaultCase& c = GetParam();
  Rig rig(BoardWith(c.version));
  // Start runs the self tests on the healthy board; the fault is put in afterwards so that it hits
  // just the call under test.
  rig.Start();
  rig.board.StuckBitsSet(c.addr, c.ones, c.zeros);
  sim::HostRaise r = rig.Raised([&] { rig.api->FPGATest_BRAM(); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ(2365, r.line);
  EXPECT_EQ("Reset to solve: BRAM failed - code " + std::to_string(c.code), r.message);
  // Must come before the read back, since a bit stuck at one would otherwise show up in the words
  // that are expected to be zero.
  rig.board.StuckBitsClear();
  uint32_t words[16];
  plat::RegReadBlock32(rig.api->BRAMAddrGet(), words, 16);
  for (uint32_t w : words) EXPECT_EQ(0u, w);
  // The raise path has to give back the reference buffer as well.
  EXPECT_EQ(0u, rig.host.MemOutstandingBlocks());
}

INSTANTIATE_TEST_SUITE_P(PageRam, BramTestFault, ::testing::ValuesIn(kBramFaults),
                         [](const ::testing::TestParamInfo<BramFaultCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(NandApiSelfTest, BramWithoutHostMemoryRaisesInsteadOfCrashing) {
  Rig rig(BoardWith(kAcc));
  rig.Start();
  // Makes the next host allocation fail. Set after Start, so that the self test inside Initialize
  // still gets its memory.
  rig.host.MemFailNth(1);
  sim::HostRaise r = rig.Raised([&] { rig.api->FPGATest_BRAM(); });
  EXPECT_EQ(32u, r.code);
  EXPECT_EQ("FPGATest_BRAM: no memory for the reference buffer", r.message);
}

}  // namespace
}  // namespace nandhw_test
