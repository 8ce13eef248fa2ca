// Register-level tests of the simulated board: the module's view of the bus
// (addresses and bits as the hardware-access layer uses them) with the four
// simulated devices behind it.
#include "sim/board/Board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cpu.h"
#include "platform/RegAccess.h"
#include "sim/board/Programmer.h"

namespace sim {
namespace {

using namespace board;
using plat::RegRead16;
using plat::RegRead32;
using plat::RegWrite16;
using plat::RegWrite32;

// Bit 29 of the control register; kAle is bit 28. While one is set, a write to the gang window is
// a command or an address cycle instead of data.
constexpr uint32_t kCle = 1u << (189 - 160);
constexpr uint32_t kAle = 1u << (188 - 160);
constexpr uint32_t kWords = NandDevice::kPageWords;

// Neighbouring words, rows and DUTs get different values, so a shifted word, a wrong page or
// swapped DUTs show up in a compare. Sums wrap at 16 bits. DUT 0, row 70, word 0 gives 70 * 13 + 1
// = 911.
uint16_t Pattern(int dut, uint32_t row, uint32_t i) {
  return static_cast<uint16_t>(i * 7 + row * 13 + static_cast<uint32_t>(dut) * 0x1111 + 1);
}

// A board installed as the bus, powered, with chip enable low; helpers make
// standard-path cycles the way the hardware-access layer does.
class BoardTest : public ::testing::Test {
 protected:
  // May be called again within a test to replace the board from SetUp. The assignment destroys the
  // old board before the new one is installed, and power and pins are then set afresh, so no state
  // carries over through board_.
  void Make(const BoardConfig& cfg = BoardConfig()) {
    board_ = std::make_unique<Board>(cfg);
    board_->Install();
    board_->SupplySet(kSupplyVcc, 180);
    board_->PinSet(kPinWriteProtect, 1);
    board_->PinSet(kPinChipEnable, 0);
  }
  void SetUp() override { Make(); }
  Board& B() { return *board_; }

  // Raises the latch bits, makes one write cycle and drops them again. The read-modify-write keeps
  // the other control bits, and dropping the latch matters because the next gang write would
  // otherwise be taken as a command or address too.
  void Latch(uint32_t bits, uint8_t v) {
    RegWrite32(Addr(kOffControl), RegRead32(Addr(kOffControl)) | bits);
    RegWrite16(Addr(kOffGangWindow), v);
    RegWrite32(Addr(kOffControl), RegRead32(Addr(kOffControl)) & ~bits);
  }
  void Cmd(uint8_t c) { Latch(kCle, c); }
  // Five cycles: two zero column bytes, then the row with its low byte first. A row is block * 64
  // + page, so row 70 is sent as 00 00 46 00 00 and means block 1, page 6.
  void PageAddr(uint32_t row) {
    for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16)})
      Latch(kAle, a);
  }
  // Status polls until every enabled DUT shows ready; answers the polls used.
  int WaitReady(int polls = 2000, uint32_t spin = 10) {
    // Bits set in the mask are ignored, so ~0x40 leaves just status bit 6, the ready bit, compared
    // with one. A gang read answers one mismatch bit per DUT, hence zero means that no enabled DUT
    // is still busy.
    RegWrite16(Addr(kOffCompareData), 0x40);
    RegWrite16(Addr(kOffCompareMask), static_cast<uint16_t>(~0x40));
    Cmd(0x70);
    for (int i = 1; i <= polls; ++i) {
      if (RegRead16(Addr(kOffGangWindow)) == 0) return i;
      plat::CpuSpin(spin);
    }
    // Out of polls. On either way out the compare registers keep the values set here and the
    // devices stay in status output, so callers set their own compare data afterwards.
    return -1;
  }
  // Leaves the page ready to be read word by word from column 0. The last 00h is needed because
  // WaitReady put the devices into status output; without it the next gang reads would give status
  // instead of data. A failed ASSERT ends just this helper, not the test that called it.
  void ReadSetup(uint32_t row) {
    Cmd(0x00);
    PageAddr(row);
    Cmd(0x30);
    ASSERT_GT(WaitReady(), 0);
    Cmd(0x00);
  }
  // Data may be shorter than a page: the cycles sent are as many as the words given. Disabled DUTs
  // take no part, both in the program and in the wait.
  void GangProgram(uint32_t row, const std::vector<uint16_t>& data) {
    Cmd(0x80);
    PageAddr(row);
    for (uint16_t w : data) RegWrite16(Addr(kOffGangWindow), w);
    Cmd(0x10);
    ASSERT_GT(WaitReady(), 0);
  }
  // Takes the stored page from the device object itself, without a bus cycle, so it shows what the
  // array holds and not what a read path made of it.
  std::vector<uint16_t> Raw(int dut, uint32_t row) {
    std::vector<uint16_t> w(kWords);
    B().Device(dut).ReadPageRaw(row / 64, row % 64, w.data());
    return w;
  }

  std::unique_ptr<Board> board_;
};

// ---------------------------------------------------------------------------
// FPGA kinds: version, mapped blocks, self-test registers reading back.

struct KindCase {
  const char* name;
  uint32_t version;
  // Which optional register blocks this FPGA kind must decode. The mapping test compares each flag
  // with what an access to the block reports.
  bool accel, ram3, busyWait, streaming;
};
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class FpgaKindTest : public BoardTest, public ::testing::WithParamInterface<KindCase> {
 protected:
  // Replaces the base SetUp, so the board is built once with the version under test instead of the
  // default.
  void SetUp() override {
    BoardConfig cfg;
    cfg.fpgaVersion = GetParam().version;
    Make(cfg);
  }
  // A block counts as mapped if reading a word and writing the same value back adds no fault.
  // Writing back what was read keeps the register contents, so probes can follow one another.
  bool Mapped32(uint32_t addr) {
    const uint64_t before = B().FaultCount();
    RegWrite32(addr, RegRead32(addr));
    return B().FaultCount() == before;
  }
};

TEST_P(FpgaKindTest, VersionAndMappedBlocks) {
  const KindCase& k = GetParam();
  EXPECT_EQ(RegRead32(B().HWRegAddr(kSelVersion)), k.version);
  // The bus is big-endian: the half at offset 2 is the low half of the 32-bit version.
  EXPECT_EQ(RegRead16(B().HWRegAddr(kSelVersion) + 2), k.version & 0xFFFF);
  EXPECT_EQ(Mapped32(Addr(kOffSmControl)), k.accel);
  EXPECT_EQ(Mapped32(Addr(kOffAddrRam)), k.accel);
  // The streaming kind has the accelerator but not this page RAM; the ring serves as page source
  // instead. Probing the last word of the ring below also checks its size.
  EXPECT_EQ(Mapped32(Addr(kOffPageRam1)), k.accel && !k.streaming);
  EXPECT_EQ(Mapped32(Addr(kOffPageRam3)), k.ram3);
  EXPECT_EQ(Mapped32(Addr(kOffBusyWait)), k.busyWait);
  EXPECT_EQ(Mapped32(Addr(kOffRing + kRingBytes - 4)), k.streaming);
  EXPECT_EQ(Mapped32(kMsCtrlAddr), k.accel);
  EXPECT_TRUE(Mapped32(Addr(kOffPinRouting)));
  EXPECT_EQ(Mapped32(kStreamCount2Addr), k.streaming);
  EXPECT_EQ(B().HasAccelerator(), k.accel);
}

