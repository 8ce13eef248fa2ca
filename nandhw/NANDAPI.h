// NANDHardwareAPI: the one object through which the NAND algorithm drives the
// devices in the four sockets (DUT 0..3) through the programmer's FPGA.
//
// Three ways to move page data, all built on the same register map:
//  - the standard path: the processor makes every bus cycle itself through the
//    gang data window (a write is one cycle on every enabled DUT; a read is one
//    cycle on every DUT, answering a mismatch word against the compare-data
//    register) and the per-DUT data and read-back registers;
//  - the accelerator state machine (FPGA 0xF110/0xF111/0xF112): the processor
//    fills one page-RAM half and one address set while the machine programs or
//    compares the page from the other, two halves used in turn;
//  - the streaming engine (FPGA 0xF112): the host's image stream fills a
//    page-RAM ring directly and the state machine works from the ring.
//
// The FPGA's register addresses come from the host; the accelerator block sits
// at fixed offsets from B, the control register's address with its low 16 bits
// cleared. Every access goes through the register access layer.
//
// Buffers are byte buffers in bus order: bus word i of a buffer is
// (b[2i] << 8) | b[2i+1], and a 32-bit page-RAM word holds four buffer bytes,
// the first in bits 31..24. The 16-bit buffer arguments follow that rule too.
#pragma once

#include <cstdint>
#include <exception>

#include "frame/AlgorithmTypes.h"
#include "frame/ProgAPI.h"
#include "platform/RegAccess.h"

// How the NAND algorithm configures the accelerator.
struct NAND_API_PARMS {
  uint32_t PageSize;         // main plus spare words per page (bus words)
  uint32_t NumAddrBytes;     // address cycles of a page access (3, 4 or 5)
  uint32_t DataWidth;        // 8 or 16
  uint32_t WaitStates;       // FPGA wait states
  bool TwoByteReadCmd;       // reads need the confirm command 30h
  uint32_t uSdelayBusyPoll;  // delay before the first busy poll, microseconds
};

// Streaming engine page-RAM ring size in bytes.
constexpr uint32_t TW_PAGE_RAM_SIZE = 0x4800;

