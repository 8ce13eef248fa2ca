// NANDHardwareAPI: creation, FPGA kinds, register map, pins, self tests, the
// standard bus path, the accelerator state machine and the streaming engine.
// See the header for the overall picture.
#include "nandhw/NANDAPI.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "NANDAPI";

// Host register selectors.
constexpr int kSelCtrl = 4;
constexpr int kSelDutData0 = 0;
// Selectors run on by DUT: Initialize adds 0 to 3 to this and to kSelDutData0, so the read-back
// registers take selectors 13 to 16 and the data registers 0 to 3.
constexpr int kSelDutRead0 = 13;
constexpr int kSelDutDataSel = 7;
constexpr int kSelNandMode = 26;
constexpr int kSelRdWrRoute = 21;
constexpr int kSelDrive = 8;
constexpr int kSelLegacyStrobe = 9;
constexpr int kSelExtPinMode = 5;
constexpr int kSelVersion = 12;

// Programmer pin numbers. The chip enable is pin 8; in per-socket
// chip-enable mode the control register drives it and the other four pins
// are fixed.
constexpr int kPinCE = 8;
constexpr int kPinPerSocketWE = 166;
constexpr int kPinPerSocketOE = 167;
constexpr int kPinPerSocketALE = 165;
constexpr int kPinPerSocketCLE = 164;
// Strobe pins that switch-mask value [2] switches, and the ones the
// read/write-enable routing register leads to the accelerator.
constexpr int kPinOE = 5;
constexpr int kPinOEAlt = 9;
constexpr int kPinOERouted = 187;
constexpr int kPinWE = 6;
constexpr int kPinWEAlt = 10;
constexpr int kPinWERouted = 186;
// Latch pins the accelerator drives: directly (mask bits 18 and 17) or
// through the pin routing register.
constexpr int kPinALE = 178;
constexpr int kPinALERouted = 188;
constexpr int kPinALERoutedAlt = 190;
constexpr int kPinCLE = 177;
constexpr int kPinCLERouted = 189;
// External pin groups, four bits each in the external-pin register: pins
// 225 to 228 are groups 0 to 3, pin 4 shares group 4 with the chip enable,
// pin 26 is group 5.
constexpr int kPinExtGroup0 = 225;
constexpr int kPinExtGroup1 = 226;
constexpr int kPinExtGroup2 = 227;
constexpr int kPinExtGroup3 = 228;
constexpr int kPinExtGroup4 = 4;
constexpr int kPinExtGroup5 = 26;

// Accelerator block offsets from B.
constexpr uint32_t kOffSmCtrl = 0x80;
constexpr uint32_t kOffSmConfig = 0x84;
constexpr uint32_t kOffSmXfer = 0x88;
constexpr uint32_t kOffSmCompQ = 0x8C;
constexpr uint32_t kOffSwMask1 = 0x90;
constexpr uint32_t kOffSwMask2 = 0x94;
constexpr uint32_t kOffSwMask3 = 0x98;
constexpr uint32_t kOffPinRoute = 0xA0;
constexpr uint32_t kOffBitErr = 0xA4;
constexpr uint32_t kOffExtPin = 0xA8;
constexpr uint32_t kOffBusyWait = 0xAC;
constexpr uint32_t kOffTwBramOffs = 0xB0;
constexpr uint32_t kOffMsBramAddr = 0x250;
constexpr uint32_t kOffBram = 0x10000;
constexpr uint32_t kOffAddrRam = 0x12000;
constexpr uint32_t kOffBram3 = 0x14000;
constexpr uint32_t kOffTwBram = 0x18000;
// Second half of the page RAM in the streaming layout. It lies 0x1A400 - 0x18000 = 0x2400 bytes
// after the first, which Initialize checks against TW_PAGE_RAM_SIZE / 2.
constexpr uint32_t kOffTwBram3 = 0x1A400;

// State-machine control and status bits.
constexpr uint32_t kSmBusy = 0x1;
// One bit per DUT in the upper nibble of the status byte, so 0x20 means DUT 1 has not finished.
// SM_TimeoutResult shifts it down by four to get the DUT mask.
constexpr uint32_t kSmNotFinished = 0xF0;
constexpr uint32_t kSmStartProg = 0x100;
constexpr uint32_t kSmStartCompare = 0x200;
constexpr uint32_t kSmStartCompare2 = 0x400;
constexpr uint32_t kSmClear = 0x10000;
constexpr uint32_t kSmDataInputSel = 0x20000;
// Configuration bits.
constexpr uint32_t kCfgInterleavedVerify = 0x20;
// Transfer register: from the second half / second address set.
constexpr uint32_t kXferSecond = 0x20000000;

// Mass-storage control and status bits.
constexpr uint32_t kMsBusy = 0x400;
constexpr uint32_t kMsErr1 = 0x800;
constexpr uint32_t kMsErr2 = 0x1000;
constexpr uint32_t kMsErr3 = 0x2000;
constexpr uint32_t kMsHalf = 0x4000;
constexpr uint32_t kMsStart = 0x20000;
constexpr uint32_t kMsWrap = 0x800000;
constexpr uint32_t kMsPagesShift = 24;
// Six bits holding the page count minus one: 1 page is stored as 0 and 64 pages as 0x3F.
constexpr uint32_t kMsPagesMask = 0x3F000000;
constexpr uint32_t kMsMuxMask = 0xC0000000;
constexpr uint32_t kMsMux2 = 0x80000000;

// Control register (selector 4) in per-socket chip-enable mode.
constexpr uint32_t kCtrlDutCE = 0xF;
constexpr uint32_t kCtrlDataDrive = 0x40;
constexpr uint32_t kDriveDataPins = 0x40;
constexpr uint16_t kNandModePerSocketCE = 0x100;
constexpr uint16_t kExtPinsEnabled = 0x4000;

// The poll limits count register reads, not time. A change in bus speed or access wait states
// therefore also changes how long a timeout takes.
constexpr uint32_t kProgPolls = 1000001;
constexpr uint32_t kVerPolls = 100001;
constexpr uint32_t kMsWaitPolls = 750002;
// The free-running counter ticks on its own; the bound only keeps a dead
// counter from hanging the clear.
constexpr uint32_t kCounterTickPolls = 1000000;

// Register self-test patterns. They keep advancing from one test to the next.
uint16_t g_RegTestPattern[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                 0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

const uint32_t kBramPattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                  0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};

// Words moved per block transfer where a staging array sits on the stack.
constexpr uint32_t kChunkWords = 256;

inline int BitCount16(uint32_t v) {
  return __builtin_popcount(v & 0xFFFFu);
}

}  // namespace

// Maps pins 160 to 191 to bits 0 to 31 of the control register, so pin 178 gives 1 << 18. Any
// other pin gives 0, which InitPins takes as "not supported". The accelerated branch of InitPins
// spells out masks that follow the same rule, such as pin 188 to bit 28.
uint32_t GetAdxRegValue(PIN_NAME_E pin) {
  const int p = static_cast<int>(pin);
  if (p < 160 || p > 191) return 0;
  return 1u << (p - 160);
}

// ---------------------------------------------------------------------------
// Creation

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
  // The object is built in a buffer from the host layer's aligned allocator, so it must be
  // released through DeleteObj and never with a plain delete. A failed allocation is handed on as
  // null.
  void* mem = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
  if (mem == nullptr) return nullptr;
  return new (mem) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj(NANDHardwareAPI* obj) {
  if (obj == nullptr) return;
  // The destructor may still restore registers and reads its members to do so, so it has to run
  // before the buffer is given back.
  obj->~NANDHardwareAPI();
  LM_Phapi::AlignedBufFree(obj);
}

NANDHardwareAPI::NANDHardwareAPI() = default;

// Restoring the defaults calls back into the host interface, so the host object passed to
// Initialize has to outlive this one.
NANDHardwareAPI::~NANDHardwareAPI() {
  // An object that never saw a host has no registers to restore.
  if (m_flashapi_p != nullptr && m_CtrlReg_p) RestoreHWDefaults();
}

