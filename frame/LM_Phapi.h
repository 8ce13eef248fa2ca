// Platform services: the module's single layer between the algorithm code and
// the programmer. It keeps the registered host interface, learns the FPGA's
// register addresses and the controller board once, sets the FPGA access
// wait states in the processor's memory controller, answers which DUTs are
// switched on, records failing sockets, lends memory from a fixed aligned
// arena in last-in-first-out order, and raises errors through the host.
//
// DUT d is device position d = 0..3; messages number sockets 4 - d.
#pragma once

#include <cstdint>

#include "frame/AlgorithmTypes.h"
#include "frame/ProgAPI.h"
#include "platform/RegAccess.h"

// Errors raised through the host: code, source line, source file name
// (no directory, no extension) and a message or null.
enum ALG_ERROR_E : uint32_t {
  ALG_ERR_BUFFER_ARENA = 31,   // aligned arena exhausted
  ALG_ERR_ASSERT = 32,         // internal consistency check failed
  ALG_ERR_NOT_SUPPORTED = 33,  // operation or pin assignment not supported
  ALG_ERR_BOARD_TYPE = 37,     // controller board type undetermined or unknown
  ALG_ERR_VALUE_RANGE = 39,    // register field value out of range
  ALG_ERR_ADDRESS_RANGE = 40,  // block or page number out of range
  ALG_ERR_IMAGE_SIZE = 41,     // image larger than the scheme's space
  ALG_ERR_WORKSPACE = 545,     // host work space too small or a value missing
  ALG_ERR_INTERNAL = 552,      // internal error or unsupported layout
  ALG_ERR_PARAMETER = 553,     // bad or missing setting, image or parameter
  ALG_ERR_TW_SEEK = 689,       // image stream seek refused
};

// Memory-controller map (offsets from ReadSpr638()): chip-select base and
// option registers 0 and 3.
constexpr uint32_t kMemCtlBR0 = 0x100;
constexpr uint32_t kMemCtlOR0 = 0x104;
constexpr uint32_t kMemCtlBR3 = 0x118;
constexpr uint32_t kMemCtlOR3 = 0x11C;
// The FPGA's window as a chip-select base (top 12 bits).
constexpr uint32_t kFpgaWindowBase = 0xFA400000u;

// Host register selectors the platform services ask for.
constexpr int kRegSelModeReg = 5;
constexpr int kRegSelSktCtrl = 6;
constexpr int kRegSelOscCtrl = 8;
constexpr int kRegSelFpgaVer = 12;
constexpr int kRegSelOscFreq = 21;
constexpr int kRegSelNandMode = 26;

// Arena limits.
constexpr unsigned kPsHeapSize = 14336;
constexpr int kPsMaxElements = 13;

// The arena (module statics). pPsElements[0] is the arena start raised to a
// multiple of 4; entry k is the end of the k-th live block, where block k+1
// starts. Blocks are 4-byte aligned and contiguous; the buffer itself is
// aligned for any object, so objects whose sizes are multiples of their
// alignment (all classes placed here) stay aligned on a 64-bit host too.
extern uint8_t PsHeapBuff[kPsHeapSize];
extern uint8_t* pPsElements[kPsMaxElements + 1];
extern int pPSCurPtrNum;

constexpr int kMaxInitCallbacks = 10;
constexpr int kMaxSocketNum = 4;

struct SocketFailStatus {
  AlgorithmTypes::DEV_OP_E op;
  uint64_t address;  // block << 12 | page
};

class LM_Phapi {
 public:
  LM_Phapi();
  ~LM_Phapi();
  LM_Phapi(const LM_Phapi&) = delete;
  LM_Phapi& operator=(const LM_Phapi&) = delete;

  static FlashProgAPI* m_flashapi_p;
  static bool m_initialized;

  // Registration: null does nothing; the first registration initialises,
  // later ones only replace the pointer.
  static void LMRegisterAPI(FlashProgAPI* api);
  void Initialize();
  // Initialises when not yet done and a host is registered.
  void InitCheck();

  // Memory controller and FPGA.
  void SetFPGAAccessWS(int waitStates);  // -1 restores the detected value
  void SetNandLegacyMode(bool on);

  // DUT masks: bit d = DUT d switched on / the same bits reversed.
  uint16_t ActiveDUTMaskGet();
  uint16_t ActiveSocketMaskGet();