TEST_P(FpgaKindTest, SelfTestRegistersAndRamsReadBack) {
  const uint16_t values[] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA, 0x00FF, 0xFF00, 0xDEAD};
  const uint32_t regs[] = {B().CompareDataAddr(), B().HWRegAddr(0), B().HWRegAddr(1), B().HWRegAddr(2),
                           B().HWRegAddr(3),      B().HWRegAddr(7), B().HWRegAddr(9)};
  for (uint16_t v : values) {
    for (uint32_t a : regs) RegWrite16(a, v);
    for (uint32_t a : regs) {
      // Selector 9 keeps just its low byte, so 0x1234 reads back as 0x34 there; the other
      // registers keep all 16 bits.
      const uint16_t mask = a == B().HWRegAddr(9) ? 0x00FF : 0xFFFF;
      EXPECT_EQ(RegRead16(a) & mask, v & mask) << std::hex << a;
    }
  }
  if (!GetParam().accel) return;
  // 0x4800 bytes is the length of the streaming ring, and the buffers must be at least as long as
  // whichever RAM is tested, since `words` is taken from the RAM and not from the vectors.
  std::vector<uint32_t> ref(0x4800 / 4), back(ref.size());
  // The multiplier is odd, so no two of these words are equal and a wrongly decoded address line
  // makes the read-back differ.
  for (size_t i = 0; i < ref.size(); ++i) ref[i] = static_cast<uint32_t>(i * 0x9E3779B9u);
  const uint32_t ram = Addr(GetParam().streaming ? kOffRing : kOffPageRam1);
  const size_t words = GetParam().streaming ? kRingBytes / 4 : kPageRam1Bytes / 4;
  plat::RegWriteBlock32(ram, ref.data(), words);
  plat::RegReadBlock32(ram, back.data(), words);
  EXPECT_TRUE(std::equal(ref.begin(), ref.begin() + static_cast<long>(words), back.begin()));
  plat::RegWriteBlock32(Addr(kOffAddrRam), ref.data(), kAddrRamWords);
  for (uint32_t i = 0; i < kAddrRamWords; ++i) EXPECT_EQ(RegRead32(Addr(kOffAddrRam) + 4 * i), ref[i]);
  // Accelerator registers the defaults and initialisation read back.
  for (uint32_t off : {kOffSmConfig, kOffSmTransfer, kOffSwitchMask1, kOffPinRouting, kOffExtPins}) {
    RegWrite32(Addr(off), 0x4305);
    EXPECT_EQ(RegRead32(Addr(off)), 0x4305u);
    RegWrite32(Addr(off), 0);
  }
  EXPECT_EQ(B().FaultCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FpgaKindTest,
                         ::testing::Values(KindCase{"TooOld", kFpgaTooOld, false, false, false, false},
                                           KindCase{"Standard", kFpgaStandard, false, false, false, false},
                                           KindCase{"Tsop16", kFpgaTsop16, false, false, false, false},
                                           KindCase{"F110rev3", FpgaAccelerated(3, false), true, false, false,
                                                    false},
                                           KindCase{"F111rev5", FpgaAccelerated(5), true, true, false, false},
                                           KindCase{"F111rev6", FpgaAccelerated(6), true, true, true, false},
                                           KindCase{"F112", FpgaStreaming(2), true, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, FaultKnobsForceBitsOnReads) {
  const uint32_t dutData2 = B().HWRegAddr(2);
  // The second argument forces bits to one and the third forces bits to zero. A stored 0x0001
  // therefore reads as 0x0100: bit 8 is added and bit 0 removed.
  B().StuckBitsSet(dutData2, 0x0100, 0x0001);
  RegWrite16(dutData2, 0x0001);
  EXPECT_EQ(RegRead16(dutData2), 0x0100);
  const uint32_t word = Addr(kOffPageRam3) + 0x40;
  B().StuckBitsSet(word, 0, 0x80000000u);
  std::vector<uint32_t> ones(32, 0xFFFFFFFFu), back(32);
  plat::RegWriteBlock32(Addr(kOffPageRam3), ones.data(), ones.size());
  plat::RegReadBlock32(Addr(kOffPageRam3), back.data(), back.size());
  // Byte offset 0x40 is word 0x10 of the block. Just that word loses its top bit, which shows that
  // stuck bits act on block reads too and do not spread to the neighbour.
  EXPECT_EQ(back[0x10], 0x7FFFFFFFu);
  EXPECT_EQ(back[0x11], 0xFFFFFFFFu);
  B().StuckBitsClear();
  // The written value returns once the stuck bits are cleared, so they change what a read answers
  // and not what the register stores.
  EXPECT_EQ(RegRead16(dutData2), 0x0001);
  B().ReadOverrideOnce(Addr(kOffSmCompResult), 0x100);
  EXPECT_EQ(RegRead32(Addr(kOffSmCompResult)), 0x100u);
  EXPECT_EQ(RegRead32(Addr(kOffSmCompResult)), 0u);
}

// Register accesses of every kind the decoding tells apart, in order: plain,
// masked, read-only and hooked registers of both widths, half accesses,
// wrong widths, holes and odd addresses, stuck bits and a one-time override.
// Each read answers the value given, each access records the fault given.
TEST_P(FpgaKindTest, RegisterAccessesOfEveryKind) {
  enum Op { R16, W16, R32, W32, Stuck, Override, Clear };
  constexpr int kNone = -1;
  struct Step {
    Op op;
    uint32_t off;  // from the block base
    uint32_t value;
    int fault;  // FaultKind, or kNone
  };
  const int unmapped = static_cast<int>(FaultKind::Unmapped), width = static_cast<int>(FaultKind::Width),
            readOnly = static_cast<int>(FaultKind::ReadOnly);
  const bool accel = GetParam().accel;
  // The steps run in order and build on each other. Example: kOffDrive takes 0x12345678, then
  // 0x9ABC at offset 2 and 0x0F0F at offset 0, and must read 0x0F0F9ABC. A refused read answers
  // all ones and a refused write leaves the old value. kOffSocketCtrl is set back to 0xF000 so
  // that the enabled-DUT check at the end holds.
  std::vector<Step> steps = {
      {W16, kOffDutData0 + 4, 0xA5C3, kNone},
      {R16, kOffDutData0 + 4, 0xA5C3, kNone},
      {R32, kOffDutData0 + 4, 0xFFFFFFFF, width},
      {W32, kOffDutData0 + 4, 1, width},
      {R16, kOffDutData0 + 4, 0xA5C3, kNone},
      {W16, kOffLegacyStrobe, 0xABCD, kNone},
      {R16, kOffLegacyStrobe, 0x00CD, kNone},
      {W16, kOffDutReadBack0 + 2, 7, readOnly},
      {R16, kOffDutReadBack0 + 2, 0, kNone},
      {W16, kOffMode, 0xFFFF, kNone},
      {R16, kOffMode, 0xFFFF, kNone},
      {W16, kOffMode, 0, kNone},
      {R16, kOffMode, kModePinGroupsMask, kNone},
      {W16, kOffSocketCtrl, 0x5000, kNone},
      {R16, kOffSocketCtrl, 0x5000, kNone},
      {W16, kOffSocketCtrl, 0xF000, kNone},
      {W32, kOffDrive, 0x12345678, kNone},
      {R32, kOffDrive, 0x12345678, kNone},
      {R16, kOffDrive, 0x1234, kNone},
      {R16, kOffDrive + 2, 0x5678, kNone},
      {W16, kOffDrive + 2, 0x9ABC, kNone},
      {W16, kOffDrive, 0x0F0F, kNone},
      {R32, kOffDrive, 0x0F0F9ABC, kNone},
      {R32, kOffDrive + 2, 0xFFFFFFFF, width},
      {W32, kOffDrive + 2, 5, width},
      {R32, kOffDrive, 0x0F0F9ABC, kNone},
      {W32, kOffVersion, 0, readOnly},
      {W16, kOffVersion + 2, 0, readOnly},
      {R32, kOffVersion, B().Config().fpgaVersion, kNone},
      {W32, kOffControl, kCle | 0x3, kNone},
      {R32, kOffControl, kCle | 0x3, kNone},
      {W16, kOffControl + 2, 0x0004, kNone},
      {R32, kOffControl, kCle | 0x4, kNone},
      {W32, kOffControl, 0, kNone},
      {R32, kOffScope, 0xFFFFFFFF, width},
      {W32, kOffCompareData, 1, width},
      {W16, kOffCompareMask, 0x0F0F, kNone},
      {R16, kOffCompareMask, 0x0F0F, kNone},
      {R16, kOffDutData0 + 5, 0xFFFF, unmapped},
      {W16, kOffDutData0 + 1, 1, unmapped},
      {R16, 0x3F0, 0xFFFF, unmapped},
      {W32, 0x3F0, 0, unmapped},
      {R32, 0x3F0, 0xFFFFFFFF, unmapped},
      {Stuck, kOffDutData0 + 4, 0x0100, kNone},
      {R16, kOffDutData0 + 4, 0xA5C3 | 0x0100, kNone},
      {Stuck, kOffDrive, 0x80000000, kNone},
      {R32, kOffDrive, 0x8F0F9ABC, kNone},
      {R16, kOffDrive, 0x8F0F, kNone},
      {Clear, 0, 0, kNone},
      {R16, kOffDutData0 + 4, 0xA5C3, kNone},
      {Override, kOffCompareMask, 0x1111, kNone},
      {R16, kOffCompareMask, 0x1111, kNone},
      {R16, kOffCompareMask, 0x0F0F, kNone},
      {Override, kOffDrive, 0x2222, kNone},
      {R32, kOffDrive, 0x2222, kNone},
      {R32, kOffDrive, 0x0F0F9ABC, kNone},
  };
  if (accel) {
    // The value sits in the low half, so a 16-bit read at offset 2 finds it.
    steps.push_back({W32, kOffSmConfig, 0x4305, kNone});
    steps.push_back({R16, kOffSmConfig + 2, 0x4305, kNone});
    steps.push_back({W32, kOffSmControl, kSmClear | kSmDataInputSel | 0x8, kNone});  // start bits not kept
    steps.push_back({R32, kOffSmControl, kSmClear | kSmDataInputSel, kNone});
    steps.push_back({W32, kOffSmControl, 0, kNone});
    steps.push_back({W32, kOffSmCompResult, 1, readOnly});
    if (GetParam().streaming) {  // read through its hook: the ring write address
      steps.push_back({W32, kOffMsRamAddr, 0x100, kNone});
      steps.push_back({R32, kOffMsRamAddr, 0x100, kNone});
    }
  } else {
    // Without an accelerator the same register is a hole: all ones and an unmapped fault.
    steps.push_back({R32, kOffSmConfig, 0xFFFFFFFF, unmapped});
  }
  int n = 0;
  for (const Step& st : steps) {
    ++n;
    // Cleared before each step, so the fault count below belongs to this one access.
    B().FaultsClear();
    const uint32_t a = Addr(st.off);
    uint32_t got = 0;
    bool read = false;
    switch (st.op) {
      case R16:
        got = RegRead16(a);
        read = true;
        break;
      case W16:
        RegWrite16(a, static_cast<uint16_t>(st.value));
        break;
      case R32:
        got = RegRead32(a);
        read = true;
        break;
      case W32:
        RegWrite32(a, st.value);
        break;
      case Stuck:
        B().StuckBitsSet(a, st.value, 0);
        break;
      case Override:
        B().ReadOverrideOnce(a, st.value);
        break;
      case Clear:
        B().StuckBitsClear();
        break;
    }
    if (read) {
      EXPECT_EQ(got, st.value) << "step " << n << std::hex << " at " << st.off;
    }
    if (st.fault == kNone) {
      EXPECT_EQ(B().FaultCount(), 0u) << "step " << n;
    } else {
      // Exactly one fault per refused access; the ASSERT also guards the index 0 used on the next
      // line.
      ASSERT_EQ(B().Faults().size(), 1u) << "step " << n;
      EXPECT_EQ(static_cast<int>(B().Faults()[0].kind), st.fault) << "step " << n;
    }
  }
  EXPECT_EQ(B().EnabledDuts(), 0x0F);
}

// ---------------------------------------------------------------------------
// Controller board type and host address answers.

struct TypeCase {
  const char* name;
  BoardType type;
  int fpgaChipSelect;  // -1: none
};
void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.name;
}

class BoardTypeTest : public BoardTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(BoardTypeTest, ChipSelectCarriesFpgaWindowWithWaitStates) {
  // SetUp has already installed a default board; the Make below replaces it with this
  // configuration.
  BoardConfig cfg;
  cfg.boardType = GetParam().type;
  cfg.waitStates = 5;
  cfg.orPatchBit = true;
  Make(cfg);
  const uint32_t immr = plat::ReadSpr638();
  const uint32_t br0 = RegRead32(immr + kOffBR0), br3 = RegRead32(immr + kOffBR3);
  const uint32_t or0 = RegRead32(immr + kOffOR0), or3 = RegRead32(immr + kOffOR3);
  // The upper twelve bits of a base register give the window's address. The equality with the
  // expected chip select must hold both ways, so for the unknown type neither register may point
  // at the FPGA window.
  EXPECT_EQ((br3 & 0xFFF00000u) == kFpgaWindowBase, GetParam().fpgaChipSelect == 3);
  EXPECT_EQ((br0 & 0xFFF00000u) == kFpgaWindowBase, GetParam().fpgaChipSelect == 0);
  if (GetParam().fpgaChipSelect >= 0) {
    const uint32_t orFpga = GetParam().fpgaChipSelect == 3 ? or3 : or0;
    // The wait states configured as 5 appear in bits 7 to 4 of the option register that goes with
    // the FPGA's chip select.
    EXPECT_EQ((orFpga >> 4) & 0xF, 5u);
    EXPECT_TRUE(orFpga & 0x8000u);
  }
  // Changes just the wait-state field, to 2, and expects it to read back, as code that tunes the
  // bus timing needs.
  RegWrite32(immr + kOffOR3, (or3 & ~0xF0u) | 0x20u);
  EXPECT_EQ(RegRead32(immr + kOffOR3), (or3 & ~0xF0u) | 0x20u);
  EXPECT_EQ(B().FaultCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, BoardTypeTest,
                         ::testing::Values(TypeCase{"Type1", BoardType::Type1, 3},
                                           TypeCase{"Type2", BoardType::Type2, 0},
                                           TypeCase{"Unknown", BoardType::Unknown, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, HostAddressesAreMappedAndDistinct) {
  std::vector<uint32_t> addrs = {B().GangSktBaseAddr(), B().SingleSktBaseAddr(), B().CompareDataAddr(),
                                 B().CompareMaskAddr()};
  for (int sel : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 21, 26})
    addrs.push_back(B().HWRegAddr(sel));
  for (size_t i = 0; i < addrs.size(); ++i) {
    EXPECT_GE(addrs[i], kFpgaWindowBase);
    EXPECT_LT(addrs[i], kFpgaWindowEnd);
    // Comparing each address with all earlier ones covers every pair, so no two host answers share
    // a register.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(addrs[i], addrs[j]);
  }
  EXPECT_EQ(B().HWRegAddr(4) & 0xFFFF0000u, kBlockBase);
  // A selector without a register answers 0, which lies outside the FPGA window.
  EXPECT_EQ(B().HWRegAddr(10), 0u);
  // The scope register sits at the socket control register's page + 0x000C.
  const uint32_t scope = (B().HWRegAddr(kSelSocketCtrl) & 0xFFFF0000u) | 0x000C;
  RegWrite16(scope, 0x80);
  EXPECT_EQ(RegRead16(scope), 0x80);
  // The counter advances with the clock.
  const uint16_t c0 = RegRead16(kCounterAddr);
  // Bus accesses take virtual time, so two reads in a row already see different counter values.
  EXPECT_NE(RegRead16(kCounterAddr), c0);
  EXPECT_EQ(B().FaultCount(), 0u);
}

TEST_F(BoardTest, BadAccessesAreRecordedAsFaults) {
  // The two flags choose the one access made per case: a 32-bit write, a 32-bit read, or with both
  // false a 16-bit read.
  struct {
    bool write32;
    bool read32;
    uint32_t addr;
    FaultKind kind;
  } cases[] = {
      {false, false, 0xFA430000u, FaultKind::Unmapped},                 // hole in the window
      {false, true, Addr(kOffGangWindow), FaultKind::Width},            // 32-bit at a 16-bit register
      {false, true, Addr(kOffVersion) + 2, FaultKind::Width},           // misaligned 32-bit
      {true, false, Addr(kOffVersion), FaultKind::ReadOnly},            // version is read-only
      {false, false, Addr(kOffDutReadBack0) + 1, FaultKind::Unmapped},  // odd address
  };
  for (const auto& c : cases) {
    B().FaultsClear();
    if (c.write32)
      RegWrite32(c.addr, 1);
    else if (c.read32)
      RegRead32(c.addr);
    else
      RegRead16(c.addr);
    ASSERT_EQ(B().Faults().size(), 1u) << std::hex << c.addr;
    EXPECT_EQ(B().Faults()[0].kind, c.kind) << std::hex << c.addr;
  }
  B().FaultsClear();
  RegWrite16(Addr(kOffDutReadBack0), 5);
  EXPECT_EQ(B().FaultCount(FaultKind::ReadOnly), 1u);
  EXPECT_EQ(RegRead16(Addr(kOffDutReadBack0)), 0);
}

// ---------------------------------------------------------------------------
// Standard path: cycles to the right DUTs.

TEST_F(BoardTest, GangProgramReachesEnabledDutsOnly) {
  // Socket s carries DUT 4 - s, and state 4 switches it off. Socket 3 is therefore DUT 1, and the
  // enable bits become 1101.
  B().SocketStateSet(4, 3);  // socket 3 = DUT 1 off
  EXPECT_EQ(B().EnabledDuts(), 0b1101);
  std::vector<uint16_t> data(kWords);
  for (uint32_t i = 0; i < kWords; ++i) data[i] = Pattern(0, 70, i);
  GangProgram(70, data);
  // Row 70 is block 1, page 6. The switched-off DUT must not have the page stored at all, which is
  // stronger than comparing contents.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(B().Device(d).PageStored(1, 6), d != 1) << d;
  EXPECT_EQ(Raw(3, 70), data);
  // The time went by in bus accesses and status polls.
  EXPECT_GT(B().Clock().NowNs(), kWords * B().Config().accessNs);
  EXPECT_EQ(B().FaultCount(), 0u);
}

// ---------------------------------------------------------------------------
// Virtual time: the module's status-poll budgets hold at the devices' typical
// times with the default access cost, polled the way the module polls (70h,
// gang reads with a 10-pass spin, 100 passes after an erase).

struct BudgetCase {
  const char* name;
  enum Op { Reset, Read, Program, Erase, EraseThenProgram } op;
  bool ecc, maxTimes;
  int budget;
  // False marks a case whose budget must run out; the test then requires WaitReady to answer -1.
  bool holds;
};

class PollBudgetTest : public BoardTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(PollBudgetTest, HoldsWithMarginAtTypicalTimes) {
  const BudgetCase& c = GetParam();
  for (int d = 0; d < 4; ++d)
    B().Device(d).SetTiming(c.maxTimes ? NandTiming::Maximum() : NandTiming::Typical());
  if (c.ecc) {
    // Sets feature 90h to 08h, which turns on the devices' internal ECC and makes page reads take
    // longer. It is done through gang cycles, so all four DUTs get it, and DUT 3 stands for them
    // in the check.
    Cmd(0xEF);
    Latch(kAle, 0x90);
    for (uint16_t p : {0x08, 0x00, 0x00, 0x00}) RegWrite16(Addr(kOffGangWindow), p);
    ASSERT_GT(WaitReady(), 0);
    ASSERT_TRUE(B().Device(3).EccEnabled());
  }
  const uint32_t row = 64 * 9 + 5;
  // An erase takes three row bytes and no column bytes. It does not wait for the end, so each case
  // can choose how to poll.
  auto erase = [&] {
    Cmd(0x60);
    for (uint8_t a : {uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16)}) Latch(kAle, a);
    Cmd(0xD0);
    plat::CpuSpin(10);
  };
  int polls = 0;
  switch (c.op) {
    case BudgetCase::Reset:
      Cmd(0xFF);
      polls = WaitReady(c.budget);
      break;
    case BudgetCase::Read:
      Cmd(0x00);
      PageAddr(row);
      Cmd(0x30);
      polls = WaitReady(c.budget);
      break;
    case BudgetCase::Program:
      Cmd(0x80);
      PageAddr(row);
      for (uint32_t i = 0; i < kWords; ++i) RegWrite16(Addr(kOffGangWindow), static_cast<uint16_t>(i));
      Cmd(0x10);
      plat::CpuSpin(10);
      polls = WaitReady(c.budget);
      break;
    case BudgetCase::Erase:
      erase();
      // The spin of 100 makes each poll cover more virtual time than the default of 10, so the
      // erase budget reaches further per poll than the program budget.
      polls = WaitReady(c.budget, 100);
      break;
    case BudgetCase::EraseThenProgram:
      erase();  // the program's set-up polls with the program budget
      // The erase is still running when polling starts, and it gets the program's 750 polls with
      // the short spin. This is the tightest case: it must hold at typical times and fail at
      // maximum times.
      polls = WaitReady(c.budget);
      break;
  }
  RecordProperty("polls", polls);
  if (!c.holds) {
    EXPECT_EQ(polls, -1);
    return;
  }
  ASSERT_GT(polls, 0) << "budget " << c.budget << " ran out";
  // polls * 5 <= budget * 4 means at most four fifths of the budget in whole numbers: up to 24
  // polls of 30, or 600 of 750.
  EXPECT_LE(polls * 5, c.budget * 4) << polls << " of " << c.budget;  // 20 % margin
  // Short operations may end within the set-up's own accesses.
  if (c.op != BudgetCase::Reset && !(c.op == BudgetCase::Read && !c.ecc)) {
    EXPECT_GT(polls, 1);  // the device was busy
  }
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, PollBudgetTest,
    ::testing::Values(BudgetCase{"Reset", BudgetCase::Reset, false, false, 500, true},
                      BudgetCase{"Read", BudgetCase::Read, false, false, 30, true},
                      BudgetCase{"ReadEcc", BudgetCase::Read, true, false, 30, true},
                      BudgetCase{"ReadEccMax", BudgetCase::Read, true, true, 30, true},
                      BudgetCase{"Program", BudgetCase::Program, false, false, 750, true},
                      BudgetCase{"ProgramMax", BudgetCase::Program, false, true, 750, true},
                      BudgetCase{"Erase", BudgetCase::Erase, false, false, 30000, true},
                      BudgetCase{"EraseMax", BudgetCase::Erase, false, true, 30000, true},
                      BudgetCase{"EraseThenProgram", BudgetCase::EraseThenProgram, false, false, 750, true},
                      // At the maximum erase time this one is meant to run out.
                      BudgetCase{"EraseThenProgramMax", BudgetCase::EraseThenProgram, false, true, 750,
                                 false}),
    [](const ::testing::TestParamInfo<BudgetCase>& i) { return std::string(i.param.name); });

// Repeated status polls while pages program (DUT 3 programs twice as long),
// with one event after poll `at`: every poll answers what the devices' live
// status gives, through busy ends, direct device changes (which make no bus
// access) and register writes; read-back registers, counters and the clock
// move as one read of each device per poll would move them.
struct PollCase {
  const char* name;
  enum Event {
    None,
    AbsentDut,
    WriteProtect,
    SocketOff,
    PowerOff,
    ChipEnablePin,
    DirectReset,
    DirectChipEnable,
    Reconfigure,
    MaskWrite,
    CompareWrite,
    PerDutCompare,
    ReadBackRead,
  } event;
  int at, stop;  // event after poll `at`; read-back checked after poll `stop`
};
void PrintTo(const PollCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusPollTest : public BoardTest, public ::testing::WithParamInterface<PollCase> {
 protected:
  // What a gang read now gives, from the devices' own state alone.
  uint16_t Expected(uint16_t words[4]) {
    // The register's mask marks bits to ignore; inverted, it marks the bits that count.
    const uint16_t mask = static_cast<uint16_t>(~cmpMask_);
    uint16_t mismatch = 0;
    for (int d = 0; d < 4; ++d) {
      NandDevice& dev = B().Device(d);
      // A device that is unpowered, deselected or absent does not drive the bus, so its lines read
      // FFFFh. Bit 6 is then one, which the usual ready compare takes as ready.
      const bool listens = dev.Powered() && dev.ChipEnabled() && !dev.Config().faults.absent;
      words[d] = listens ? dev.Status() : 0xFFFF;
      const uint16_t want = perDut_ ? dutData_[d] : cmpData_;
      // Switched-off DUTs are left out of the mismatch bits, but their word is still computed; the
      // caller decides whether it reaches the read-back register.
      if (((enabled_ >> d) & 1) && ((words[d] ^ want) & mask))
        mismatch = static_cast<uint16_t>(mismatch | 1u << d);
    }
    return mismatch;
  }
  // These members mirror the board's compare settings and enable bits. Whoever writes such a
  // register during the test must change the member as well, or Expected gives answers for the old
  // setting.
  uint16_t cmpData_ = 0x40, cmpMask_ = static_cast<uint16_t>(~0x40);
  // Takes effect once per-DUT compare is on. Under the ready mask bit 6 decides: 0x80 has it
  // clear, so DUT 2 matches while busy and mismatches once ready, the reverse of the other three.
  uint16_t dutData_[4] = {0xC0, 0xE0, 0x80, 0xE0};
  bool perDut_ = false;
  uint8_t enabled_ = 0x0F;
};

TEST_P(StatusPollTest, EveryPollAnswersTheLiveStatus) {
  const PollCase& c = GetParam();
  // Doubling DUT 3's program time gives two separate busy ends, so a poll sequence passes through
  // mismatch values with all DUTs busy, then just DUT 3.
  NandTiming slow = NandTiming::Typical();
  slow.program_ns *= 2;
  B().Device(3).SetTiming(slow);
  for (int d = 0; d < 4; ++d) RegWrite16(B().HWRegAddr(d), dutData_[d]);
  Cmd(0x80);
  PageAddr(64 * 3 + 1);
  for (uint32_t i = 0; i < kWords; ++i) RegWrite16(Addr(kOffGangWindow), static_cast<uint16_t>(i));
  Cmd(0x10);
  RegWrite16(B().CompareDataAddr(), cmpData_);
  RegWrite16(B().CompareMaskAddr(), cmpMask_);
  Cmd(0x70);
  // Taken after the last setup access, so the totals at the end count just the polls and the
  // event.
  const uint64_t reads0 = B().Stats().gangReads, accesses0 = B().Stats().accesses;
  uint64_t eventAccesses = 0;
  uint16_t words[4] = {};
  uint16_t lastWords[4] = {};
  bool sawBusy = false, sawReady = false;
  for (int i = 1; i <= c.stop; ++i) {
    const uint16_t got = RegRead16(Addr(kOffGangWindow));
    // Must follow the gang read. That read moves the clock, and the devices' status is asked at
    // the time it left behind; asked earlier, a busy end falling inside the access would be
    // missed.
    const uint16_t expect = Expected(words);  // at the read's clock time
    for (int d = 0; d < 4; ++d)
      if ((enabled_ >> d) & 1) lastWords[d] = words[d];
    ASSERT_EQ(got, expect) << "poll " << i;
    (expect ? sawBusy : sawReady) = true;
    plat::CpuSpin(10);
    // Polls count from 1, so the cases with `at` 0 have no event.
    if (i != c.at) continue;
    const uint64_t before = B().Stats().accesses;
    NandFaults absent;
    absent.absent = true;
    switch (c.event) {
      case PollCase::None:
        break;
      case PollCase::AbsentDut:
        B().Device(1).SetFaults(absent);
        break;
      case PollCase::WriteProtect:
        B().PinSet(kPinWriteProtect, 0);
        break;
      case PollCase::SocketOff:
        B().SocketStateSet(4, 2);  // socket 2 is DUT 2
        // Clears bit 2 in the mirror: socket 2 is DUT 2, so 1111 becomes 1011. From here on
        // lastWords[2] stays frozen.
        enabled_ = 0x0B;
        break;
      case PollCase::PowerOff:
        B().SupplySet(kSupplyVcc, 0);
        break;
      case PollCase::ChipEnablePin:
        B().PinSet(kPinChipEnable, 1);
        break;
      case PollCase::DirectReset:
        // Goes straight to the device, so the board sees no bus access. The next poll must still
        // notice that DUT 0's busy time changed.
        B().Device(0).CommandCycle(0xFF);
        break;
      case PollCase::DirectChipEnable:
        B().Device(3).SetChipEnable(false);
        break;
      case PollCase::Reconfigure:
        B().Device(2).Configure(NandConfig{});
        break;
      case PollCase::MaskWrite:
        // A mask of zero compares all 16 bits, so status bits other than ready now cause
        // mismatches too.
        cmpMask_ = 0;
        RegWrite16(B().CompareMaskAddr(), cmpMask_);
        break;
      case PollCase::CompareWrite:
        cmpData_ = 0x80;
        RegWrite16(B().CompareDataAddr(), cmpData_);
        break;
      case PollCase::PerDutCompare:
        perDut_ = true;
        RegWrite16(B().HWRegAddr(kSelNandMode), kNandModePerDutCompare);
        break;
      case PollCase::ReadBackRead:
        for (int d = 0; d < 4; ++d) EXPECT_EQ(RegRead16(B().HWRegAddr(kSelReadBack0 + d)), words[d]) << d;
        break;
    }
    // Direct device calls add nothing here, while register writes and read-backs add their own
    // accesses.
    eventAccesses = B().Stats().accesses - before;
  }
  EXPECT_TRUE(sawBusy);
  EXPECT_EQ(B().Stats().gangReads - reads0, static_cast<uint64_t>(c.stop));
  // One access for each poll plus those of the event: a poll answered in some shorter way must
  // still be counted as one.
  EXPECT_EQ(B().Stats().accesses - accesses0, c.stop + eventAccesses);
  // A disabled DUT keeps what it gave last.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(RegRead16(B().HWRegAddr(kSelReadBack0 + d)), lastWords[d]) << d;
  // Just the 140-poll run is long enough to see ready for certain; the 30-poll run stops while the
  // devices are busy, and event cases may end either way.
  if (c.event == PollCase::None && c.stop > 100) {
    EXPECT_TRUE(sawReady);
  }
  EXPECT_EQ(B().FaultCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Polls, StatusPollTest,
                         ::testing::Values(PollCase{"ThroughBothBusyEnds", PollCase::None, 0, 140},
                                           PollCase{"StopWhileBusy", PollCase::None, 0, 30},
                                           PollCase{"AbsentDut", PollCase::AbsentDut, 10, 13},
                                           PollCase{"WriteProtect", PollCase::WriteProtect, 10, 90},
                                           PollCase{"SocketOff", PollCase::SocketOff, 10, 13},
                                           PollCase{"PowerOff", PollCase::PowerOff, 10, 13},
                                           PollCase{"ChipEnablePin", PollCase::ChipEnablePin, 10, 13},
                                           PollCase{"DirectReset", PollCase::DirectReset, 10, 20},
                                           PollCase{"DirectChipEnable", PollCase::DirectChipEnable, 10, 13},
                                           PollCase{"Reconfigure", PollCase::Reconfigure, 10, 90},
                                           PollCase{"MaskWrite", PollCase::MaskWrite, 10, 90},
                                           PollCase{"CompareWrite", PollCase::CompareWrite, 10, 90},
                                           PollCase{"PerDutCompare", PollCase::PerDutCompare, 10, 90},
                                           PollCase{"ReadBackRead", PollCase::ReadBackRead, 10, 13}),
                         [](const ::testing::TestParamInfo<PollCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(BoardTest, PerDutDataSelectGivesEachDutItsOwnAddressAndData) {
  // One address cycle per byte in which DUT d gets its own row, as the
  // per-DUT address write does; then per-DUT data words.
  const uint32_t rows[4] = {5, 130, 64 * 7 + 3, 64 * 4095 + 63};
  Cmd(0x80);
  for (int cyc = 0; cyc < 5; ++cyc) {
    for (int d = 0; d < 4; ++d) {
      // Cycles 0 and 1 are the column, cycles 2 to 4 the row's bytes from the low end. DUT 3's row
      // 64 * 4095 + 63 is 0x3FFFF, sent as FF, FF, 03.
      const uint32_t byte = cyc < 2 ? 0 : (rows[d] >> (8 * (cyc - 2))) & 0xFF;
      RegWrite16(B().HWRegAddr(d), static_cast<uint16_t>(byte));
    }
    // With all select bits set, each DUT takes its data lines from its own register, and the value
    // written to the gang window just makes the cycle. The select goes back to zero after each
    // address byte.
    RegWrite16(B().HWRegAddr(kSelDataSelect), 0xFFFF);
    Latch(kAle, 0);
    RegWrite16(B().HWRegAddr(kSelDataSelect), 0);
  }
  RegWrite16(B().HWRegAddr(kSelDataSelect), 0xFFFF);
  for (uint32_t i = 0; i < kWords; ++i) {
    for (int d = 0; d < 4; ++d) RegWrite16(B().HWRegAddr(d), Pattern(d, rows[d], i));
    RegWrite16(Addr(kOffGangWindow), 0);
  }
  // Must be zero before the 10h below: otherwise each DUT would take its last data word as the
  // command and the program would not be confirmed.
  RegWrite16(B().HWRegAddr(kSelDataSelect), 0);
  Cmd(0x10);
  ASSERT_GT(WaitReady(), 0);
  for (int d = 0; d < 4; ++d) {
    const auto w = Raw(d, rows[d]);
    EXPECT_EQ(w[0], Pattern(d, rows[d], 0)) << d;
    EXPECT_EQ(w[kWords - 1], Pattern(d, rows[d], kWords - 1)) << d;
  }
  // Writing the per-DUT registers makes no cycle; a partial select mixes per
  // data line: the bits set come from the DUT's own register.
  const uint64_t writes = B().Stats().gangWrites;
  for (int d = 0; d < 4; ++d) RegWrite16(B().HWRegAddr(d), 0);
  RegWrite16(B().HWRegAddr(0), 0xAB00);
  EXPECT_EQ(B().Stats().gangWrites, writes);
  // The upper eight lines come from the DUT's register and the lower eight from the gang write.
  // DUT 0 gets AB00h and 00CDh mixed to ABCDh, the others 00CDh. Commands and addresses use the
  // lower byte, so GangProgram still works.
  RegWrite16(B().HWRegAddr(kSelDataSelect), 0xFF00);
  GangProgram(300, {0x00CD});
  RegWrite16(B().HWRegAddr(kSelDataSelect), 0);
  EXPECT_EQ(Raw(0, 300)[0], 0xABCD);
  EXPECT_EQ(Raw(1, 300)[0], 0x00CD);
}

TEST_F(BoardTest, GangCompareUnderMaskWithReadBack) {
  std::vector<uint16_t> data(kWords, 0x1234);
  GangProgram(9, data);
  data[0] = 0x12F4;  // DUT 2 differs in bits 6 and 7 of word 0
  B().Device(2).WritePageRaw(0, 9, data.data());
  B().SocketStateSet(4, 1);  // DUT 3 off: never a mismatch, read-back kept
  // DUT 3 is off from here on, so its read-back register must still hold this word after all the
  // gang reads below.
  const uint16_t kept = RegRead16(B().HWRegAddr(16));
  struct {
    uint16_t mask, expect;
    uint16_t mismatch;
  } cases[] = {
      {0x0000, 0x1234, 0b0100},  // DUT 2 differs
      {0x0040, 0x1234, 0b0100},  // bit 7 still compared
      {0x00C0, 0x1234, 0b0000},  // both differing bits masked
      {0x0000, 0x12F4, 0b0011},  // now DUTs 0 and 1 differ
      {0xFFFF, 0x0000, 0b0000},  // nothing compared
  };
  for (const auto& c : cases) {
    // Set up anew for each case, since a gang read moves on to the next word. The compare
    // registers are written after it because WaitReady inside leaves its own values there.
    ReadSetup(9);
    RegWrite16(B().CompareMaskAddr(), c.mask);
    RegWrite16(B().CompareDataAddr(), c.expect);
    EXPECT_EQ(RegRead16(Addr(kOffGangWindow)), c.mismatch) << std::hex << c.mask << " " << c.expect;
    // Selectors 13 to 16 are the read-back registers of DUTs 0 to 3. They hold the raw word,
    // whatever the mask hides.
    EXPECT_EQ(RegRead16(B().HWRegAddr(13)), 0x1234);
    EXPECT_EQ(RegRead16(B().HWRegAddr(15)), 0x12F4);
    EXPECT_EQ(RegRead16(B().HWRegAddr(16)), kept);
  }
}

// Runs of data-window cycles through the block accessors give what the same
// cycles one access at a time give: the words read, the clock, the counters,
// the read-back and compare registers and the pages programmed. Runs the
// board takes in one step and runs it must take cycle by cycle.
struct RunCase {
  const char* name;
  enum Kind {
    Program,
    ProgramPastEnd,
    Read,
    ReadWhileBusy,
    ReadStatus,
    Compare,
    ComparePerDut,
    ReadErasedPerDut,  // an erased page read by every socket, each expecting its own word
    CompareErased,     // page data compared with an erased page
  } kind;
};
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class RepeatRunTest : public BoardTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  // Everything that a run can be observed by. The test compares the members one by one, so a
  // difference names what went wrong.
  struct Outcome {
    std::vector<uint16_t> reads;
    uint16_t any = 0;
    uint64_t ns = 0, accesses = 0, gangReads = 0, gangWrites = 0;
    std::vector<uint16_t> regs;
    std::vector<std::vector<uint16_t>> pages;
  };

  // Does the same work with block accessors or with single accesses. Each call builds a new board,
  // so the clock, counters and arrays start equal and absolute values can be compared.
  Outcome Run(bool repeat) {
    Make();
    std::vector<uint16_t> data(kWords);
    for (uint32_t i = 0; i < kWords; ++i) data[i] = Pattern(0, 9, i);
    GangProgram(9, data);
    std::vector<uint16_t> odd = data;
    // One bit differs in the middle of DUT 2's page, so a compare run cannot be right by looking
    // at its first or last word alone.
    odd[kWords / 2] ^= 0x0100;
    B().Device(2).WritePageRaw(0, 9, odd.data());
    B().SocketStateSet(4, 1);  // DUT 3 off
    const uint32_t gang = Addr(kOffGangWindow);
    const uint32_t cmp = B().CompareDataAddr();
    // A page read set up and waited for; then every bit compared with 0x1234.
    auto readSetup = [&](uint32_t row = 9) {
      // Order matters: ReadSetup ends with the ready compare in the registers, which the two
      // writes below replace.
      ReadSetup(row);
      RegWrite16(B().CompareMaskAddr(), 0);
      RegWrite16(cmp, 0x1234);
    };
    Outcome o;
    auto write = [&](const std::vector<uint16_t>& w) {
      if (repeat)
        plat::RegWriteRepeat16(gang, w.data(), w.size());
      else
        for (uint16_t v : w) RegWrite16(gang, v);
    };
    auto read = [&](size_t n) {
      o.reads.assign(n, 0);
      if (repeat)
        plat::RegReadRepeat16(gang, o.reads.data(), n);
      else
        for (auto& v : o.reads) v = RegRead16(gang);
    };
    auto compare = [&](const std::vector<uint16_t>& w) {
      if (repeat) {
        // The block accessor pairs each compare-data write with one gang read and answers the OR
        // of all mismatches, which the loop below does step by step.
        o.any = plat::RegWriteReadRepeat16(cmp, gang, w.data(), w.size());
        return;
      }
      for (uint16_t v : w) {
        RegWrite16(cmp, v);
        o.any = static_cast<uint16_t>(o.any | RegRead16(gang));
      }
    };
    switch (GetParam().kind) {
      case RunCase::Program:
      case RunCase::ProgramPastEnd: {
        // Five words more than a page holds, so a run taken in one step must treat the excess as
        // single cycles would.
        std::vector<uint16_t> w(GetParam().kind == RunCase::Program ? kWords : kWords + 5);
        for (uint32_t i = 0; i < w.size(); ++i) w[i] = Pattern(1, 20, i);
        Cmd(0x80);
        PageAddr(20);
        write(w);
        Cmd(0x10);
        EXPECT_GT(WaitReady(), 0);
        break;
      }
      case RunCase::Read:
        readSetup();
        read(kWords);
        break;
      case RunCase::ReadWhileBusy:
        Cmd(0x00);
        PageAddr(9);
        Cmd(0x30);
        // No wait after 30h, so the run starts while the devices are still busy.
        read(64);
        break;
      case RunCase::ReadStatus:
        Cmd(0x70);
        read(8);
        break;
      case RunCase::Compare:
        readSetup();
        compare(data);
        break;
      case RunCase::ComparePerDut:
        // All DUTs expect the page's last word. The register values stay the same over the run, so
        // the words sent as common compare data must not decide the result.
        for (int d = 0; d < 4; ++d) RegWrite16(B().HWRegAddr(d), Pattern(0, 9, kWords - 1));
        RegWrite16(B().HWRegAddr(kSelNandMode), kNandModePerDutCompare);
        readSetup();
        compare(data);
        break;
      case RunCase::ReadErasedPerDut: {
        B().SocketStateSet(1, 1);  // all four on
        const uint16_t want[4] = {0xFFFF, 0x1234, 0xFFFF, 0xFF7F};
        // Must come before per-DUT compare is switched on. WaitReady would otherwise compare bit 6
        // with each DUT's own word, and 0x1234 has that bit clear, so DUT 1 would not match when
        // ready.
        readSetup(40);
        for (int d = 0; d < 4; ++d) RegWrite16(B().HWRegAddr(d), want[d]);
        RegWrite16(B().HWRegAddr(kSelNandMode), kNandModePerDutCompare);
        read(kWords);
        break;
      }
      case RunCase::CompareErased: {
        std::vector<uint16_t> w(kWords, 0xFFFF);
        w[700] = 0xFFFE;
        readSetup(40);
        compare(w);
        break;
      }
    }
    // Clock and counters are saved before the register reads below, which would add accesses of
    // their own.
    o.ns = B().Clock().NowNs();
    o.accesses = B().Stats().accesses;
    o.gangReads = B().Stats().gangReads;
    o.gangWrites = B().Stats().gangWrites;
    for (int r = 0; r < 4; ++r) o.regs.push_back(RegRead16(B().HWRegAddr(kSelReadBack0 + r)));
    o.regs.push_back(RegRead16(cmp));
    for (int d = 0; d < 4; ++d) o.pages.push_back(Raw(d, 20));
    return o;
  }
};

TEST_P(RepeatRunTest, SameAsSingleAccesses) {
  const Outcome one = Run(false);
  const Outcome run = Run(true);
  EXPECT_EQ(run.reads, one.reads);
  EXPECT_EQ(run.any, one.any);
  EXPECT_EQ(run.ns, one.ns);
  EXPECT_EQ(run.accesses, one.accesses);
  EXPECT_EQ(run.gangReads, one.gangReads);
  EXPECT_EQ(run.gangWrites, one.gangWrites);
  EXPECT_EQ(run.regs, one.regs);
  EXPECT_EQ(run.pages, one.pages);
  if (GetParam().kind == RunCase::Compare) {
    // DUT 3 is off and DUTs 0 and 1 hold the data compared, so bit 2 alone may be set.
    EXPECT_EQ(one.any, 0b0100);  // DUT 2's odd word
  }
  if (GetParam().kind == RunCase::Read) {
    EXPECT_EQ(one.reads.back(), 0b0111);  // no word holds 0x1234
  }
  if (GetParam().kind == RunCase::ReadErasedPerDut) {
    // Erased words are FFFFh. DUTs 0 and 2 expect that; DUT 1 expects 1234h and DUT 3 FF7Fh, which
    // gives 1010.
    EXPECT_EQ(one.reads.front(), 0b1010);
    EXPECT_EQ(one.reads.back(), 0b1010);
  }
  if (GetParam().kind == RunCase::CompareErased) {
    EXPECT_EQ(one.any, 0b0111);  // the one word that is not FFFFh
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RepeatRunTest,
    ::testing::Values(RunCase{"Program", RunCase::Program},
                      RunCase{"ProgramPastEnd", RunCase::ProgramPastEnd}, RunCase{"Read", RunCase::Read},
                      RunCase{"ReadWhileBusy", RunCase::ReadWhileBusy},
                      RunCase{"ReadStatus", RunCase::ReadStatus}, RunCase{"Compare", RunCase::Compare},
                      RunCase{"ComparePerDut", RunCase::ComparePerDut},
                      RunCase{"ReadErasedPerDut", RunCase::ReadErasedPerDut},
                      RunCase{"CompareErased", RunCase::CompareErased}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

TEST_F(BoardTest, PerDutCompareModeUsesEachDutsDataRegister) {
  for (int d = 0; d < 4; ++d) {
    std::vector<uint16_t> page(kWords, static_cast<uint16_t>(0x100 * (d + 1)));
    B().Device(d).WritePageRaw(0, 3, page.data());
  }
  ReadSetup(3);
  // Written after ReadSetup, since the ready polls would overwrite them.
  RegWrite16(B().CompareMaskAddr(), 0);
  RegWrite16(B().CompareDataAddr(), 0x100);
  for (int d = 0; d < 4; ++d) RegWrite16(B().HWRegAddr(d), static_cast<uint16_t>(0x100 * (d + 1)));
  RegWrite16(B().HWRegAddr(2), 0x999);  // DUT 2 expects something else
  const uint32_t nandMode = B().HWRegAddr(kSelNandMode);
  RegWrite16(nandMode, kNandModePerDutCompare);
  EXPECT_EQ(RegRead16(Addr(kOffGangWindow)), 0b0100);
  RegWrite16(nandMode, 0);
  // This read takes the next word of the page, but each page holds one repeated value, so just the
  // compare source has changed. DUT 0 holds 0x100 and matches; the other three do not.
  EXPECT_EQ(RegRead16(Addr(kOffGangWindow)), 0b1110);  // common compare data 0x100 again
}

TEST_F(BoardTest, SingleSocketReadsSelectedOrLowestEnabledDut) {
  for (int d = 0; d < 4; ++d) {
    std::vector<uint16_t> page(kWords, static_cast<uint16_t>(0xA0 + d));
    B().Device(d).WritePageRaw(0, 1, page.data());
  }
  const uint32_t mode = B().HWRegAddr(kSelMode), skt = B().HWRegAddr(kSelSocketCtrl);
  struct {
    // In the socket control value, bits 15 to 12 enable DUTs 3 to 0 and the bits from 8 up select
    // the DUT. 0xC000 enables DUTs 2 and 3, so the lowest enabled is DUT 2 and 0xA2 is read.
    uint16_t modeBits, sktBits;
    uint16_t expect;
  } cases[] = {
      {kModeSingleSocket, 0xF000 | (2 << 8), 0xA2},  // single-socket mode, DUT 2 selected
      {kModeSingleSocket, 0xF000 | (0 << 8), 0xA0},
      {0, 0xC000, 0xA2},                               // mode off: lowest enabled DUT
      {kModeSingleSocket, 0x7000 | (3 << 8), 0xFFFF},  // selected DUT switched off
  };
  for (const auto& c : cases) {
    // All DUTs are switched on first so that each has the page ready at its output; the case's own
    // bits follow after the setup.
    RegWrite16(skt, 0xF000);
    ReadSetup(1);
    RegWrite16(mode, static_cast<uint16_t>((RegRead16(mode) & ~kModeSingleSocket) | c.modeBits));
    RegWrite16(skt, c.sktBits);
    EXPECT_EQ(RegRead16(B().SingleSktBaseAddr()), c.expect) << std::hex << c.sktBits;
  }
}

TEST_F(BoardTest, ChipEnablePerSocketOrFromHostPin) {
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(B().Device(d).ChipEnabled());
  B().PinSet(kPinChipEnable, 1);
  for (int d = 0; d < 4; ++d) EXPECT_FALSE(B().Device(d).ChipEnabled());
  // Per-socket mode: control bits 3..0, low = enabled; CLE/ALE move to 0x10/0x20.
  RegWrite16(B().HWRegAddr(kSelNandMode), kNandModePerSocketCe);
  // A low bit enables: 1010 selects DUTs 0 and 2 and leaves 1 and 3 off, although the host pin is
  // high.
  RegWrite32(B().HWRegAddr(kSelControl), 0b1010);
  const bool expect[4] = {true, false, true, false};
  for (int d = 0; d < 4; ++d) EXPECT_EQ(B().Device(d).ChipEnabled(), expect[d]) << d;
  // The latch bits are added to the same chip-enable pattern, so the selection stays put through
  // the command and address cycles.
  RegWrite32(Addr(kOffControl), 0b1010 | 0x10);
  RegWrite16(Addr(kOffGangWindow), 0x90);  // READ ID on DUTs 0 and 2 only
  RegWrite32(Addr(kOffControl), 0b1010 | 0x20);
  RegWrite16(Addr(kOffGangWindow), 0x00);
  RegWrite32(Addr(kOffControl), 0b1010);
  RegWrite16(B().CompareMaskAddr(), 0);
  // 0x2C is the first ID byte the two selected devices give. The other two float at FFFFh and
  // mismatch, and DUT 1's read-back below shows that word.
  RegWrite16(B().CompareDataAddr(), 0x2C);
  EXPECT_EQ(RegRead16(Addr(kOffGangWindow)), 0b1010);  // DUTs 1 and 3 float
  EXPECT_EQ(RegRead16(B().HWRegAddr(14)), 0xFFFF);
  EXPECT_EQ(B().FaultCount(), 0u);
}

// Chip enables over a sequence of control writes (latch bits and CE bits),
// mode switches and pin changes: after every step each DUT is enabled as the
// rule gives it (per-socket mode: control bit d low; else the host pin low).
TEST_F(BoardTest, ChipEnablesFollowEveryControlModeAndPinStep) {
  struct Step {
    enum { Control, Mode, Pin } what;
    uint32_t value;
  } steps[] = {
      {Step::Control, kCle},
      {Step::Control, 0},
      {Step::Mode, kNandModePerSocketCe},
      {Step::Control, 0b0110},
      {Step::Control, 0b0110 | 0x10},
      {Step::Control, 0b0110 | 0x20},
      {Step::Control, 0b0110},
      {Step::Pin, 1},
      {Step::Control, 0b1111},
      {Step::Control, 0b1111 | 0x10},
      {Step::Mode, 0},
      {Step::Control, 0b1111},
      {Step::Pin, 0},
      {Step::Control, kAle},
      {Step::Mode, kNandModePerSocketCe},
      {Step::Mode, kNandModePerSocketCe | kNandModePerDutCompare},
      {Step::Control, 0},
      {Step::Mode, 0},
      {Step::Pin, 1},
      {Step::Pin, 1},
      {Step::Control, 0b0001},
      {Step::Pin, 0},
  };
  const uint32_t ctrl = B().HWRegAddr(kSelControl), mode = B().HWRegAddr(kSelNandMode);
  // The test's own copy of control and mode. Each step changes one of the three inputs, and the
  // rule is worked out from all of them, so an enable that depends on an earlier write shows up.
  uint32_t c = 0, m = 0;
  bool pinHigh = false;
  int n = 0;
  for (const Step& s : steps) {
    ++n;
    switch (s.what) {
      case Step::Control:
        RegWrite32(ctrl, c = s.value);
        break;
      case Step::Mode:
        RegWrite16(mode, static_cast<uint16_t>(m = s.value));
        break;
      case Step::Pin:
        B().PinSet(kPinChipEnable, static_cast<int>(s.value));
        pinHigh = s.value != 0;
        break;
    }
    for (int d = 0; d < 4; ++d) {
      const bool want = (m & kNandModePerSocketCe) ? !(c & (1u << d)) : !pinHigh;
      EXPECT_EQ(B().Device(d).ChipEnabled(), want) << "step " << n << " DUT " << d;
      // The board's own answer is checked next to the device's, since the two could drift apart.
      EXPECT_EQ(B().ChipEnabled(d), want) << "step " << n << " DUT " << d;
    }
  }
  EXPECT_EQ(B().FaultCount(), 0u);
}

TEST(ProgrammerTest, SocketStateThroughHostDrivesDutEnableBits) {
  Programmer p;
  const uint32_t skt = p.Host().HWRegAddrGet(kSelSocketCtrl);
  EXPECT_EQ(RegRead16(skt) >> 12, 0xF);
  p.Host().SocketStateSet(4, 1);  // socket 1 = DUT 3 = bit 15
  p.Host().SocketStateSet(4, 4);  // socket 4 = DUT 0 = bit 12
  // Bits 15 and 12 are cleared, leaving DUTs 1 and 2: 0110.
  EXPECT_EQ(RegRead16(skt) >> 12, 0b0110);
  EXPECT_EQ(p.Host().SocketStateGet(1), 4);
  EXPECT_EQ(p.Host().SocketStateGet(2), 1);
  p.Host().SocketStateSet(1, 1);
  EXPECT_EQ(RegRead16(skt) >> 12, 0b1110);
  // The host's addresses are the board's.
  EXPECT_EQ(p.Host().GangSktBaseAddrGet(), p.Board().GangSktBaseAddr());
  EXPECT_EQ(p.Host().HWRegAddrGet(26), p.Board().HWRegAddr(26));
  // Supplies and pins reach the devices.
  p.Host().Supply1Set(0, 0);
  // Taking the supply to 0 must reach the device objects; PowerUp below brings back both power and
  // chip enable.
  EXPECT_FALSE(p.Device(2).Powered());
  p.PowerUp();
  EXPECT_TRUE(p.Device(2).Powered());
  EXPECT_TRUE(p.Device(2).ChipEnabled());
  EXPECT_EQ(p.Board().FaultCount(), 0u);
}

// ---------------------------------------------------------------------------
// Accelerator state machine.

struct SmCase {
  const char* name;
  uint32_t version;
};
void PrintTo(const SmCase& c, std::ostream* os) {
  *os << c.name;
}

class StateMachineTest : public BoardTest, public ::testing::WithParamInterface<SmCase> {
 protected:
  void SetUp() override {
    BoardConfig cfg;
    cfg.fpgaVersion = GetParam().version;
    Make(cfg);
    // Five address bytes, two-byte reads and a 16-bit bus, with a mask of zero so that the machine
    // compares all bits. Tests that change either register must set it again for their next
    // compare.
    RegWrite32(Addr(kOffSmConfig), 5 | kCfgTwoByteRead | kCfgWidth16);
    RegWrite16(B().CompareMaskAddr(), 0);
  }
  // The low 16 bits of the version name the FPGA kind and the top byte its revision. Fill and
  // Start choose RAM and offsets from these two.
  bool Streaming() const { return (GetParam().version & 0xFFFF) == 0xF112; }
  uint32_t Rev() const { return GetParam().version >> 24; }

  // Address set `set`, each DUT its own row.
  void SetAddr(int set, const uint32_t rows[4]) {
    // One word for each address cycle, with DUT d's byte in bits 8d to 8d + 7. Words 0 and 1 are
    // the zero column. If all four DUTs use row 128, word 2 is 0x80808080. The sets are 0x20 bytes
    // apart.
    uint32_t w[5] = {0, 0, 0, 0, 0};
    for (int d = 0; d < 4; ++d)
      for (int c = 0; c < 3; ++c) w[2 + c] |= ((rows[d] >> (8 * c)) & 0xFF) << (8 * d);
    plat::RegWriteBlock32(Addr(kOffAddrRam) + 0x20u * static_cast<uint32_t>(set), w, 5);
  }
  // Page data into half `half`, as 32-bit big-endian words.
  void Fill(int half, const std::vector<uint16_t>& data) {
    // Two page words share a RAM word, the earlier one in the upper half, so the data needs an
    // even number of words.
    std::vector<uint32_t> w(data.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = (uint32_t{data[2 * i]} << 16) | data[2 * i + 1];
    // Where the second half lies depends on the kind: in the ring when streaming, in page RAM 3
    // from revision 4, and further up in page RAM 1 before that. It must agree with the offset
    // Start gives.
    uint32_t base = Addr(kOffPageRam1);
    if (Streaming())
      base = Addr(half ? kOffRingHalf2 : kOffRing);
    else if (half)
      base = Rev() >= 4 ? Addr(kOffPageRam3) : Addr(kOffPageRam1 + kOldHalf2Bytes);
    plat::RegWriteBlock32(base, w.data(), w.size());
  }
  void Start(uint32_t startBit, int half) {
    uint32_t xfer = kWords;
    if (half) xfer |= kXferSecond | ((Rev() >= 4 ? 0x1000u : 0x800u) << 16);
    // Length, half and offset are written before the start bit, because setting that bit sets the
    // machine going.
    RegWrite32(Addr(kOffSmTransfer), xfer);
    // The offset counts 16-bit words: 0x1200 words are 0x2400 bytes, half of the 0x4800-byte ring.
    if (Streaming()) RegWrite32(Addr(kOffStreamRamOffset), half ? 0x1200u : 0u);
    RegWrite32(Addr(kOffSmControl), RegRead32(Addr(kOffSmControl)) | startBit);
  }
  // Polls the control register's low byte as the result waits do.
  uint32_t Result(int maxPolls = 1000001) {
    // Zero means idle with all DUTs finished. A DUT that did not finish leaves bit 4 + d set, so
    // the loop runs through its polls and the last value read is returned.
    uint32_t v = 0;
    for (int i = 0; i < maxPolls; ++i)
      if ((v = RegRead32(Addr(kOffSmControl)) & 0xFF) == 0) break;
    return v;
  }
};

TEST_P(StateMachineTest, ProgramAndComparePipelineOverBothHalves) {
  // Four pages, alternating halves and address sets; DUTs on different blocks.
  std::vector<std::vector<uint16_t>> pages;
  // Blocks 10, 13, 16 and 19 for DUTs 0 to 3, so each DUT's row bytes in the address RAM really
  // differ. DUT 2, page 3 is row 64 * 16 + 3 = 1027.
  auto rowOf = [](int d, int p) { return static_cast<uint32_t>(64 * (10 + 3 * d) + p); };
  for (int p = 0; p < 4; ++p) {
    std::vector<uint16_t> data(kWords);
    for (uint32_t i = 0; i < kWords; ++i) data[i] = Pattern(0, static_cast<uint32_t>(p), i);
    pages.push_back(data);
  }
  for (uint32_t startBit : {kSmStartProgram, kSmStartCompare}) {
    for (int p = 0; p < 4; ++p) {
      const int k = p & 1;
      const uint32_t rows[4] = {rowOf(0, p), rowOf(1, p), rowOf(2, p), rowOf(3, p)};
      // Address set and page data for half k are written while the machine may still work on the
      // other half. Just the start has to wait for the page before, which is what the Result check
      // does.
      SetAddr(k, rows);
      Fill(k, pages[p]);
      if (p > 0) {
        EXPECT_EQ(Result(), 0u) << p;
      }
      Start(startBit, k);
      EXPECT_TRUE(B().SmBusy());
    }
    // Waits for the fourth page, which no later turn of the loop does.
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(RegRead32(Addr(kOffSmCompResult)), 0u);
  }
  for (int d = 0; d < 4; ++d)
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Raw(d, rowOf(d, p)), pages[p]) << d << " " << p;
  EXPECT_EQ(B().Stats().smPrograms, 4u);
  EXPECT_EQ(B().Stats().smCompares, 4u);
  EXPECT_EQ(B().FaultCount(), 0u);
}

TEST_P(StateMachineTest, CompareCountsBitErrorsPerDutSaturatingAt15) {
  std::vector<uint16_t> data(kWords, 0x0F0F);
  for (int d = 0; d < 4; ++d) B().Device(d).WritePageRaw(2, 0, data.data());
  const uint32_t flips[4] = {0, 3, 20, 1};
  for (int d = 1; d < 4; ++d)
    for (uint32_t f = 0; f < flips[d]; ++f) B().Device(d).FlipStoredBit(2, 0, 17 * f, f % 16);
  const uint32_t rows[4] = {128, 128, 128, 128};
  SetAddr(1, rows);
  Fill(1, data);
  Start(kSmStartCompare, 1);
  EXPECT_EQ(Result(), 0u);
  EXPECT_EQ(RegRead32(Addr(kOffSmCompResult)), 0b1110u);
  // Four bits for each DUT, starting with DUT 0 at the bottom: 0, 3, 20 held at 15, and 1,
  // together 0x1F30. The result register above has one bit for each DUT with any error.
  EXPECT_EQ(RegRead32(Addr(kOffBitErrors)), (1u << 12) | (15u << 8) | (3u << 4));
  // A masked bit counts for nothing.
  RegWrite16(B().CompareMaskAddr(), 0xFFFF);
  Start(kSmStartCompare, 1);
  EXPECT_EQ(Result(), 0u);
  EXPECT_EQ(RegRead32(Addr(kOffSmCompResult)), 0u);
  // Clear (bit 16) resets the results.
  RegWrite16(B().CompareMaskAddr(), 0);
  Start(kSmStartCompare, 1);
  // Just a wait: the results must exist before the clear can be seen to remove them.
  Result();
  RegWrite32(Addr(kOffSmControl), kSmClear);
  RegWrite32(Addr(kOffSmControl), 0);
  EXPECT_EQ(RegRead32(Addr(kOffSmControl)), 0u);
  EXPECT_EQ(RegRead32(Addr(kOffSmCompResult)), 0u);
  EXPECT_EQ(RegRead32(Addr(kOffBitErrors)), 0u);
}

TEST_P(StateMachineTest, StuckBusyDutReportedNotFinished) {
  B().Device(2).Faults().stuck_busy = NandFaults::StuckOp::kProgram;
  const uint32_t rows[4] = {64, 64, 64, 64};
  SetAddr(0, rows);
  Fill(0, std::vector<uint16_t>(kWords, 0x5A5A));
  Start(kSmStartProgram, 0);
  // Bits 4 to 7 report unfinished DUTs, here bit 6 for DUT 2. SmBusy is false all the same, so a
  // low byte that stays nonzero does not mean the machine still runs.
  EXPECT_EQ(Result(), 0x40u);  // DUT 2 did not finish; the machine went idle
  EXPECT_FALSE(B().SmBusy());
  EXPECT_TRUE(B().Device(1).PageStored(1, 0));
  // The board's own knob: DUT 0's ready line stuck.
  RegWrite32(Addr(kOffSmControl), kSmClear);
  RegWrite32(Addr(kOffSmControl), 0);
  B().Device(2).Faults().stuck_busy = NandFaults::StuckOp::kNone;
  // Switching the power off and on ends the endless program in DUT 2, so the second part sees DUT
  // 0's stuck line alone.
  B().Device(2).SetPower(false);
  B().Device(2).SetPower(true);
  B().DutStuckBusy(0, true);
  Start(kSmStartCompare, 0);
  EXPECT_EQ(Result(), 0x10u);
}

TEST_P(StateMachineTest, LatchesEnabledDutsAtStartAndFaultsStandardCycles) {
  // Row 200 is block 3, page 8.
  const uint32_t rows[4] = {200, 200, 200, 200};
  SetAddr(0, rows);
  Fill(0, std::vector<uint16_t>(kWords, 0x1111));
  B().SocketStateSet(4, 2);  // DUT 2 off before the start
  Start(kSmStartProgram, 0);
  B().SocketStateSet(1, 2);  // on again while the machine runs
  B().SocketStateSet(4, 4);  // DUT 0 off while the machine runs
  // A standard cycle while the machine owns the bus, made just for the fault it must record.
  RegRead16(Addr(kOffGangWindow));
  EXPECT_EQ(B().FaultCount(FaultKind::CycleWhileBusy), 1u);
  EXPECT_EQ(Result(), 0u);
  // The machine uses the enables it saw at the start: DUT 2 misses the page although it came on in
  // time, and DUT 0 gets it although it was switched off.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(B().Device(d).PageStored(3, 8), d != 2) << d;
  // A nonzero switch mask also makes standard cycles a fault. After it is zero again the last
  // write adds none, so the total stays at two.
  RegWrite32(Addr(kOffSwitchMask1), 0xFFFF);
  RegWrite16(Addr(kOffGangWindow), 0);
  EXPECT_EQ(B().FaultCount(FaultKind::CycleWhileMasks), 1u);
  RegWrite32(Addr(kOffSwitchMask1), 0);
  RegWrite16(Addr(kOffGangWindow), 0);
  EXPECT_EQ(B().FaultCount(), 2u);
}

TEST_P(StateMachineTest, InterleavedVerifyFlagsPageThatReadsBackWrong) {
  NandFaults::BitFlips flips;
  flips.block = 5;
  flips.page = 1;
  flips.count = 2;
  B().Device(3).Faults().bit_flips.push_back(flips);
  RegWrite32(Addr(kOffSmConfig), RegRead32(Addr(kOffSmConfig)) | kCfgInterleavedVerify);
  // 321 is 5 * 64 + 1, the block and page that get the two flipped bits on DUT 3.
  const uint32_t rows[4] = {321, 321, 321, 321};
  SetAddr(1, rows);
  Fill(1, std::vector<uint16_t>(kWords, 0x3C3C));
  Start(kSmStartProgram, 1);
  EXPECT_EQ(Result(), 0u);
  // The program itself succeeds; the error comes from the verify that the extra configuration bit
  // adds, with no compare started here.
  EXPECT_EQ(RegRead32(Addr(kOffSmCompResult)), 0b1000u);
  EXPECT_EQ(RegRead32(Addr(kOffBitErrors)), 2u << 12);
}

// Compares of one page per DUT (erased, stored all ones, a pattern, one bit
// off; then pages programmed alike) against source RAM rewritten between them through every write path,
// under masks and both widths: each result is the one a word-by-word compare
// of what the devices hold gives.
TEST_P(StateMachineTest, CompareResultsFollowEveryRewriteOfTheSource) {
  const uint32_t row = 7 * 64 + 3;
  std::vector<uint16_t> pattern(kWords);
  for (uint32_t i = 0; i < kWords; ++i) pattern[i] = Pattern(2, row, i);
  const std::vector<uint16_t> ones(kWords, 0xFFFF);
  B().Device(1).WritePageRaw(7, 3, ones.data());
  B().Device(2).WritePageRaw(7, 3, pattern.data());
  // DUT 3's page was erased, so one flip leaves a single zero bit. DUT 0 keeps a fully erased
  // page, and DUT 1 holds FFFFh words that were really written.
  B().Device(3).FlipStoredBit(7, 3, 5, 2);
  const uint32_t base = Streaming() ? Addr(kOffRing) : Addr(kOffPageRam1);
  // Kept as big-endian bytes, as the RAM holds them, so half-word, word and odd-byte writes can
  // all be followed. The helpers below change RAM and copy together; a write past them would make
  // the expected results wrong.
  std::vector<uint8_t> ram(2 * kWords);  // the source bytes as the test wrote them
  auto fill = [&](const std::vector<uint16_t>& w) {
    Fill(0, w);
    for (uint32_t i = 0; i < kWords; ++i) {
      ram[2 * i] = static_cast<uint8_t>(w[i] >> 8);
      ram[2 * i + 1] = static_cast<uint8_t>(w[i]);
    }
  };
  auto write16 = [&](uint32_t word, uint16_t v) {
    RegWrite16(base + 2 * word, v);
    ram[2 * word] = static_cast<uint8_t>(v >> 8);
    ram[2 * word + 1] = static_cast<uint8_t>(v);
  };
  auto write32 = [&](uint32_t byte, uint32_t v) {
    RegWrite32(base + byte, v);
    for (int k = 0; k < 4; ++k) ram[byte + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  std::vector<uint8_t> image(0x4000, 0xFF);
  image[100] = 0x00;
  uint32_t loaded = 0x2000;  // the stream position the next load starts at
  auto preload = [&]() {     // the streaming engine writes the ring's first half
    if (!Streaming()) return;
    // Attaching and then querying makes the engine load the start of the image into the first
    // half. The copy into `ram` follows that, and the next load continues at 0x2000.
    B().ImageAttach(image.data(), image.size());
    uint64_t status = 0, pos = 0, extra = 0;
    ASSERT_EQ(B().ImageStreamCtrl(1, &status, &pos, &extra), 1);
    std::copy(image.begin(), image.begin() + static_cast<long>(ram.size()), ram.begin());
    loaded = 0x2000;
  };
  image[0x2000 + 7] = 0x12;
  image[0x2200] = 0x56;  // the odd load's first and last bytes share words with bytes before and after
  image[0x2200 + 10] = 0x34;
  image[0x2200 + kMsSectorBytes - 1] = 0x78;
  auto load = [&](uint32_t at) {  // one sector from the stream into the ring at byte `at`
    if (!Streaming()) return;
    // The register holds twice the byte position. With the page-count field at zero one sector is
    // loaded.
    RegWrite32(Addr(kOffMsRamAddr), 2 * at);
    RegWrite32(kMsCtrlAddr, kMsStart);
    while (RegRead32(kMsCtrlAddr) & kMsBusy) {
    }
    std::copy(image.begin() + loaded, image.begin() + loaded + kMsSectorBytes, ram.begin() + at);
    loaded += kMsSectorBytes;
  };
  // Replaced in the third layout by what DUT 3 stores; until then the ParityPage step fills the
  // plain pattern. The step captures it by reference, so it uses the value of that moment.
  std::vector<uint16_t> parity = pattern;  // the last layout's page with its ECC parity
  struct Step {
    const char* name;
    std::function<void()> change;
    uint16_t mask;
    bool wide;
  };
  const Step steps[] = {
      {"AllOnes", [&] { fill(ones); }, 0, true},
      {"Again", [] {}, 0, true},
      {"Write16", [&] { write16(9, 0xFFFE); }, 0, true},
      {"MaskedLowBit", [] {}, 0x0001, true},
      {"Write32", [&] { write32(16, 0x7FFFFFFFu); }, 0, true},
      {"BackToOnes", [&] { write16(9, 0xFFFF), write32(16, 0xFFFFFFFFu); }, 0, true},
      {"OnesMasked", [] {}, 0xF0F0, true},
      {"Pattern", [&] { fill(pattern); }, 0, true},
      {"PatternMasked", [] {}, 0x00FF, true},
      {"OnesNarrow", [&] { fill(ones); }, 0, false},
      {"OneByteOffNarrow", [&] { write16(0, 0xFEFF); }, 0, false},
      {"OnesWide", [&] { fill(ones); }, 0, true},
      {"Preload", preload, 0, true},
      {"ParityPage", [&] { fill(parity); }, 0, true},
      {"Load", [&] { load(0); }, 0, true},
      {"LoadOdd", [&] { load(3); }, 0, true},
  };
  // Then sockets programmed alike (one shared page, read in place by two of
  // them), one changed afterwards, one erased. Last, devices that copy the
  // page they read: ECC on (an erased page, a page without parity, a page
  // with parity and one flipped bit) and strict busy reads.
  const uint32_t shared = 9 * 64 + 1, erased = 11 * 64, ecc = 13 * 64 + 2;
  const uint32_t layouts[3][4] = {
      {row, row, row, row}, {shared, shared, shared, erased}, {erased, ecc, ecc, ecc}};
  // What DUT d gives for its row, read word by word through its bus.
  auto busRead = [&](int d, uint32_t r) {
    // Drives the device without the board, so the board's counters and faults stay as they are.
    // Needed where the array and the output differ: with ECC on, a read corrects bits that Raw
    // would still show wrong.
    NandDevice& dev = B().Device(d);
    dev.CommandCycle(0x00);
    for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16)})
      dev.AddressCycle(a);
    dev.CommandCycle(0x30);
    // The device is busy after 30h, and on DUT 1 strict busy reads are on, so the clock is moved
    // to the busy end before data is taken.
    B().Clock().AdvanceTo(std::max(B().Clock().NowNs(), dev.BusyUntilNs()));
    std::vector<uint16_t> w(kWords);
    for (auto& x : w) x = dev.DataOut();
    return w;
  };
  for (const auto& rows : layouts) {
    if (rows[0] == shared) {
      SetAddr(0, rows);
      fill(pattern);
      RegWrite32(Addr(kOffSmConfig), 5 | kCfgTwoByteRead | kCfgWidth16);
      Start(kSmStartProgram, 0);
      ASSERT_EQ(Result(), 0u);
      // Changed after the common program, so DUT 2 must stop giving the page it had in common with
      // DUTs 0 and 1.
      B().Device(2).FlipStoredBit(shared / 64, shared % 64, 700, 9);
    }
    const bool copies = rows[1] == ecc;
    if (copies) {
      NandConfig strict;
      strict.strict_busy_reads = true;
      B().Device(1).Configure(strict);
      B().Device(1).WritePageRaw(ecc / 64, ecc % 64, pattern.data());
      B().Device(2).WritePageRaw(ecc / 64, ecc % 64, pattern.data());
      B().Device(3).ProgramPageDirect(ecc / 64, ecc % 64, pattern.data(), true);
      // Taken before the flip below, so it holds the page with its correct parity. ECC then
      // repairs the flipped bit on reads, and DUT 3 should match the ParityPage source.
      parity = Raw(3, ecc);
      B().Device(3).FlipStoredBit(ecc / 64, ecc % 64, 40, 1);
      // DUT 1 stays without ECC; it is the one with strict busy reads.
      for (int d : {0, 2, 3}) {  // array mode ECC on
        NandDevice& dev = B().Device(d);
        dev.CommandCycle(0xEF);
        dev.AddressCycle(0x90);
        for (uint16_t p : {0x08, 0, 0, 0}) dev.DataIn(p);
        // Time for the feature setting to take effect before it is checked.
        B().Clock().AdvanceNs(2000);
        ASSERT_TRUE(dev.EccEnabled());
      }
    }
    SetAddr(0, rows);
    for (const Step& st : steps) {
      SCOPED_TRACE(st.name);
      st.change();
      RegWrite32(Addr(kOffSmConfig), 5 | kCfgTwoByteRead | (st.wide ? kCfgWidth16 : 0u));
      RegWrite16(B().CompareMaskAddr(), st.mask);
      Start(kSmStartCompare, 0);
      ASSERT_EQ(Result(), 0u);
      uint32_t comp = 0, bitErrors = 0;
      // On the narrow bus the upper device byte is left out, whatever the mask says.
      const uint32_t use = ~uint32_t{st.mask} & (st.wide ? 0xFFFFu : 0xFFu);
      for (int d = 0; d < 4; ++d) {
        const std::vector<uint16_t> got = copies ? busRead(d, rows[d]) : Raw(d, rows[d]);
        uint32_t bits = 0;
        bool differ = false;
        for (uint32_t i = 0; i < kWords; ++i) {
          // Wide compares use two source bytes for each word, narrow ones use one. With write16(0,
          // 0xFEFF) a narrow compare expects FEh in word 0 and FFh in word 1.
          const uint32_t e = st.wide ? (uint32_t{ram[2 * i]} << 8) | ram[2 * i + 1] : ram[i];
          const uint32_t diff = (got[i] ^ e) & use;
          differ = differ || diff != 0;
          bits += static_cast<uint32_t>(__builtin_popcount(diff));
        }
        if (differ) comp |= 1u << d;
        // Held at 15, the most that a DUT's four bits can show.
        bitErrors |= std::min<uint32_t>(bits, 15) << (4 * d);
      }
      EXPECT_EQ(RegRead32(Addr(kOffSmCompResult)), comp);
      EXPECT_EQ(RegRead32(Addr(kOffBitErrors)), bitErrors);
    }
  }
  EXPECT_EQ(B().FaultCount(), 0u);
}

// Every address byte count the configuration allows: a page address is
// complete from five cycles on (the rest are ignored), shorter ones leave
// the program unconfirmed.
TEST_P(StateMachineTest, ProgramTakesEveryAddressByteCount) {
  for (uint32_t n = 0; n <= kCfgAddrBytesMask; ++n) {
    SCOPED_TRACE(n);
    // Each count gets its own block, so a page stored by an earlier turn cannot be taken for this
    // one's.
    const uint32_t row = 64 * (20 + n) + n;
    std::vector<uint16_t> data(kWords);
    for (uint32_t i = 0; i < kWords; ++i) data[i] = Pattern(3, row, i);
    uint32_t w[kCfgAddrBytesMask] = {};
    // Multiplying by 0x01010101 copies the byte into all four DUT lanes, so all DUTs get the same
    // row.
    for (int c = 0; c < 3; ++c) w[2 + c] = ((row >> (8 * c)) & 0xFF) * 0x01010101u;
    // Filler that is not zero, so a device that wrongly used the extra cycles would end up at
    // another address.
    for (uint32_t c = 5; c < kCfgAddrBytesMask; ++c) w[c] = 0xA5A5A5A5u;
    plat::RegWriteBlock32(Addr(kOffAddrRam), w, kCfgAddrBytesMask);
    Fill(0, data);
    RegWrite32(Addr(kOffSmConfig), n | kCfgTwoByteRead | kCfgWidth16);
    Start(kSmStartProgram, 0);
    ASSERT_EQ(Result(), 0u);
    for (int d = 0; d < 4; ++d) {
      // Below five cycles the machine still ends without error, yet nothing is stored.
      EXPECT_EQ(B().Device(d).PageStored(row / 64, row % 64), n >= 5) << d;
      if (n >= 5) {
        EXPECT_EQ(Raw(d, row), data) << d;
      }
    }
  }
  EXPECT_EQ(B().FaultCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StateMachineTest,
                         ::testing::Values(SmCase{"F110rev3", FpgaAccelerated(3, false)},
                                           SmCase{"F111rev6", FpgaAccelerated(6)},
                                           SmCase{"F112", FpgaStreaming(2)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, BusyWaitRegisterDelaysTheFirstReadyCheck) {
  RegWrite32(Addr(kOffSmConfig), 5 | kCfgTwoByteRead | kCfgWidth16);
  // The register counts 48 steps a microsecond: 96000 steps are 2 ms. The upper bound checked
  // below leaves 0.3 ms for the compare itself.
  RegWrite32(Addr(kOffBusyWait), 48 * 2000);  // 2 ms
  RegWrite32(Addr(kOffSmTransfer), kWords);
  const uint64_t t0 = B().Clock().NowNs();
  RegWrite32(Addr(kOffSmControl), kSmStartCompare);
  while (RegRead32(Addr(kOffSmControl)) & kSmBusy) {
  }
  EXPECT_GE(B().Clock().NowNs() - t0, 2000000u);
  EXPECT_LT(B().Clock().NowNs() - t0, 2300000u);
}

// ---------------------------------------------------------------------------
// Streaming engine.

class StreamTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardConfig cfg;
    cfg.fpgaVersion = FpgaStreaming(2);
    Make(cfg);
    image_.resize(0x20000);
    // i * 31 alone repeats every 256 bytes. Adding the sector number makes all 256 sectors of 512
    // bytes differ, so a sector loaded from the wrong place is noticed.
    for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    B().ImageAttach(image_.data(), image_.size());
  }
  // Not a plain query: it also loads the ring half in use from the current position, which the
  // tests use to get a known starting state.
  uint64_t Query() {
    uint64_t status = 0, pos = 0, extra = 0;
    EXPECT_EQ(B().ImageStreamCtrl(1, &status, &pos, &extra), 1);
    EXPECT_EQ(status, 1u);
    return pos;
  }
  int Seek(uint64_t pos) {
    uint64_t status = 1, extra = 0;
    return B().ImageStreamCtrl(3, &status, &pos, &extra);
  }
  void Load(uint32_t pages) {
    const uint32_t v = RegRead32(kMsCtrlAddr);
    // The field holds the count less one, so pages must be at least 1. The other control bits,
    // such as wrap mode, are kept.
    RegWrite32(kMsCtrlAddr, (v & ~kMsPagesMask) | ((pages - 1) << kMsPagesShift) | kMsStart);
  }
  void WaitDone() {
    // Ends quietly when the polls run out, so a load that hangs shows up in the checks that
    // follow.
    for (int i = 0; i < 750002 && (RegRead32(kMsCtrlAddr) & kMsBusy); ++i) {
    }
  }
  // The ring through the read window, byte offset modulo the ring size.
  std::vector<uint8_t> Window(uint32_t off, uint32_t bytes) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < bytes; i += 4) {
      // The modulus lets a range run past the ring's end. Each word is taken apart from its top
      // byte down, matching the image's byte order.
      const uint32_t w = RegRead32(kRingWindowAddr + (off + i) % kRingBytes);
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(w >> s));
    }
    return out;
  }
  std::vector<uint8_t> Img(uint64_t pos, uint32_t bytes) {
    return std::vector<uint8_t>(image_.begin() + static_cast<long>(pos),
                                image_.begin() + static_cast<long>(pos + bytes));
  }
  std::vector<uint8_t> image_;
};

TEST_F(StreamTest, QueryAndSeekPreloadTheHalfInUse) {
  EXPECT_EQ(Query(), 0u);
  EXPECT_EQ(Window(0, kStreamHalfBytes), Img(0, kStreamHalfBytes));
  ASSERT_EQ(Seek(0x3000), 1);
  EXPECT_EQ(Window(0, kStreamHalfBytes), Img(0x3000, kStreamHalfBytes));
  // 0x3000 plus the 0x2000 bytes just loaded: the next load goes on where the preload ended.
  EXPECT_EQ(B().StreamLoadPosition(), 0x5000u);
  // Half 1 in use: the preload lands at 0x2000.
  RegWrite32(kMsCtrlAddr, kMsHalf);
  // The position is the one from the seek; the preload does not move it, as the load position
  // shown above is kept apart.
  EXPECT_EQ(Query(), 0x3000u);
  EXPECT_EQ(Window(0x2000, kStreamHalfBytes), Img(0x3000, kStreamHalfBytes));
  EXPECT_EQ(Seek(image_.size() + 1), 0);  // refused
  uint64_t status = 1, pos = 0x4000, extra = 0;
  // Command 2 sets the position, and the query after it confirms 0x4000.
  EXPECT_EQ(B().ImageStreamCtrl(2, &status, &pos, &extra), 1);
  EXPECT_EQ(Query(), 0x4000u);
}

TEST_F(StreamTest, LoadsFillRingAtWriteAddressAndWrap) {
  // Puts the first 0x2000 bytes into the ring and leaves the stream at 0x2000, which is why the
  // first load below must bring the image's bytes from there.
  Query();
  RegWrite32(kMsCtrlAddr, kMsWrap);
  const uint32_t ramAddr = Addr(kOffMsRamAddr);
  RegWrite32(ramAddr, 0x2000 * 2);
  EXPECT_EQ(RegRead32(ramAddr) & ~7u, 0x4000u);
  // 0x2000 + 16 sectors reaches 0x4000; 8 more wrap past 0x4800 to 0x800.
  Load(16);
  EXPECT_TRUE(RegRead32(kMsCtrlAddr) & kMsBusy);
  WaitDone();
  EXPECT_EQ(RegRead32(kMsCtrlAddr) & (kMsBusy | 0x3800), 0u);
  EXPECT_EQ(Window(0x2000, 0x2000), Img(0x2000, 0x2000));
  Load(8);
  WaitDone();
  // Eight sectors are 0x1000 bytes: 0x800 fill the ring up to 0x4800 and the rest land at its
  // start. The write address ends at 0x800 and reads as twice that.
  EXPECT_EQ(Window(0x4000, 0x1000), Img(0x4000, 0x1000));
  EXPECT_EQ(B().RingWriteAddr(), 0x800u);
  EXPECT_EQ(RegRead32(ramAddr), 0x1000u);
  // Without wrap mode the ring's end stops the load and flags it.
  RegWrite32(kMsCtrlAddr, 0);
  // A sector of 0x200 bytes starting at 0x4700 would end at 0x4900, past the ring's end at 0x4800.
  RegWrite32(ramAddr, 0x4700 * 2);
  Load(1);
  WaitDone();
  EXPECT_TRUE(RegRead32(kMsCtrlAddr) & kMsErrOverflow);
  // A second start while busy is a fault.
  RegWrite32(kMsCtrlAddr, kMsWrap);
  Load(64);
  // Started with no wait after the 64-sector load, so the engine is still busy.
  Load(1);
  EXPECT_EQ(B().FaultCount(FaultKind::StartWhileBusy), 1u);
}

TEST_F(StreamTest, StateMachineProgramsPagesStraightFromTheRing) {
  EXPECT_EQ(Query(), 0u);
  RegWrite32(kMsCtrlAddr, kMsWrap);
  RegWrite32(Addr(kOffMsRamAddr), 0x2000 * 2);
  RegWrite32(Addr(kOffSmConfig), 5 | kCfgTwoByteRead | kCfgWidth16);
  const uint32_t pageBytes = kWords * 2;
  // The query preloaded 0x2000 bytes, so loading goes on from there, while programming begins at
  // the ring's start.
  uint32_t loaded = 0x2000, ringOff = 0;
  for (uint32_t p = 0; p < 12; ++p) {  // twelve pages pass the ring's end
    // Loads four sectors at a time until page p is complete in the ring. Pages before p are
    // already programmed, since the loop below waits for each, so wrapped loads overwrite ring
    // data that is done with.
    while (loaded < (p + 1) * pageBytes) {
      // A start while the engine is busy would be a fault, so the load before must have ended.
      WaitDone();
      Load(4);
      loaded += 4 * kMsSectorBytes;
    }
    WaitDone();
    // Row p for all four DUTs; it fits in one byte, so the two higher row words stay zero.
    uint32_t w[5] = {0, 0, p * 0x01010101u, 0, 0};
    plat::RegWriteBlock32(Addr(kOffAddrRam) + 0x20u * (p & 1), w, 5);
    RegWrite32(Addr(kOffSmTransfer), kWords | ((p & 1) ? kXferSecond : 0u));
    // The byte offset is first brought into the ring, then halved, as the register counts words. A
    // page may begin near the end of the ring and continue at its start.
    RegWrite32(Addr(kOffStreamRamOffset), (ringOff % kRingBytes) / 2);
    RegWrite32(Addr(kOffSmControl), kSmStartProgram);
    while (RegRead32(Addr(kOffSmControl)) & 0xFF) {
    }
    ringOff += pageBytes;
  }
  for (uint32_t p = 0; p < 12; ++p) {
    const auto raw = Raw(1, p);
    const auto img = Img(uint64_t{p} * pageBytes, pageBytes);
    // A sample of every 97th word keeps the check short and still covers the page from start to
    // end.
    for (uint32_t i = 0; i < kWords; i += 97)
      ASSERT_EQ(raw[i], (img[2 * i] << 8) | img[2 * i + 1]) << p << " " << i;
  }
  EXPECT_EQ(B().FaultCount(), 0u);
}

}  // namespace
}  // namespace sim