// Reports under this module's own file name, first to the host if one is attached and then through
// ExcErrorMsg. Before Initialize, or after it was given a null host, just the second report is
// made. ExceptionThrow below does the same with the caller's file name.
void NANDHardwareAPI::Raise(uint32_t code, uint16_t line, const char* message) {
  if (m_flashapi_p != nullptr) m_flashapi_p->ExceptionThrow(code, line, kFile, message);
  ExcErrorMsg(code, line, kFile, message);
}

void NANDHardwareAPI::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message) {
  if (m_flashapi_p != nullptr) m_flashapi_p->ExceptionThrow(code, line, file, message);
  ExcErrorMsg(code, line, file, message);
}

// ---------------------------------------------------------------------------
// Initialisation and FPGA kinds

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool perSocketCE) {
  m_bDutSpecificCE = perSocketCE;
  m_flashapi_p = api;
  if (api == nullptr) return 1;

  m_SingleSktData_p = plat::Reg16(api->SingleSktBaseAddrGet());
  m_GangSktData_p = plat::Reg16(api->GangSktBaseAddrGet());
  m_CompareData_p = plat::Reg16(api->CompareDataAddrGet());
  m_CtrlReg_p = plat::Reg32(api->HWRegAddrGet(kSelCtrl));
  for (int d = 0; d < 4; ++d) m_DutDataReg_p[d] = plat::Reg16(api->HWRegAddrGet(kSelDutData0 + d));
  for (int d = 0; d < 4; ++d) m_DutReadReg_p[d] = plat::Reg16(api->HWRegAddrGet(kSelDutRead0 + d));
  m_DutDataSelReg_p = plat::Reg16(api->HWRegAddrGet(kSelDutDataSel));
  m_NandModeReg_p = plat::Reg16(api->HWRegAddrGet(kSelNandMode));
  m_RdWrRouteReg_p = plat::Reg16(api->HWRegAddrGet(kSelRdWrRoute));
  m_DriveReg_p = plat::Reg32(api->HWRegAddrGet(kSelDrive));
  m_LegacyStrobeReg_p = plat::Reg16(api->HWRegAddrGet(kSelLegacyStrobe));
  m_ExtPinModeReg_p = plat::Reg16(api->HWRegAddrGet(kSelExtPinMode));

  // The accelerator block is found from the control register: clearing the low 16 bits of its
  // address gives B, and every kOff constant counts from there. The mass-storage control and
  // page-count registers are the exception, as they sit at fixed addresses.
  const uint32_t b = m_CtrlReg_p.addr & 0xFFFF0000u;
  m_ExtPinReg_p = plat::Reg32(b + kOffExtPin);
  m_FPGA_BRAM_p = plat::Reg32(b + kOffBram);
  m_FPGA_AddrRAM_p = plat::Reg32(b + kOffAddrRam);
  m_FPGA_BRAM3_p = plat::Reg32(b + kOffBram3);
  m_SM_CTRL_REG = plat::Reg32(b + kOffSmCtrl);
  m_SM_CONFIG_REG = plat::Reg32(b + kOffSmConfig);
  m_SM_XFER_REG = plat::Reg32(b + kOffSmXfer);
  m_SM_SWMASK1_REG = plat::Reg32(b + kOffSwMask1);
  m_SM_SWMASK2_REG = plat::Reg32(b + kOffSwMask2);
  m_SM_SWMASK3_REG = plat::Reg32(b + kOffSwMask3);
  m_SM_PINROUTE_REG = plat::Reg32(b + kOffPinRoute);
  m_SM_COMP_Q_REG = plat::Reg32(b + kOffSmCompQ);
  m_SM_BITERR_REG = plat::Reg32(b + kOffBitErr);
  m_SM_BUSYWAIT_REG = plat::Reg32(b + kOffBusyWait);
  m_MS_CTRL_REG = plat::Reg32(kMassStorageCtrlAddr);
  m_MS_PAGECNT1_REG = plat::Reg32(kStreamPageCount1Addr);
  m_MS_PAGECNT2_REG = plat::Reg32(kStreamPageCount2Addr);
  m_MS_BRAMADDR_REG = plat::Reg32(b + kOffMsBramAddr);
  m_TW_BRAMOFFS_REG = plat::Reg32(b + kOffTwBramOffs);

  const uint32_t ver = plat::RegRead32(api->HWRegAddrGet(kSelVersion));
  // The low half of the register is the version and the top byte the revision: 0x0600F110 reads as
  // version 0xF110, revision 6. Bits 16 to 23 are ignored.
  m_usFPGAVersion = static_cast<uint16_t>(ver);
  m_ucFPGARevision = static_cast<uint8_t>(ver >> 24);
  char text[160];
  snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_usFPGAVersion, m_ucFPGARevision);
  plat::DebugWrite(text);
  api->EvtLogWrite(text);

  if ((m_usFPGAVersion & 0xF000) == 0) {
    if (m_usFPGAVersion < 8) {
      snprintf(text, sizeof text,
               "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
               m_usFPGAVersion);
      api->EvtLogWrite(text);
      Raise(ALG_ERR_PARAMETER, 215, "wrong FPGA version");
      return 0;
    }
    snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", m_usFPGAVersion);
    api->EvtLogWrite(text);
  } else if (m_usFPGAVersion == 0xF019) {
    snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", m_usFPGAVersion);
    api->EvtLogWrite(text);
  } else if (m_usFPGAVersion == 0xF110 || m_usFPGAVersion == 0xF111) {
    snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", m_usFPGAVersion,
             m_ucFPGARevision);
    api->EvtLogWrite(text);
    m_bSpeedUpInstalled = true;
    // The speed-up flag is dropped again before the error goes out, so that later clean-up, which
    // tests this flag, leaves the state machine alone.
    if (m_ucFPGARevision < 3) {
      m_bSpeedUpInstalled = false;
      snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_ucFPGARevision);
      plat::DebugPrintf("%s\n", text);
      Raise(ALG_ERR_ASSERT, 244, text);
      return 0;
    }
  } else if (m_usFPGAVersion == 0xF112) {
    // The streaming FPGA counts its revisions separately. With m_ucFPGARevision at 0, checks such
    // as "revision >= 4" take their lower branch for it, and code that needs the streaming layout
    // has to ask IsTWSupported() instead.
    m_ucTWRevision = m_ucFPGARevision;
    m_ucFPGARevision = 0;
    snprintf(text, sizeof text, "Using Nand-TW FPGA (0x%X; revision %d)\n", m_usFPGAVersion, m_ucTWRevision);
    api->EvtLogWrite(text);
    m_bSpeedUpInstalled = true;
    if (m_ucTWRevision < 2) {
      snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_ucTWRevision);
      plat::DebugPrintf("%s\n", text);
      Raise(ALG_ERR_ASSERT, 260, text);
      return 0;
    }
    // Page RAM lies elsewhere in this FPGA, so the handles set above are replaced. This must come
    // before the self test, which writes through them.
    m_FPGA_BRAM_p = plat::Reg32(b + kOffTwBram);
    m_FPGA_BRAM3_p = plat::Reg32(b + kOffTwBram3);
    if (m_FPGA_BRAM3_p.addr - m_FPGA_BRAM_p.addr != TW_PAGE_RAM_SIZE / 2) {
      Raise(ALG_ERR_ASSERT, 266,
            "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == TW_PAGE_RAM_SIZE/2");
      return 0;
    }
  }
  // Any other version with a non-zero top nibble works as a standard FPGA.

  theLM_Phapi.InitCheck();
  theLM_Phapi.SetFPGAAccessWS(-1);

  // Runs last because it needs every handle in its final place. A standard FPGA skips it, page RAM
  // test included.
  if (m_bSpeedUpInstalled) FPGARegisterTest();
  return 0;
}