// Control-register bit of an FPGA-driven pin: 1 << (pin - 160) for pins
// 160..191, else 0.
uint32_t GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
 public:
  // Fixed controller addresses outside the FPGA block.
  static constexpr uint32_t kMassStorageCtrlAddr = 0xFA800218u;
  static constexpr uint32_t kStreamPageCount1Addr = 0xFA800228u;
  static constexpr uint32_t kStreamPageCount2Addr = 0xFA800240u;
  static constexpr uint32_t kStreamReadWindowAddr = 0xFA824000u;
  static constexpr uint32_t kFreeRunCounterAddr = 0xFA20099Cu;

  // --- Creation (in the platform services' aligned arena) ---
  static NANDHardwareAPI* CreateObj();
  // Runs the destructor and returns the object's arena block; null: nothing.
  static void DeleteObj(NANDHardwareAPI* obj);

  NANDHardwareAPI();
  virtual ~NANDHardwareAPI();
  NANDHardwareAPI(const NANDHardwareAPI&) = delete;
  NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

  // --- Object, FPGA kinds, register map and pins ---
  // 1 when api is null (nothing else happens), else 0. Raises on FPGAs that
  // are too old or of an obsolete revision, and when a self test fails.
  int Initialize(FlashProgAPI* api, bool perSocketCE);
  void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
  void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
  void SetDataPins(uint16_t value, bool drive);
  void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t value);
  void ExtPinEnable(bool on);
  void SetFPGADefaults();
  void RestoreHWDefaults();
  // Puts the accelerator and the streaming engine back in the state every
  // operation starts from and ends in: the state machine stopped and
  // cleared, the switch masks reset (the standard path owns the bus), the
  // ring multiplexer, data input, wrap mode and page count at their
  // defaults. Runs while a raise unwinds, so it never raises itself; the
  // job's set-up (wait states, parameters, pins) is kept.
  void RestoreAfterRaise() noexcept;
  // Forwards to the host's ExceptionThrow (does not return with a host).
  void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message);

  bool IsDUTSpecificCESupported() const { return m_bSpeedUpInstalled && m_ucFPGARevision > 4; }
  bool SpeedUpInstalled() const { return m_bSpeedUpInstalled; }
  bool IsTWSupported() const { return m_ucTWRevision >= 2; }

  void FPGARegisterTest();
  void FPGATest_BRAM();

  // --- Standard bus path ---
  void SetCLE(bool on);
  void SetALE(bool on);
  // One address cycle, DUT d receiving addr[d] (four values).
  void AddrWriteSet(const uint16_t* addr);
  void DataWriteBuff8(const uint8_t* buf, uint32_t n);
  void DataWriteBuff16(const uint16_t* buf, uint32_t n);
  // Plain compares: OR of the n mismatch words.
  uint16_t DataCompareBuff8(const uint8_t* buf, uint32_t n);
  uint16_t DataCompareBuff16(const uint16_t* buf, uint32_t n);
  // Counting compares: mask of DUTs whose differing-bit count exceeds
  // `allowed`; out (may be null) word d = element index | count << 24 where
  // DUT d first went over.
  uint16_t DataCompareBuff8(const uint8_t* buf, uint32_t n, int allowed, uint32_t* out);
  uint16_t DataCompareBuff16(const uint16_t* buf, uint32_t n, int allowed, uint32_t* out);
  // One read cycle on one socket (the single-socket window).
  uint16_t SingleSktDataRead() const { return m_SingleSktData_p.Read(); }

  // --- Accelerator state machine ---
  void SM_InitNandParameters(const NAND_API_PARMS* parms);
  void SM_Clear();
  // Five address words into address set 1, or set 2 when second.
  void SM_SetNandAddr(const uint32_t* addr, bool second);
  // ceil(nBytes / 4) words into page-RAM half 1 (or 2); answers the first
  // page-RAM word after the copy.
  plat::Reg32 CopyData2BRAM(const uint8_t* src, bool second, uint32_t nBytes);
  void SM_DataWriteBuff8(uint32_t n, bool second);
  int SM_DataCompareBuff8(uint32_t n, bool second, bool mode);
  uint8_t SM_ProgData_GetResult();
  // Bits 3..0: DUTs that differed; bits 7..4: DUTs that did not finish.
  uint8_t SM_VerData_GetResult();
  void SM_SetSwitchMask(int mux, int inputSel);
  void SM_ResetSwitchMask();
  void SM_SetInterleavedVerify(bool on);

  // --- Streaming engine ---
  void TW_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t n, uint32_t ramOffset, bool mode, bool setCounts,
                  bool second);
  void TW_CopyBRAMBuffer(uint8_t* dst, uint32_t nBytes, uint32_t byteOffset, bool setCounts);
  void TW_MassStorageSetBRAMAddr(uint32_t addr);
  void SD_MassStorageLoad(int pages);
  void SD_MassStorageLoad(bool half);
  void SD_MassStorageSetNumPages(int pages);
  void SD_MassStorageWaitDone();
  void TW_SetBRAM_Mux(int mux);
  void TW_MassStorageSetAddrWrapMode(int on);
  int TW_MassStorageGetCurrentBRAMBuffer();
  void TW_DataInputSel(int sel);
  void TW_Reset();

  // --- Registers and state for the algorithm's own cycles ---
  plat::Reg16 GangDataReg() const { return m_GangSktData_p; }
  plat::Reg16 CompareDataReg() const { return m_CompareData_p; }
  plat::Reg16 DutDataReg(int dut) const { return m_DutDataReg_p[dut]; }
  plat::Reg16 DutReadReg(int dut) const { return m_DutReadReg_p[dut]; }
  plat::Reg16 DutDataSelReg() const { return m_DutDataSelReg_p; }
  plat::Reg16 NandModeReg() const { return m_NandModeReg_p; }
  plat::Reg32 CtrlReg() const { return m_CtrlReg_p; }
  // Four bits of bit-error count per DUT (DUT d in bits 4d+3..4d).
  uint32_t SM_BitErrorResultGet() const { return m_SM_BITERR_REG.Read(); }
  uint32_t SM_CompareResultGet() const { return m_SM_COMP_Q_REG.Read(); }

  uint16_t FPGAVersionGet() const { return m_usFPGAVersion; }
  uint8_t FPGARevisionGet() const { return m_ucFPGARevision; }
  uint8_t TWRevisionGet() const { return m_ucTWRevision; }
  uint8_t DataWidthGet() const { return m_ucDataWidth; }
  bool DutSpecificCEGet() const { return m_bDutSpecificCE; }
  uint32_t ALEMaskGet() const { return m_dwALEMask; }
  uint32_t CLEMaskGet() const { return m_dwCLEMask; }
  uint32_t SwitchMaskValueGet(int i) const { return m_dwSwitchMask[i]; }
  uint32_t SecondHalfOffsetGet() const { return m_dwSecondHalfOffs; }
  uint32_t TWSecondHalfOffsetGet() const { return m_dwTWSecondHalfOffs; }
  uint32_t BRAMAddrGet() const { return m_FPGA_BRAM_p.addr; }
  uint32_t BRAM3AddrGet() const { return m_FPGA_BRAM3_p.addr; }
  uint32_t AddrRAMAddrGet() const { return m_FPGA_AddrRAM_p.addr; }
  FlashProgAPI* HostGet() const { return m_flashapi_p; }

 private:
  // Raise through the host with this file's name; returns only when no host
  // is registered anywhere (the platform services then just print).
  void Raise(uint32_t code, uint16_t line, const char* message);
  template <typename Elem, bool kWide>
  uint16_t CompareCounting(const Elem* buf, uint32_t n, int allowed, uint32_t* out);
  void SM_StartTransfer(uint32_t n, bool second);
  uint8_t SM_TimeoutResult(const char* who, uint32_t status);
  void SM_ClearPulse();

  plat::Reg16 m_SingleSktData_p;    // single-socket data window
  plat::Reg16 m_GangSktData_p;      // gang data window
  plat::Reg16 m_CompareData_p;      // compare-data register
  plat::Reg32 m_CtrlReg_p;          // chip enables, ALE/CLE, data drive (selector 4)
  plat::Reg16 m_DutDataReg_p[4];    // per-DUT data (selectors 0..3)
  plat::Reg16 m_DutReadReg_p[4];    // per-DUT read-back (selectors 13..16)
  plat::Reg16 m_DutDataSelReg_p;    // per-DUT data select (selector 7)
  plat::Reg16 m_NandModeReg_p;      // NAND mode (selector 26)
  plat::Reg16 m_RdWrRouteReg_p;     // OE/WE routing (selector 21)
  plat::Reg32 m_DriveReg_p;         // drive (selector 8)
  plat::Reg16 m_LegacyStrobeReg_p;  // legacy strobe (selector 9)
  plat::Reg16 m_ExtPinModeReg_p;    // external-pin mode (selector 5)
  plat::Reg32 m_ExtPinReg_p;        // external pins, B + 0xA8
  plat::Reg32 m_FPGA_BRAM_p;        // first page-RAM window
  plat::Reg32 m_FPGA_AddrRAM_p;     // address RAM: set 1 at word 0, set 2 at word 8
  plat::Reg32 m_FPGA_BRAM3_p;       // second page-RAM window
  plat::Reg32 m_SM_CTRL_REG;        // state-machine control and status
  plat::Reg32 m_SM_CONFIG_REG;      // state-machine configuration
  plat::Reg32 m_SM_XFER_REG;        // transfer: count, second-half flag and offset
  plat::Reg32 m_SM_SWMASK1_REG;     // switch mask 1 (data lines)
  plat::Reg32 m_SM_SWMASK2_REG;     // switch mask 2 (FPGA-driven control pins)
  plat::Reg32 m_SM_SWMASK3_REG;     // switch mask 3 (standard control pins)
  plat::Reg32 m_SM_PINROUTE_REG;    // pin routing
  plat::Reg32 m_SM_COMP_Q_REG;      // compare result
  plat::Reg32 m_SM_BITERR_REG;      // bit-error result
  plat::Reg32 m_SM_BUSYWAIT_REG;    // busy-poll delay, 48 MHz clocks
  plat::Reg32 m_MS_CTRL_REG;        // mass-storage control and status
  plat::Reg32 m_MS_PAGECNT1_REG;    // first stream page count
  plat::Reg32 m_MS_PAGECNT2_REG;    // second stream page count
  plat::Reg32 m_MS_BRAMADDR_REG;    // mass-storage page-RAM address
  plat::Reg32 m_TW_BRAMOFFS_REG;    // streaming page-RAM offset

  uint32_t m_dwTWSecondHalfOffs = 0;       // streaming second half, bus words
  uint32_t m_dwSwitchMask[3] = {0, 0, 0};  // data lines, FPGA pins, standard pins
  uint32_t m_dwALEMask = 0;
  uint32_t m_dwCLEMask = 0;
  uint32_t m_dwSecondHalfOffs = 0;  // accelerator second half, transfer-register units
  FlashProgAPI* m_flashapi_p = nullptr;
  PIN_NAME_E m_pinCE = PIN_NAME_E{};
  PIN_NAME_E m_pinWE = PIN_NAME_E{};
  PIN_NAME_E m_pinOE = PIN_NAME_E{};
  PIN_NAME_E m_pinALE = PIN_NAME_E{};
  PIN_NAME_E m_pinCLE = PIN_NAME_E{};
  uint16_t m_usFPGAVersion = 0;
  uint8_t m_ucFPGARevision = 0;
  uint8_t m_ucTWRevision = 0;
  uint8_t m_ucDataWidth = 8;
  bool m_bDutSpecificCE = false;
  bool m_bSpeedUpInstalled = false;
};

// Scope of one operation of the algorithm: when a raise leaves the scope,
// the FPGA is put back in its defaults (RestoreAfterRaise) before the raise
// goes on to the host, so that the phases after it (power-down at least)
// reach the devices on the standard path. A normal return leaves the FPGA
// as the operation left it; every operation ends in the defaults itself.
// Holds the owner's pointer member, which Initialize may set inside the
// scope.
class FpgaRaiseScope {
 public:
  explicit FpgaRaiseScope(NANDHardwareAPI* const& api)
      : m_api(api), m_raisesAtEntry(std::uncaught_exceptions()) {}
  ~FpgaRaiseScope() {
    if (m_api != nullptr && std::uncaught_exceptions() > m_raisesAtEntry) m_api->RestoreAfterRaise();
  }
  FpgaRaiseScope(const FpgaRaiseScope&) = delete;
  FpgaRaiseScope& operator=(const FpgaRaiseScope&) = delete;

 private:
  NANDHardwareAPI* const& m_api;
  const int m_raisesAtEntry;
};
