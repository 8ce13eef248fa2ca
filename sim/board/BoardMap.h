// Address map of the simulated programmer board: where the FPGA's registers,
// windows and RAMs sit on the controller's bus, which addresses the host hands
// out for each register selector, and the bits the board acts on.
//
// FPGA window 0xFA400000..0xFA4FFFFF. The control register (selector 4) sits
// at the window's start, so the accelerator block base B (control register
// address with its low 16 bits cleared) is 0xFA400000.
//
//   address      width  register                                  host answer
//   B + 0x00     32     control: CE 3..0 (per-socket CE mode),    HWRegAddrGet(4)
//                       CLE/ALE (bit n for pin 160 + n), 6 drive
//   B + 0x04     32     drive / oscillator control (bit 31 off)   HWRegAddrGet(8)
//   B + 0x08     32     FPGA version: 15..0 version, 31..24 rev   HWRegAddrGet(12)
//   B + 0x0C     16     scope (bit 7): socket control | 0x000C    (derived)
//   B + 0x10     16     gang data window                          GangSktBaseAddrGet
//   B + 0x12     16     single-socket data window                 SingleSktBaseAddrGet
//   B + 0x14     16     compare data                              CompareDataAddrGet
//   B + 0x16     16     compare mask (bit set = not compared)     CompareMaskAddrGet
//   B + 0x18     16     socket control: 15..12 DUT enable,        HWRegAddrGet(6)
//                       11 byte swap, 9..8 single-socket DUT
//   B + 0x1A     16     mode / external-pin mode: 15, 6..2 pin    HWRegAddrGet(5)
//                       groups present (read-only), 14 ext pins
//                       on, 12 osc out, 9 single-socket, 7 GNG WS
//   B + 0x1C     16     NAND mode: 10, 8 per-socket CE, 4 legacy, HWRegAddrGet(26)
//                       3 per-DUT compare, 1 address shift
//   B + 0x1E     16     per-DUT data select                       HWRegAddrGet(7)
//   B + 0x20     16     legacy strobe                             HWRegAddrGet(9)
//   B + 0x24     32     oscillator frequency 23..16 / OE-WE       HWRegAddrGet(21)
//                       routing (16-bit access: bits 31..16)
//   B + 0x28..2E 16     per-DUT data 0..3                         HWRegAddrGet(0..3)
//   B + 0x30..36 16     per-DUT read-back 0..3 (read-only)        HWRegAddrGet(13..16)
//   B            -      device base                               DevBaseAddrGet
//   Any other selector answers 0 (no register).
//
// Accelerator block (FPGA 0xF110/0xF111/0xF112 only):
//   B + 0x80  control/status   B + 0x84  configuration   B + 0x88  transfer
//             (15..0 count; 29 second address set and, except on 0xF112,
//             second page-RAM half; the half offset ORed in at 16 is kept
//             but does not move the data source)
//   B + 0x8C  compare result (read-only)   B + 0x90/0x94/0x98  switch masks 1..3
//   B + 0xA0  pin routing (every FPGA kind)   B + 0xA4  bit-error result (read-only)
//   B + 0xA8  external pins    B + 0xAC  busy-wait (0xF110/0xF111 revision 6+)
//   B + 0xB0  streaming page-RAM offset (0xF112)
//   B + 0x250 mass-storage page-RAM address (0xF112; reads back the engine's
//             current write address times two)
//   B + 0x10000  page RAM 1, 0x2000 bytes (0xF110/0xF111)
//   B + 0x12000  address RAM, 16 words: set 1 words 0..7, set 2 words 8..15
//   B + 0x14000  page RAM 3, 0x2000 bytes (0xF110/0xF111 revision 4+)
//   B + 0x18000  streaming ring, 0x4800 bytes; B + 0x1A400 is its second half
//                (0xF112)
//
// Fixed controller addresses:
//   0xFA800218  32  mass-storage control and status (every accelerator FPGA;
//                   loads only on 0xF112)
//   0xFA800228  32  stream page count 1 (0xF112)
//   0xFA800240  32  stream page count 2 (0xF112)
//   0xFA824000  32  ring read window, 0x4800 bytes, read-only (0xF112)
//   0xFA20099C  16  free-running counter, one tick per kCounterTickNs
//
// Memory controller (ReadSpr638() = 0xFF000000): BRn at 0x100 + 8n, ORn at
// 0x104 + 8n, n = 0..7. Board type 1 puts the FPGA window on chip select 3,
// type 2 on chip select 0; the wait states are OR bits 7..4.
//
// Pins the board acts on (host PinSet): 8 = chip enable of all DUTs (outside
// per-socket CE mode), 12 = write protect (low = protected). Supply 1 powers
// the devices.
#pragma once