// ---------------------------------------------------------------------------
// Pins

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
  m_pinCE = ce;
  m_pinWE = we;
  m_pinOE = oe;
  m_pinALE = ale;
  m_pinCLE = cle;
  // Both masks and the routing register start from zero because the branches below only add bits;
  // without this a second call would keep the routes of the previous pins.
  m_dwSwitchMask[1] = 0;
  m_dwSwitchMask[2] = 0;
  m_SM_PINROUTE_REG.Write(0);
  m_flashapi_p->PinGroupSet(16, we, oe, ale, cle);

  if (m_bDutSpecificCE) {
    theLM_Phapi.SetNandLegacyMode(true);
    m_DriveReg_p.Write((m_DriveReg_p.Read() | 0x3Fu) & ~0xC0u);
    m_LegacyStrobeReg_p.Clear(0x3);
    m_dwALEMask = 0x20;
    m_dwCLEMask = 0x10;
    m_NandModeReg_p.Set(kNandModePerSocketCE);
    m_dwSwitchMask[1] = 0xF0;
    m_dwSwitchMask[2] = 0;
    // The four strobe and latch pins cannot be chosen in this mode. The masks above are constants,
    // so other pin numbers are reported instead of being used.
    if (we != kPinPerSocketWE || oe != kPinPerSocketOE || ale != kPinPerSocketALE || cle != kPinPerSocketCLE)
      Raise(ALG_ERR_ASSERT, 561, nullptr);
  } else {
    if (oe == kPinOE || oe == kPinOEAlt) {
      m_dwSwitchMask[2] |= 0x1;
    } else if (oe == kPinOERouted) {
      // OE has to be routed before WE. This write clears bits 0 to 11 of the routing register, and
      // would wipe the 0x100 that the WE branch sets. The WE write clears bits 0 to 9 only, so the
      // 0x800 set here survives: with both pins routed the low part ends as 0x900.
      m_RdWrRouteReg_p.Write(static_cast<uint16_t>((m_RdWrRouteReg_p.Read() & 0xF000) | 0x800));
      m_dwSwitchMask[1] |= 1u << 27;
      m_SM_PINROUTE_REG.Set(1u << 22);
    } else {
      Raise(ALG_ERR_NOT_SUPPORTED, 586, "unsupported setting for OE pin");
    }
    if (we == kPinWE || we == kPinWEAlt) {
      m_dwSwitchMask[2] |= 0x2;
    } else if (we == kPinWERouted) {
      m_RdWrRouteReg_p.Write(static_cast<uint16_t>((m_RdWrRouteReg_p.Read() & 0xFC00) | 0x100));
      m_dwSwitchMask[1] |= 1u << 26;
    } else {
      Raise(ALG_ERR_NOT_SUPPORTED, 606, "unsupported setting for WE pin");
    }

    if (m_bSpeedUpInstalled) {
      if (ale == kPinALE) {
        m_dwALEMask = 1u << 18;
      } else if (ale == kPinALERouted) {
        m_dwALEMask = 1u << 28;
        m_SM_PINROUTE_REG.Set(1u << 25);
      } else if (ale == kPinALERoutedAlt) {
        m_dwALEMask = 1u << 30;
        m_SM_PINROUTE_REG.Set(1u << 29);
      } else {
        Raise(ALG_ERR_NOT_SUPPORTED, 648, "unsupported setting for ALE pin");
      }
      if (cle == kPinCLE) {
        m_dwCLEMask = 1u << 17;
      } else if (cle == kPinCLERouted) {
        m_dwCLEMask = 1u << 29;
        m_SM_PINROUTE_REG.Set((1u << 27) | (1u << 26));
      } else {
        Raise(ALG_ERR_NOT_SUPPORTED, 666, "unsupported setting for CLE pin");
      }
      // The accelerator has to drive both latches itself during a page, so their control-register
      // bits also go into the second switch mask.
      m_dwSwitchMask[1] |= m_dwALEMask | m_dwCLEMask;
    } else {
      // Without the accelerator any pin from 160 to 191 can serve as a latch, since software
      // toggles it through the control register. A mask of 0 means the pin is outside that range.
      m_dwALEMask = GetAdxRegValue(ale);
      if (m_dwALEMask == 0) Raise(ALG_ERR_NOT_SUPPORTED, 616, "unsupported setting for ALE pin");
      m_dwCLEMask = GetAdxRegValue(cle);
      if (m_dwCLEMask == 0) Raise(ALG_ERR_NOT_SUPPORTED, 622, "unsupported setting for CLE pin");
    }

    m_flashapi_p->PinModeSet(ale, 1, 0);
    m_flashapi_p->PinModeSet(cle, 1, 0);
    m_flashapi_p->PinModeSet(ce, 1, 1);
    m_flashapi_p->PinModeSet(we, 4, 1);
    m_flashapi_p->PinModeSet(oe, 4, 1);
  }

  // Both latches low.
  m_CtrlReg_p.Clear(m_dwCLEMask);
  m_CtrlReg_p.Clear(m_dwALEMask);
}

// In per-socket mode the chip enable is active low with one control bit per DUT. Low clears the
// bits of active DUTs, so an active mask of 0x5 selects DUTs 0 and 2 and leaves 1 and 3 as they
// were. High sets all four bits, which also deselects DUTs switched off in the meantime. All other
// pins go to the host.
void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
  if (m_bDutSpecificCE && pin == kPinCE) {
    if (level == PIN_LEVEL_LOW) {
      // Chip enable low on the switched-on DUTs only.
      m_CtrlReg_p.Clear(ActiveDUTMaskGet() & kCtrlDutCE);
    } else if (level == PIN_LEVEL_HIGH) {
      m_CtrlReg_p.Set(kCtrlDutCE);
    } else {
      Raise(ALG_ERR_PARAMETER, 420, nullptr);
    }
    return;
  }
  m_flashapi_p->PinSet(pin, level, 0, 0);
}

// Makes one access to the gang window with the data-pin drive bit set: a write of value, or a read
// whose result is dropped. The drive bit is cleared afterwards, but the control register's data
// bit stays set. Outside per-socket mode nothing is touched.
void NANDHardwareAPI::SetDataPins(uint16_t value, bool drive) {
  if (!m_bDutSpecificCE) return;
  m_CtrlReg_p.Set(kCtrlDataDrive);
  m_DriveReg_p.Set(kDriveDataPins);
  if (drive) {
    m_GangSktData_p.Write(value);
  } else {
    (void)m_GangSktData_p.Read();
  }
  m_DriveReg_p.Clear(kDriveDataPins);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t value) {
  if (!IsDUTSpecificCESupported()) {
    Raise(ALG_ERR_ASSERT, 334, "assert failed: IsDUTSpecificCESupported()==true");
    return;
  }
  int shift;
  switch (static_cast<int>(pin)) {
    case kPinExtGroup0:
      shift = 0;
      break;
    case kPinExtGroup1:
      shift = 4;
      break;
    case kPinExtGroup2:
      shift = 8;
      break;
    case kPinExtGroup3:
      shift = 12;
      break;
    case kPinExtGroup4:
    case kPinCE:
      shift = 16;
      break;
    case kPinExtGroup5:
      shift = 20;
      break;
    default:
      Raise(ALG_ERR_VALUE_RANGE, 345, nullptr);
      return;
  }
  // The value is shifted without being masked, so it must stay within 0 to 0xF or it reaches the
  // next pin group. For group 2, value 0x3 becomes 0x300, and just those bits are set or cleared;
  // the others keep their level.
  const uint32_t bits = static_cast<uint32_t>(value) << shift;
  if (level == PIN_LEVEL_LOW) {
    m_ExtPinReg_p.Clear(bits);
  } else if (level == PIN_LEVEL_HIGH) {
    m_ExtPinReg_p.Set(bits);
  } else {
    Raise(ALG_ERR_VALUE_RANGE, 360, nullptr);
  }
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
  if (!IsDUTSpecificCESupported()) {
    Raise(ALG_ERR_ASSERT, 372, "assert failed: IsDUTSpecificCESupported()==true");
    return;
  }
  if (!on) {
    m_ExtPinModeReg_p.Clear(kExtPinsEnabled);
    return;
  }
  // The mode register tells which groups are in use: bits 3 to 6 stand for groups 0 to 3, bit 2
  // for group 4 and bit 15 for group 5. Each one found starts with its four pins high, so mode
  // bits 2 and 3 together give 0xF000F.
  const uint16_t mode = m_ExtPinModeReg_p.Read();
  uint32_t mask = 0;
  if (mode & (1u << 2)) mask |= 0xF0000;
  if (mode & (1u << 3)) mask |= 0xF;
  if (mode & (1u << 4)) mask |= 0xF0;
  if (mode & (1u << 5)) mask |= 0xF00;
  if (mode & (1u << 6)) mask |= 0xF000;
  if (mode & (1u << 15)) mask |= 0xF00000;
  // The levels are written before the enable bit is set, so that the pins do not come up with
  // whatever the register held before.
  m_ExtPinReg_p.Write(mask);
  m_ExtPinModeReg_p.Set(kExtPinsEnabled);
}