  // Socket fail status, per DUT.
  void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint64_t address);
  void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, uint64_t& address);
  void SocketFailStatusClear();

  // Arena: blocks in last-in-first-out order; a release frees the most
  // recently allocated block whatever block is named.
  static void* AlignedBufGet(unsigned size);
  static void AlignedBufFree(void* buffer);

  // With a host: the host's raise, which does not return. Without one:
  // prints the error on the debug port and returns.
  void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message);

  // One event-log line per piece: cut at line ends, pieces of at most 85.
  void Post2EvtLog(const char* text);

  // Further services.
  uint16_t FPGAVerGet();
  void EnableHWByteSwap(bool on);
  void EnableAddressShift(bool on);
  void Set32BitAddressShift(int mode);
  bool ActiveReadDUTGet(uint16_t& dut);
  bool ActiveReadSocketGet(uint16_t& socket);
  void SetGNGWSBit(bool on);
  void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
  void SetGangSktMode(uint16_t mask);
  void SetSingleSktMode(uint16_t n);
  void ScopePinSet(bool on);
  uint32_t ClockMS();
  void InitCallbackSet(void (*callback)());

  // Memory-tracking list.
  void AddMallocInfo(void* pointer, int line, const char* file);
  void RemoveMallocInfo(void* pointer);
  void DumpMallocInfo();
  int MallocInfoCount() const;

  // What initialisation learnt.
  int BoardTypeGet() const { return m_boardType; }
  int SavedWaitStatesGet() const { return m_savedWaitStates; }
  bool DebugToEvtLog() const { return m_debugToEvtLog; }
  plat::Reg16 SktCtrlReg() const { return m_sktCtrlReg_p; }
  plat::Reg16 ModeReg() const { return m_modeReg_p; }
  plat::Reg32 OscCtrlReg() const { return m_oscCtrlReg_p; }
  plat::Reg32 OscFreqReg() const { return m_oscFreqReg_p; }
  plat::Reg16 NandModeReg() const { return m_nandModeReg_p; }
  plat::Reg32 FpgaVerReg() const { return m_fpgaVerReg_p; }
  plat::Reg16 ScopeReg() const { return m_scopeReg_p; }
  uint32_t SingleSktBase() const { return m_singleSktBase; }
  uint32_t GangSktBase() const { return m_gangSktBase; }
  uint32_t CompareDataAddr() const { return m_compareDataAddr; }
  uint32_t CompareMaskAddr() const { return m_compareMaskAddr; }

 private:
  // Option register of the FPGA's chip select on the detected board.
  plat::Reg32 FpgaOptionReg() const;

  int m_savedWaitStates;
  int m_boardType;  // 0 undetermined, 1 FPGA on chip select 3, 2 on chip select 0
  plat::Reg16 m_sktCtrlReg_p;
  plat::Reg16 m_modeReg_p;
  plat::Reg32 m_oscCtrlReg_p;
  plat::Reg32 m_oscFreqReg_p;
  plat::Reg16 m_nandModeReg_p;
  plat::Reg32 m_fpgaVerReg_p;
  plat::Reg16 m_scopeReg_p;
  uint32_t m_singleSktBase;
  uint32_t m_gangSktBase;
  uint32_t m_compareDataAddr;
  uint32_t m_compareMaskAddr;
  bool m_debugToEvtLog;
  SocketFailStatus m_sktFailStatus[kMaxSocketNum];

  void (*m_initCallBacks[kMaxInitCallbacks])();
  int m_nNumInitCB;
  uint32_t m_clockLast;
  uint32_t m_clockWrapOffset;
};

extern LM_Phapi theLM_Phapi;

// Plain functions for any code: each initialises the instance when needed
// (and possible), then forwards.
// Raises through the host (does not return then); with no host registered
// the error is printed and the call returns.
void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* message);
uint16_t ActiveDUTMaskGet();
uint16_t ActiveSocketMaskGet();
uint32_t SingleSktBaseAddrGet();
uint32_t GangSktBaseAddrGet();
int SysEvtChk();
void ScopePinSet(bool on);
// Formats into 1,000 bytes; to the event log when "Debug Messages in
// Eventlog" is set, else to the debug port.
void fc_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