#include <cstdint>

namespace sim {
namespace board {

constexpr uint32_t kFpgaWindowBase = 0xFA400000u;
constexpr uint32_t kFpgaWindowEnd = 0xFA500000u;  // one past
constexpr uint32_t kBlockBase = kFpgaWindowBase;  // B

// Standard register file (offsets from B).
constexpr uint32_t kOffControl = 0x00;
constexpr uint32_t kOffDrive = 0x04;
constexpr uint32_t kOffVersion = 0x08;
constexpr uint32_t kOffScope = 0x0C;
constexpr uint32_t kOffGangWindow = 0x10;
constexpr uint32_t kOffSingleWindow = 0x12;
constexpr uint32_t kOffCompareData = 0x14;
constexpr uint32_t kOffCompareMask = 0x16;
constexpr uint32_t kOffSocketCtrl = 0x18;
constexpr uint32_t kOffMode = 0x1A;
constexpr uint32_t kOffNandMode = 0x1C;
constexpr uint32_t kOffDataSelect = 0x1E;
constexpr uint32_t kOffLegacyStrobe = 0x20;
constexpr uint32_t kOffOscFreq = 0x24;
constexpr uint32_t kOffDutData0 = 0x28;      // + 2 * dut
constexpr uint32_t kOffDutReadBack0 = 0x30;  // + 2 * dut

// Accelerator block (offsets from B).
constexpr uint32_t kOffSmControl = 0x80;
constexpr uint32_t kOffSmConfig = 0x84;
constexpr uint32_t kOffSmTransfer = 0x88;
constexpr uint32_t kOffSmCompResult = 0x8C;
constexpr uint32_t kOffSwitchMask1 = 0x90;
constexpr uint32_t kOffSwitchMask2 = 0x94;
constexpr uint32_t kOffSwitchMask3 = 0x98;
constexpr uint32_t kOffPinRouting = 0xA0;
constexpr uint32_t kOffBitErrors = 0xA4;
constexpr uint32_t kOffExtPins = 0xA8;
constexpr uint32_t kOffBusyWait = 0xAC;
constexpr uint32_t kOffStreamRamOffset = 0xB0;
constexpr uint32_t kOffMsRamAddr = 0x250;

constexpr uint32_t kOffPageRam1 = 0x10000;
constexpr uint32_t kPageRam1Bytes = 0x2000;
constexpr uint32_t kOffAddrRam = 0x12000;
constexpr uint32_t kAddrRamWords = 16;
constexpr uint32_t kAddrSet2Word = 8;
constexpr uint32_t kOffPageRam3 = 0x14000;
constexpr uint32_t kPageRam3Bytes = 0x2000;
constexpr uint32_t kOffRing = 0x18000;
constexpr uint32_t kRingBytes = 0x4800;
constexpr uint32_t kOffRingHalf2 = 0x1A400;
// Second page-RAM half on revisions below 4 (inside page RAM 1).
constexpr uint32_t kOldHalf2Bytes = 0x1000;

// Fixed controller addresses.
constexpr uint32_t kMsCtrlAddr = 0xFA800218u;
constexpr uint32_t kStreamCount1Addr = 0xFA800228u;
constexpr uint32_t kStreamCount2Addr = 0xFA800240u;
constexpr uint32_t kRingWindowAddr = 0xFA824000u;
constexpr uint32_t kCounterAddr = 0xFA20099Cu;
constexpr uint64_t kCounterTickNs = 1000;

// Memory controller.
constexpr uint32_t kImmrBase = 0xFF000000u;
constexpr uint32_t kOffBR0 = 0x100;
constexpr uint32_t kOffOR0 = 0x104;
constexpr uint32_t kOffBR3 = 0x118;
constexpr uint32_t kOffOR3 = 0x11C;

// Host register selectors.
constexpr int kSelDutData0 = 0;  // .. 3
constexpr int kSelControl = 4;
constexpr int kSelMode = 5;
constexpr int kSelSocketCtrl = 6;
constexpr int kSelDataSelect = 7;
constexpr int kSelDrive = 8;
constexpr int kSelLegacyStrobe = 9;
constexpr int kSelVersion = 12;
constexpr int kSelReadBack0 = 13;  // .. 16
constexpr int kSelOscFreq = 21;
constexpr int kSelNandMode = 26;

// Register bits the board acts on.
constexpr uint32_t kCtrlCeMask = 0x0F;  // per-socket CE mode: bit d high = CE off
constexpr uint32_t kCtrlDataDrive = 0x40;
constexpr uint16_t kSktDutEnableShift = 12;  // bit 12 + d: DUT d on
constexpr uint16_t kSktSingleDutShift = 8;   // bits 9..8: single-socket DUT
constexpr uint16_t kModeSingleSocket = 0x0200;
constexpr uint16_t kModePinGroupsMask = 0x807C;  // read-only presence bits
constexpr uint16_t kNandModePerDutCompare = 0x0008;
constexpr uint16_t kNandModePerSocketCe = 0x0100;

constexpr uint32_t kSmStartProgram = 0x100;
constexpr uint32_t kSmStartCompare = 0x200;
constexpr uint32_t kSmStartCompare2 = 0x400;
constexpr uint32_t kSmClear = 0x10000;
constexpr uint32_t kSmDataInputSel = 0x20000;
constexpr uint32_t kSmBusy = 0x01;
constexpr uint32_t kSmNotFinishedShift = 4;  // bit 4 + d
constexpr uint32_t kCfgAddrBytesMask = 0x07;
constexpr uint32_t kCfgTwoByteRead = 0x10;
constexpr uint32_t kCfgInterleavedVerify = 0x20;
constexpr uint32_t kCfgWidthMask = 0x0700;
constexpr uint32_t kCfgWidth16 = 0x0400;
constexpr uint32_t kXferCountMask = 0xFFFF;
constexpr uint32_t kXferSecond = 0x20000000u;

constexpr uint32_t kMsBusy = 0x400;
constexpr uint32_t kMsErrOverflow = 0x800;   // ring full without wrap mode
constexpr uint32_t kMsErrImageEnd = 0x1000;  // load ran past the image end
constexpr uint32_t kMsErrNoImage = 0x2000;   // no image attached
constexpr uint32_t kMsHalf = 0x4000;
constexpr uint32_t kMsStart = 0x20000;
constexpr uint32_t kMsWrap = 0x800000;
constexpr uint32_t kMsPagesShift = 24;  // bits 29..24: pages - 1
constexpr uint32_t kMsPagesMask = 0x3F000000u;
constexpr uint32_t kMsMuxMask = 0xC0000000u;
constexpr uint32_t kMsSectorBytes = 512;
constexpr uint32_t kStreamHalfBytes = 0x2000;  // preloaded after query or seek

// Pins and supplies.
constexpr int kPinChipEnable = 8;
constexpr int kPinWriteProtect = 12;
constexpr int kSupplyVcc = 1;

inline constexpr uint32_t Addr(uint32_t off) {
  return kBlockBase + off;
}

}  // namespace board
}  // namespace sim