// ---------------------------------------------------------------------------
// Defaults

void NANDHardwareAPI::SetFPGADefaults() {
  m_SM_CONFIG_REG.Write(0);
  m_SM_XFER_REG.Write(0);
  m_SM_SWMASK1_REG.Write(0);
  m_SM_SWMASK2_REG.Write(0);
  m_SM_SWMASK3_REG.Write(0);
  m_SM_PINROUTE_REG.Write(0);
  SM_Clear();
  if (IsDUTSpecificCESupported()) ExtPinEnable(false);
  const plat::Reg32 check[] = {m_SM_CONFIG_REG,  m_SM_XFER_REG,     m_SM_SWMASK1_REG, m_SM_SWMASK3_REG,
                               m_SM_SWMASK2_REG, m_SM_PINROUTE_REG, m_SM_XFER_REG};
  for (const plat::Reg32& r : check) {
    if (r.Read() != 0) {
      Raise(ALG_ERR_ASSERT, 1713, "SetFPGADefaults: Register reset fail");
      return;
    }
  }
}

// Hands the hardware back in its default state. The accelerator registers are touched only if the
// speed-up is installed, and the switch masks are dropped before the machine is cleared.
void NANDHardwareAPI::RestoreHWDefaults() {
  theLM_Phapi.SetNandLegacyMode(false);
  theLM_Phapi.SetFPGAAccessWS(-1);
  m_flashapi_p->AccessTimingSet(0);
  m_NandModeReg_p.Clear(kNandModePerSocketCE);
  if (m_bSpeedUpInstalled) {
    SM_ResetSwitchMask();
    SM_Clear();
  }
}

// Clean-up after an error, so it must not raise one itself. It uses plain register writes in place
// of SM_Clear and TW_Reset, whose checks could call Raise, and every wait is bounded. Without an
// accelerator, or before its registers are mapped, it does nothing.
void NANDHardwareAPI::RestoreAfterRaise() noexcept {
  if (!m_bSpeedUpInstalled || !m_SM_CTRL_REG) return;
  // A sector load the engine still runs ends by itself; the mode bits are
  // written once it has (bounded: a dead engine is left as it is).
  for (uint32_t i = 0; i < kMsWaitPolls && (m_MS_CTRL_REG.Read() & kMsBusy); ++i) {
  }
  // The clear bit stops a page the machine works on; the devices finish
  // their own operation and the next reset finds them ready.
  m_SM_CTRL_REG.Write(kSmClear);
  m_SM_CTRL_REG.Write(0);
  m_SM_XFER_REG.Write(0);
  m_SM_SWMASK1_REG.Write(0);
  m_SM_SWMASK2_REG.Write(0);
  m_SM_SWMASK3_REG.Write(0);
  // Sixteen pages are stored as 15, giving 0x0F000000. Together with the cleared wrap and mux bits
  // this is the mass-storage state TW_Reset sets.
  const uint32_t pages = (uint32_t{16 - 1} << kMsPagesShift) & kMsPagesMask;
  const uint32_t ms = m_MS_CTRL_REG.Read() & ~(kMsMuxMask | kMsWrap | kMsPagesMask | kMsStart);
  // The start bit was masked out above, so writing the value back cannot start another load. If
  // the engine is still busy after the wait, its register is left untouched.
  if (!(ms & kMsBusy)) m_MS_CTRL_REG.Write(ms | pages);
}

// ---------------------------------------------------------------------------
// Self tests

void NANDHardwareAPI::FPGARegisterTest() {
  plat::DebugWrite("FPGARegisterTest\n");
  const plat::Reg16 regs[7] = {m_CompareData_p,   m_DutDataReg_p[0], m_DutDataReg_p[1],  m_DutDataReg_p[2],
                               m_DutDataReg_p[3], m_DutDataSelReg_p, m_LegacyStrobeReg_p};
  uint16_t saved[7];
  for (int r = 0; r < 7; ++r) saved[r] = regs[r].Read();

  int error = 0;
  for (int pass = 0; pass < 1000; ++pass) {
    for (int k = 0; k < 4; ++k) {
      // The pattern window slides by k, so the highest index is 3 + 6 = 10, the last of the eleven
      // entries. All seven registers are written before the first is read back, so a write that
      // lands in a neighbouring register shows up as well.
      for (int r = 0; r < 7; ++r) regs[r].Write(g_RegTestPattern[k + r]);
      for (int r = 0; r < 7; ++r) {
        uint16_t got = regs[r].Read();
        uint16_t want = g_RegTestPattern[k + r];
        // The legacy strobe register only holds its low byte.
        if (r == 6) {
          got &= 0xFF;
          want &= 0xFF;
        }
        // Holds the number of the register that failed last, counted from 1; an earlier failure is
        // overwritten.
        if (got != want) error = r + 1;
      }
    }
    // Every pattern moves on by one after each pass and wraps at 16 bits, so 1000 passes do not
    // repeat the same values.
    for (uint16_t& v : g_RegTestPattern) ++v;
  }
  for (int r = 0; r < 7; ++r) regs[r].Write(saved[r]);

  if (error != 0) {
    char text[64];
    snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", error);
    Raise(ALG_ERR_ASSERT, 2186, text);
    return;
  }
  FPGATest_BRAM();
}

// Tests the page RAM in two phases, counting patterns and then the reference buffer with random
// steps, and leaves the RAM zeroed. Codes 1 to 3 and 50 to 52 tell which bank and phase failed,
// the first failure ending the test.
void NANDHardwareAPI::FPGATest_BRAM() {
  plat::DebugWrite("FPGATest_BRAM\n");
  const bool tw = IsTWSupported();
  // The separate second bank is tested from revision 4 on. In the streaming layout both halves
  // adjoin, so one block of 4608 words (2 * 0x2400 bytes) covers them in a single run.
  const bool bram3 = !tw && m_ucFPGARevision >= 4;
  const uint32_t refWords = tw ? 4608 : 4096;
  const uint32_t bramWords = tw ? 4608 : 2048;
  const uint32_t half = 2048;
  const uint32_t addrRamWords = 16;

  uint32_t* ref = static_cast<uint32_t*>(m_flashapi_p->MemAlloc(refWords * 4));
  if (ref == nullptr) {
    // Without the reference buffer the page RAM cannot be checked.
    Raise(ALG_ERR_ASSERT, __LINE__, "FPGATest_BRAM: no memory for the reference buffer");
    return;
  }
  for (uint32_t j = 0; j < refWords; ++j) ref[j] = kBramPattern[j & 7];
  // Staging for the counting patterns and every read-back.
  std::unique_ptr<uint32_t[]> scratch(new uint32_t[refWords]);

  int error = 0;
  for (uint32_t i = 0; i < 1000 && error == 0; ++i) {
    for (uint32_t j = 0; j < bramWords; ++j) scratch[j] = j * i;
    plat::RegWriteBlock32(m_FPGA_BRAM_p.addr, scratch.get(), bramWords);
    if (bram3) {
      // The second bank gets j * (i + 1) where the first has j * i, and both are written before
      // either is read. If the two shared memory, the first bank would read back the wrong factor:
      // for i = 1, word 3 would hold 6 in place of 3.
      for (uint32_t j = 0; j < half; ++j) scratch[j] = j * (i + 1);
      plat::RegWriteBlock32(m_FPGA_BRAM3_p.addr, scratch.get(), half);
    }
    plat::RegReadBlock32(m_FPGA_BRAM_p.addr, scratch.get(), bramWords);
    for (uint32_t j = 0; j < bramWords; ++j) {
      if (scratch[j] != j * i) {
        error = tw ? 2 : 1;
        break;
      }
    }
    if (error == 0 && bram3) {
      plat::RegReadBlock32(m_FPGA_BRAM3_p.addr, scratch.get(), half);
      for (uint32_t j = 0; j < half; ++j) {
        if (scratch[j] != j * (i + 1)) {
          error = 2;
          break;
        }
      }
    }
  }

  auto differs = [&](uint32_t addr, const uint32_t* want, uint32_t words) {
    plat::RegReadBlock32(addr, scratch.get(), words);
    for (uint32_t j = 0; j < words; ++j) {
      if (scratch[j] != want[j]) return true;
    }
    return false;
  };
  for (int pass = 0; pass < 100 && error == 0; ++pass) {
    if (tw) {
      plat::RegWriteBlock32(m_FPGA_BRAM_p.addr, ref, bramWords);
      if (differs(m_FPGA_BRAM_p.addr, ref, bramWords)) error = 3;
    } else {
      plat::RegWriteBlock32(m_FPGA_BRAM_p.addr, ref, half);
      // The address RAM is tested along with the page RAM; its 16 words hold the two address sets
      // that SM_SetNandAddr fills, eight words apart.
      plat::RegWriteBlock32(m_FPGA_AddrRAM_p.addr, ref, addrRamWords);
      if (bram3) plat::RegWriteBlock32(m_FPGA_BRAM3_p.addr, ref + half, half);
      if (differs(m_FPGA_BRAM_p.addr, ref, half)) {
        error = 50;
      } else if (differs(m_FPGA_AddrRAM_p.addr, ref, addrRamWords)) {
        error = 51;
      } else if (bram3 && differs(m_FPGA_BRAM3_p.addr, ref + half, half)) {
        error = 52;
      }
    }
    // Each word moves on by its own random amount, with unsigned wrap, so the next pass compares
    // against fresh data kept in the reference buffer.
    for (uint32_t j = 0; j < refWords; ++j) ref[j] += static_cast<uint32_t>(rand());
  }

  for (uint32_t j = 0; j < refWords; ++j) scratch[j] = 0;
  plat::RegWriteBlock32(m_FPGA_BRAM_p.addr, scratch.get(), bramWords);
  if (!tw) plat::RegWriteBlock32(m_FPGA_AddrRAM_p.addr, scratch.get(), addrRamWords);
  if (bram3) plat::RegWriteBlock32(m_FPGA_BRAM3_p.addr, scratch.get(), half);
  // The buffer goes back to the host before a failure is raised, so it is released on both
  // outcomes.
  m_flashapi_p->MemFree(ref);

  if (error != 0) {
    char text[64];
    snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", error);
    Raise(ALG_ERR_ASSERT, 2365, text);
  }
}

// ---------------------------------------------------------------------------
// Standard bus path

void NANDHardwareAPI::SetCLE(bool on) {
  if (on) {
    m_CtrlReg_p.Set(m_dwCLEMask);
  } else {
    m_CtrlReg_p.Clear(m_dwCLEMask);
  }
}

void NANDHardwareAPI::SetALE(bool on) {
  if (on) {
    m_CtrlReg_p.Set(m_dwALEMask);
  } else {
    m_CtrlReg_p.Clear(m_dwALEMask);
  }
}

// Gives four DUTs different address values in one latch cycle. The values wait in the per-DUT data
// registers and the select register switches those in, so the gang write just makes the strobe and
// its own 0 does not matter. The previous selection is put back and the registers are cleared for
// the data cycles that follow.
void NANDHardwareAPI::AddrWriteSet(const uint16_t* addr) {
  for (int d = 0; d < 4; ++d) m_DutDataReg_p[d].Write(addr[d]);
  const uint16_t sel = m_DutDataSelReg_p.Read();
  m_DutDataSelReg_p.Write(0xFFFF);
  m_CtrlReg_p.Set(m_dwALEMask);
  m_GangSktData_p.Write(0);
  m_CtrlReg_p.Clear(m_dwALEMask);
  m_DutDataSelReg_p.Write(sel);
  for (int d = 0; d < 4; ++d) m_DutDataReg_p[d].Write(0);
}

// Page data moves in runs: each run is converted into bus words, then moved
// through the data window (or fed to the compare register) as one repeated
// access, the same accesses in the same order as a word-by-word loop.
namespace {
constexpr uint32_t kRunWords = 1024;

// Bus words of elements [i, i + k) of an 8-bit buffer.
void Words8(const uint8_t* buf, uint32_t i, uint32_t k, uint16_t* w) {
  for (uint32_t j = 0; j < k; ++j) w[j] = buf[i + j];
}
// Bus words of elements [i, i + k) of a 16-bit buffer held big-endian.
void Words16(const uint8_t* b, uint32_t i, uint32_t k, uint16_t* w) {
  plat::BusWordsGet(b + 2 * i, w, k);
}
}  // namespace

// Sends n bytes, one bus word each, in runs of at most 1024: a page of 2112 goes out as 1024, 1024
// and 64. For n = 0 the bus is not touched. Command, address and latch levels must have been set
// up by the caller.
void NANDHardwareAPI::DataWriteBuff8(const uint8_t* buf, uint32_t n) {
  uint16_t w[kRunWords];
  for (uint32_t i = 0; i < n; i += kRunWords) {
    const uint32_t k = n - i < kRunWords ? n - i : kRunWords;
    Words8(buf, i, k, w);
    plat::RegWriteRepeat16(m_GangSktData_p.addr, w, k);
  }
}

void NANDHardwareAPI::DataWriteBuff16(const uint16_t* buf, uint32_t n) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(buf);
  uint16_t w[kRunWords];
  for (uint32_t i = 0; i < n; i += kRunWords) {
    const uint32_t k = n - i < kRunWords ? n - i : kRunWords;
    Words16(b, i, k, w);
    plat::RegWriteRepeat16(m_GangSktData_p.addr, w, k);
  }
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buf, uint32_t n) {
  uint16_t w[kRunWords];
  uint16_t result = 0;
  for (uint32_t i = 0; i < n; i += kRunWords) {
    const uint32_t k = n - i < kRunWords ? n - i : kRunWords;
    Words8(buf, i, k, w);
    // Results are ORed over the runs, so a mismatch in an early run is kept while the later ones
    // are still read in full. The comparing itself is done by the hardware against the value just
    // written to the compare register.
    result |= plat::RegWriteReadRepeat16(m_CompareData_p.addr, m_GangSktData_p.addr, w, k);
  }
  return result;
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* buf, uint32_t n) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(buf);
  uint16_t w[kRunWords];
  uint16_t result = 0;
  for (uint32_t i = 0; i < n; i += kRunWords) {
    const uint32_t k = n - i < kRunWords ? n - i : kRunWords;
    Words16(b, i, k, w);
    result |= plat::RegWriteReadRepeat16(m_CompareData_p.addr, m_GangSktData_p.addr, w, k);
  }
  return result;
}

// The counting compare of both widths. One element: write it to the
// compare-data register, one gang read; DUTs that differ and are still within
// the allowance get their differing bits counted from their read-back
// register. There is no early exit: the devices always see n read cycles.
template <typename Elem, bool kWide>
uint16_t NANDHardwareAPI::CompareCounting(const Elem* buf, uint32_t n, int allowed, uint32_t* out) {
  const plat::Reg16 gang = m_GangSktData_p;
  const plat::Reg16 cmp = m_CompareData_p;
  const plat::Reg16 rd0 = m_DutReadReg_p[0];
  const plat::Reg16 rd1 = m_DutReadReg_p[1];
  const plat::Reg16 rd2 = m_DutReadReg_p[2];
  const plat::Reg16 rd3 = m_DutReadReg_p[3];
  // For 8-bit devices the upper byte of the read-back is masked off, so it cannot add to the error
  // count.
  const uint32_t bitMask = kWide ? 0xFFFFu : 0xFFu;
  int count[4] = {0, 0, 0, 0};
  const uint8_t* b = reinterpret_cast<const uint8_t*>(buf);

  // One element i with value v.
  auto element = [&](uint32_t i, uint16_t v) {
    cmp.Write(v);
    const uint16_t mis = gang.Read();
    if (mis == 0) return;
    for (int d = 0; d < 4; ++d) {
      // A DUT already over the limit is skipped, so its count stops there and its out entry keeps
      // the element at which it went over.
      if ((mis & (1u << d)) == 0 || count[d] > allowed) continue;
      const plat::Reg16 rd = d == 0 ? rd0 : d == 1 ? rd1 : d == 2 ? rd2 : rd3;
      const uint32_t diff = static_cast<uint32_t>(rd.Read() ^ cmp.Read()) & bitMask;
      count[d] += BitCount16(diff);
      // The element index goes in the low 24 bits and the bit count in the top byte. With allowed
      // = 1 and three wrong bits in element 5 the entry is 0x03000005. The index stays readable
      // only while n does not exceed 0x1000000.
      if (out != nullptr && count[d] > allowed) out[d] = i | (static_cast<uint32_t>(count[d]) << 24);
    }
  };

  // Reading the buffer a word at a time needs a 4-byte aligned start and a count divisible by 4.
  // Elements are still taken in buffer order: bytes 11 22 33 44 load as 0x11223344 and are split
  // from the top down.
  if ((n & 3) == 0 && (reinterpret_cast<uintptr_t>(buf) & 3) == 0) {
    if (kWide) {
      for (uint32_t i = 0; i < n; i += 2) {
        const uint32_t w = plat::GetBE32(b + 2 * i);
        element(i, static_cast<uint16_t>(w >> 16));
        element(i + 1, static_cast<uint16_t>(w));
      }
    } else {
      for (uint32_t i = 0; i < n; i += 4) {
        const uint32_t w = plat::GetBE32(b + i);
        element(i, static_cast<uint16_t>(w >> 24));
        element(i + 1, static_cast<uint16_t>((w >> 16) & 0xFF));
        element(i + 2, static_cast<uint16_t>((w >> 8) & 0xFF));
        element(i + 3, static_cast<uint16_t>(w & 0xFF));
      }
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) element(i, kWide ? plat::GetBE16(b + 2 * i) : b[i]);
  }

  uint16_t result = 0;
  for (int d = 0; d < 4; ++d) {
    if (count[d] > allowed) result |= static_cast<uint16_t>(1u << d);
  }
  return result;
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buf, uint32_t n, int allowed, uint32_t* out) {
  return CompareCounting<uint8_t, false>(buf, n, allowed, out);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* buf, uint32_t n, int allowed, uint32_t* out) {
  return CompareCounting<uint16_t, true>(buf, n, allowed, out);
}

// ---------------------------------------------------------------------------
// Accelerator state machine

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* parms) {
  m_dwSwitchMask[0] = 0;
  uint32_t c = parms->NumAddrBytes & 7;
  if (parms->TwoByteReadCmd) c |= 0x10;
  m_ucDataWidth = static_cast<uint8_t>(parms->DataWidth);
  if (parms->DataWidth == 8) {
    m_dwSwitchMask[0] = 0xFF;
    // Offsets count in device elements on the older layouts: a half starting at byte 0x1000 is at
    // 0x1000 for 8-bit and at 0x800 for 16-bit devices. The streaming offsets 0x2400 and 0x1200
    // follow the same rule.
    m_dwSecondHalfOffs = m_ucFPGARevision >= 4 ? 0x4000 : 0x1000;
    m_dwTWSecondHalfOffs = 0x2400;
    c |= 0x300;
  } else if (parms->DataWidth == 16) {
    m_dwSwitchMask[0] = 0xFFFF;
    m_dwSecondHalfOffs = m_ucFPGARevision >= 4 ? 0x1000 : 0x800;
    m_dwTWSecondHalfOffs = 0x1200;
    c |= 0x400;
  } else {
    Raise(ALG_ERR_ASSERT, 1459, "unsupported data width");
    return;
  }
  // With 5 address bytes, a two-byte read command, 8-bit data and 2 wait states the word is 0x5 +
  // 0x10 + 0x300 + 0x2000 = 0x2315. The interleaved-verify bit is never part of it, so
  // SM_SetInterleavedVerify(true) has to come after this method.
  c |= (parms->WaitStates << 12) & 0x7000;

  // The page-RAM store between write and read-back flushes the bus.
  m_SM_CONFIG_REG.Write(c);
  m_FPGA_BRAM_p.Write(0);
  const uint32_t cfg = m_SM_CONFIG_REG.Read();
  if (cfg != c) {
    Raise(ALG_ERR_ASSERT, 1467, "SM_COUNT_REG verify fail");
    return;
  }
  const uint32_t count = parms->PageSize & 0xFFFF;
  m_SM_XFER_REG.Write(count);
  m_FPGA_BRAM_p.Write(0);
  const uint32_t xfer = m_SM_XFER_REG.Read();
  if (xfer != count) {
    Raise(ALG_ERR_ASSERT, 1473, "m_SM_START_ADDR_REG verify fail");
    return;
  }
  plat::DebugPrintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
                    static_cast<int>(xfer & 0xFFFF), static_cast<int>(cfg & 7),
                    static_cast<int>((cfg >> 4) & 1), static_cast<int>((cfg >> 12) & 7));

  if ((m_usFPGAVersion == 0xF110 || m_usFPGAVersion == 0xF111) && m_ucFPGARevision >= 6) {
    // The delay is given in microseconds and counted at 48 MHz, so 10 becomes 480 clocks. Other
    // FPGAs have no such delay, and a non-zero request there just prints a warning.
    m_SM_BUSYWAIT_REG.Write(parms->uSdelayBusyPoll * 48);
    plat::DebugPrintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n",
                      static_cast<int>(m_SM_BUSYWAIT_REG.Read()));
  } else if (parms->uSdelayBusyPoll != 0) {
    plat::DebugPrintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                      static_cast<int>(parms->uSdelayBusyPoll));
  }
}

// Resets the state machine and checks that control, compare result and bit-error registers all
// read zero. Writing 0 to the control register also drops the data-input selection, so
// SM_SetSwitchMask has to come after this call.
void NANDHardwareAPI::SM_Clear() {
  m_SM_CTRL_REG.Set(kSmClear);
  // Hold the clear for one tick of the free-running counter (a wrap from
  // 0xFFFF to 0 is a tick too).
  const plat::Reg16 counter(kFreeRunCounterAddr);
  const uint16_t t0 = counter.Read();
  for (uint32_t i = 0; i < kCounterTickPolls && counter.Read() == t0; ++i) {
  }
  m_SM_CTRL_REG.Write(0);
  m_SM_XFER_REG.Write(0);

  if (m_SM_CTRL_REG.Read() & kSmBusy) {
    Raise(ALG_ERR_ASSERT, 1653, "Clear: SM busy fail");
  } else if (m_SM_CTRL_REG.Read() != 0) {
    Raise(ALG_ERR_ASSERT, 1656, "Clear: SM reset failed");
  } else if (m_SM_COMP_Q_REG.Read() != 0) {
    Raise(ALG_ERR_ASSERT, 1659, "Clear: Compare result reset failed");
  } else if (m_SM_BITERR_REG.Read() != 0) {
    Raise(ALG_ERR_ASSERT, 1662, "Clear: BitError result reset failed");
  }
}

void NANDHardwareAPI::SM_SetNandAddr(const uint32_t* addr, bool second) {
  // Five words are written, whatever the number of address bytes in use, so addr must point to at
  // least five. The second set starts eight words on.
  plat::RegWriteBlock32((m_FPGA_AddrRAM_p + (second ? 8u : 0u)).addr, addr, 5);
}

// Loads one page into the chosen half of the page RAM and returns the handle just past the last
// word written, where more data such as a spare area can follow. Source bytes are taken
// big-endian, the first one in the top byte. The source needs no alignment of its own count: a
// tail of 1 to 3 bytes is padded.
plat::Reg32 NANDHardwareAPI::CopyData2BRAM(const uint8_t* src, bool second, uint32_t nBytes) {
  plat::Reg32 dst = m_FPGA_BRAM_p;
  if (second) {
    // Before revision 4 the second half sits 0x1000 bytes into the same bank; the addend is in
    // 32-bit words. Later revisions and the streaming FPGA have a handle of their own for it.
    dst = (m_ucFPGARevision < 4 && !IsTWSupported()) ? m_FPGA_BRAM_p + (0x1000u / 4) : m_FPGA_BRAM3_p;
  }
  const uint32_t whole = nBytes / 4;
  uint32_t chunk[kChunkWords];
  uint32_t done = 0;
  while (done < whole) {
    const uint32_t k = whole - done < kChunkWords ? whole - done : kChunkWords;
    plat::BE32Copy(src + 4 * done, chunk, k);
    plat::RegWriteBlock32((dst + done).addr, chunk, k);
    done += k;
  }
  const uint32_t tail = nBytes & 3;
  if (tail != 0) {
    // The last word takes the remaining bytes; nothing beyond the source
    // buffer is read.
    uint8_t last[4] = {0, 0, 0, 0};
    // The unused low bytes stay zero: three remaining bytes 11 22 33 are stored as 0x11223300.
    for (uint32_t j = 0; j < tail; ++j) last[j] = src[4 * whole + j];
    (dst + whole).Write(plat::GetBE32(last));
    ++done;
  }
  return dst + done;
}

void NANDHardwareAPI::SM_StartTransfer(uint32_t n, bool second) {
  // The count takes the low 16 bits. For the second half, the address-set flag and the offset are
  // added: 2112 elements with offset 0x1000 give 0x30000840. The register must be written before
  // the start bit, which the callers set next.
  uint32_t x = n & 0xFFFF;
  if (second) x |= kXferSecond | (m_dwSecondHalfOffs << 16);
  m_SM_XFER_REG.Write(x);
  if (IsTWSupported()) m_TW_BRAMOFFS_REG.Write(second ? m_dwTWSecondHalfOffs : 0);
}

void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t n, bool second) {
  SM_StartTransfer(n, second);
  m_SM_CTRL_REG.Set(kSmStartProg);
}

// Starts the compare and returns 0 at once; that is no verdict. The outcome has to be fetched with
// SM_VerData_GetResult. Mode picks which of the two compare start bits is used.
int NANDHardwareAPI::SM_DataCompareBuff8(uint32_t n, bool second, bool mode) {
  SM_StartTransfer(n, second);
  m_SM_CTRL_REG.Set(mode ? kSmStartCompare : kSmStartCompare2);
  return 0;
}

// A result that did not come back to idle: the machine itself stuck (0xFF),
// or the DUTs that did not finish, flagged in both nibbles.
uint8_t NANDHardwareAPI::SM_TimeoutResult(const char* who, uint32_t status) {
  const uint32_t s = status & 0xFF;
  // The machine's own busy bit is tested first: status 0x31 gives 0xFF even though DUT bits are
  // set. Status 0x30 gives mask 3 and the result 0x33, so DUTs 0 and 1 show up in both nibbles.
  if (s & kSmBusy) {
    plat::DebugPrintf("%s: SM timeout\n", who);
    return 0xFF;
  }
  if (s & kSmNotFinished) {
    const uint32_t mask = (s & kSmNotFinished) >> 4;
    plat::DebugPrintf("%s: DUT timeout, mask 0x%X\n", who, mask);
    return static_cast<uint8_t>(mask | (s & kSmNotFinished));
  }
  plat::DebugPrintf("%s: unexpected failure \n", who);
  return 0xFF;
}

// Touches the clear bit alone, so unlike SM_Clear it keeps the data-input selection and checks
// nothing afterwards.
void NANDHardwareAPI::SM_ClearPulse() {
  m_SM_CTRL_REG.Set(kSmClear);
  m_SM_CTRL_REG.Clear(kSmClear);
}

// Polls until the whole status byte is zero and returns 0 for success. After a timeout the result
// is worked out from the last status read, and only then is the machine cleared for the next page.
uint8_t NANDHardwareAPI::SM_ProgData_GetResult() {
  const plat::Reg32 ctrl = m_SM_CTRL_REG;
  uint32_t s = 0;
  for (uint32_t i = 0; i < kProgPolls; ++i) {
    s = ctrl.Read() & 0xFF;
    if (s == 0) return 0;
  }
  const uint8_t result = SM_TimeoutResult("ProgData_GetResult", s);
  SM_ClearPulse();
  return result;
}

uint8_t NANDHardwareAPI::SM_VerData_GetResult() {
  const plat::Reg32 ctrl = m_SM_CTRL_REG;
  uint32_t s = 1;
  for (uint32_t i = 0; i < kVerPolls && s != 0; ++i) s = ctrl.Read() & 0xFF;
  uint32_t result = 0;
  if (s != 0) {
    result = SM_TimeoutResult("VerData_GetResult", s);
    // The compare result has to be collected before the clear pulse, because clearing also resets
    // that register. Mismatches already found are thereby merged with the DUTs that timed out.
    result |= m_SM_COMP_Q_REG.Read();
    SM_ClearPulse();
  }
  result |= m_SM_COMP_Q_REG.Read();
  // Any bit above the low byte cannot be a DUT result, so the value is reported as invalid before
  // it would be cut to eight bits.
  if (result > 0xFF) {
    plat::DebugPrintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
    Raise(ALG_ERR_ASSERT, 2026, "VerData_GetResult: invalid SM_COMP_Q_REG");
  }
  return static_cast<uint8_t>(result);
}

// Passes the bus lines over to the accelerator using the masks prepared by InitPins and
// SM_InitNandParameters, so both must have run. SM_ResetSwitchMask gives the lines back, which the
// standard bus path needs.
void NANDHardwareAPI::SM_SetSwitchMask(int mux, int inputSel) {
  m_SM_SWMASK1_REG.Write(m_dwSwitchMask[0]);
  m_SM_SWMASK2_REG.Write(m_dwSwitchMask[1]);
  m_SM_SWMASK3_REG.Write(m_dwSwitchMask[2]);
  TW_DataInputSel(inputSel);
  TW_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
  m_SM_SWMASK1_REG.Write(0);
  m_SM_SWMASK2_REG.Write(0);
  m_SM_SWMASK3_REG.Write(0);
  TW_DataInputSel(0);
  TW_SetBRAM_Mux(0);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
  if (on) {
    m_SM_CONFIG_REG.Set(kCfgInterleavedVerify);
  } else {
    m_SM_CONFIG_REG.Clear(kCfgInterleavedVerify);
  }
}

// ---------------------------------------------------------------------------
// Streaming engine

void NANDHardwareAPI::TW_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t n, uint32_t ramOffset, bool mode,
                                 bool setCounts, bool second) {
  if (m_SM_CTRL_REG.Read() & kSmBusy) {
    Raise(ALG_ERR_ASSERT, 1798, "TW_StartOp: SM is busy!");
    return;
  }
  const bool x16 = m_ucDataWidth == 16;
  if (setCounts) {
    // The stream counts bytes while n counts device elements, so a 16-bit device needs twice n.
    const uint32_t count = x16 ? 2 * n : n;
    m_MS_PAGECNT1_REG.Write(count);
    m_MS_PAGECNT2_REG.Write(count);
  }
  m_SM_XFER_REG.Write((n & 0xFFFF) | (second ? kXferSecond : 0));
  // The offset wraps round the page RAM, then is halved for 16-bit devices because the register
  // counts elements. With a RAM of 0x4800 bytes, offset 0x5000 becomes 0x800, or 0x400 for 16-bit.
  uint32_t offs = ramOffset % TW_PAGE_RAM_SIZE;
  if (x16) offs /= 2;
  m_TW_BRAMOFFS_REG.Write(offs);
  if (op == AlgorithmTypes::PROGRAM) {
    m_SM_CTRL_REG.Set(kSmStartProg);
  } else if (op == AlgorithmTypes::BLANKCHECK || op == AlgorithmTypes::VERIFY) {
    m_SM_CTRL_REG.Set(mode ? kSmStartCompare : kSmStartCompare2);
  }
}

void NANDHardwareAPI::TW_CopyBRAMBuffer(uint8_t* dst, uint32_t nBytes, uint32_t byteOffset, bool setCounts) {
  if (nBytes % 4 != 0) {
    Raise(ALG_ERR_ASSERT, 1866, "assert failed: (nBytes%4)==0");
    return;
  }
  if (byteOffset % 4 != 0) {
    Raise(ALG_ERR_ASSERT, 1867, "assert failed: (byte_addr%4)==0");
    return;
  }
  if (setCounts) {
    m_MS_PAGECNT1_REG.Write(nBytes);
    m_MS_PAGECNT2_REG.Write(nBytes);
  }
  // Runs of words up to the ring's end, then on from its start.
  uint32_t chunk[kChunkWords];
  uint32_t words = nBytes / 4;
  uint32_t offs = byteOffset % TW_PAGE_RAM_SIZE;
  while (words > 0) {
    // A run ends at the ring's end, the requested length or the chunk size, whichever comes first.
    // Reading 0x800 bytes from offset 0x4400 of a 0x4800-byte ring takes 256 words up to the end
    // and then 256 from offset 0.
    uint32_t k = (TW_PAGE_RAM_SIZE - offs) / 4;
    if (k > words) k = words;
    if (k > kChunkWords) k = kChunkWords;
    plat::RegReadBlock32(kStreamReadWindowAddr + offs, chunk, k);
    for (uint32_t j = 0; j < k; ++j) plat::PutBE32(dst + 4 * j, chunk[j]);
    dst += 4 * k;
    words -= k;
    offs = (offs + 4 * k) % TW_PAGE_RAM_SIZE;
  }
}

void NANDHardwareAPI::TW_MassStorageSetBRAMAddr(uint32_t addr) {
  char text[32];
  if (m_MS_CTRL_REG.Read() & kMsBusy) {
    Raise(ALG_ERR_PARAMETER, 2615, "SM_BUSY\n");
    return;
  }
  // The register takes twice the given address. As the check below masks off the low three bits of
  // the read-back, addr has to be a multiple of 4, or the comparison fails.
  const uint32_t want = addr * 2;
  m_MS_BRAMADDR_REG.Write(want);
  for (int i = 0; i < 10; ++i) {
    if (m_MS_CTRL_REG.Read() & kMsBusy) {
      snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
      Raise(ALG_ERR_PARAMETER, 2628, text);
      return;
    }
  }
  // The value must stay put over 10000 reads; a single deviation is raised with the read at which
  // it occurred.
  for (int i = 0; i < 10000; ++i) {
    if ((m_MS_BRAMADDR_REG.Read() & ~7u) != want) {
      snprintf(text, sizeof text, "i=%03d\n", i);
      Raise(ALG_ERR_PARAMETER, 2638, text);
      return;
    }
  }
}

// Sets the page count and starts the load in one write, after making sure the engine is idle.
// Pages has to be 1 to 64: the six-bit field would turn 65 into 1 page and 0 into 64. The overload
// below takes a bool, so the argument's type decides which of the two runs.
void NANDHardwareAPI::SD_MassStorageLoad(int pages) {
  const uint32_t v = m_MS_CTRL_REG.Read();
  if (v & kMsBusy) {
    Raise(ALG_ERR_PARAMETER, 2506, nullptr);
    return;
  }
  const uint32_t n = (static_cast<uint32_t>(pages - 1) << kMsPagesShift) & kMsPagesMask;
  m_MS_CTRL_REG.Write((v & ~kMsPagesMask) | n | kMsStart);
}

// Picks the buffer half and starts the load with the page count already in the register. There is
// no busy check here, so the caller has to wait with SD_MassStorageWaitDone first. The half is set
// in a separate write before the start bit.
void NANDHardwareAPI::SD_MassStorageLoad(bool half) {
  if (half) {
    m_MS_CTRL_REG.Set(kMsHalf);
  } else {
    m_MS_CTRL_REG.Clear(kMsHalf);
  }
  m_MS_CTRL_REG.Set(kMsStart);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages) {
  const uint32_t n = (static_cast<uint32_t>(pages - 1) << kMsPagesShift) & kMsPagesMask;
  m_MS_CTRL_REG.Write((m_MS_CTRL_REG.Read() & ~kMsPagesMask) | n);
}

// Waits for the load to end and then reports at most one error, a timeout first and the three
// error bits in rising order. The bits are taken from the same read that showed the engine idle.
void NANDHardwareAPI::SD_MassStorageWaitDone() {
  const plat::Reg32 ms = m_MS_CTRL_REG;
  uint32_t v = ms.Read();
  for (uint32_t i = 1; i < kMsWaitPolls && (v & kMsBusy); ++i) v = ms.Read();
  if (v & kMsBusy) {
    Raise(ALG_ERR_PARAMETER, 2543, nullptr);
  } else if (v & kMsErr1) {
    Raise(ALG_ERR_PARAMETER, 2550, nullptr);
  } else if (v & kMsErr2) {
    Raise(ALG_ERR_PARAMETER, 2555, nullptr);
  } else if (v & kMsErr3) {
    Raise(ALG_ERR_PARAMETER, 2560, nullptr);
  }
}

void NANDHardwareAPI::TW_SetBRAM_Mux(int mux) {
  // Every value but 2 leaves the mux bits at zero. An unsupported value is thus written as mux 0
  // before it is reported.
  uint32_t v = m_MS_CTRL_REG.Read() & ~kMsMuxMask;
  if (mux == 2) v |= kMsMux2;
  m_MS_CTRL_REG.Write(v);
  if (mux != 0 && mux != 2) Raise(ALG_ERR_ASSERT, 2580, "assert failed: false");
}

void NANDHardwareAPI::TW_MassStorageSetAddrWrapMode(int on) {
  if (on != 0) {
    m_MS_CTRL_REG.Set(kMsWrap);
  } else {
    m_MS_CTRL_REG.Clear(kMsWrap);
  }
}

int NANDHardwareAPI::TW_MassStorageGetCurrentBRAMBuffer() {
  return (m_MS_CTRL_REG.Read() & kMsHalf) ? 1 : 0;
}

void NANDHardwareAPI::TW_DataInputSel(int sel) {
  if (sel == 0) {
    m_SM_CTRL_REG.Clear(kSmDataInputSel);
  } else if (sel == 1) {
    m_SM_CTRL_REG.Set(kSmDataInputSel);
  } else {
    Raise(ALG_ERR_ASSERT, 2657, "assert failed: false");
  }
}

// Returns the streaming engine to its idle set-up: no address wrap, bus lines given back, mux and
// data input at 0 and the page count at 16, stored as 15.
void NANDHardwareAPI::TW_Reset() {
  TW_MassStorageSetAddrWrapMode(0);
  SM_ResetSwitchMask();
  SD_MassStorageSetNumPages(16);
}
