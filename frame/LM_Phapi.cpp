// Platform services. The instance is set up by the module's first static
// initialiser; it fetches the FPGA register addresses and detects the
// controller board at the first registration of a host.
#include "frame/LM_Phapi.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/Cpu.h"
#include "platform/DebugPort.h"

namespace {

constexpr const char* kFile = "LM_Phapi";

// Event-log lines go out in pieces of at most this many characters.
constexpr size_t kEvtLogPiece = 85;

struct MallocInfo {
  void* pointer;
  int line;
  char file[101];
};

// The memory-tracking list. Created by the module's static initialiser,
// freed by its static destructor.
std::vector<MallocInfo>* g_mallocInfo = nullptr;

uint16_t ReverseNibble(uint16_t v) {
  return static_cast<uint16_t>(((v & 1) << 3) | ((v & 2) << 1) | ((v & 4) >> 1) | ((v & 8) >> 3));
}

}  // namespace

alignas(16) uint8_t PsHeapBuff[kPsHeapSize];
uint8_t* pPsElements[kPsMaxElements + 1];
int pPSCurPtrNum = 0;

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
bool LM_Phapi::m_initialized = false;

LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi()
    : m_savedWaitStates(8),
      m_boardType(0),
      m_singleSktBase(0),
      m_gangSktBase(0),
      m_compareDataAddr(0),
      m_compareMaskAddr(0),
      m_debugToEvtLog(false),
      m_initCallBacks{},
      m_nNumInitCB(0),
      m_clockLast(0),
      m_clockWrapOffset(0) {
  for (SocketFailStatus& s : m_sktFailStatus) s = {AlgorithmTypes::NO_OP, 0};
  delete g_mallocInfo;
  g_mallocInfo = new std::vector<MallocInfo>;
}

LM_Phapi::~LM_Phapi() {
  delete g_mallocInfo;
  g_mallocInfo = nullptr;
}

// ---- Registration and initialisation ----

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
  if (!api) return;
  m_flashapi_p = api;
  if (!m_initialized) theLM_Phapi.Initialize();
}

void LM_Phapi::InitCheck() {
  if (!m_initialized && m_flashapi_p) Initialize();
}

void LM_Phapi::Initialize() {
  FlashProgAPI* host = m_flashapi_p;
  if (!host) return;  // nothing to learn from yet

  m_sktCtrlReg_p = plat::Reg16(host->HWRegAddrGet(kRegSelSktCtrl));
  m_modeReg_p = plat::Reg16(host->HWRegAddrGet(kRegSelModeReg));
  m_nandModeReg_p = plat::Reg16(host->HWRegAddrGet(kRegSelNandMode));
  m_fpgaVerReg_p = plat::Reg32(host->HWRegAddrGet(kRegSelFpgaVer));
  // The scope register sits at offset 0x000C of the socket control block.
  m_scopeReg_p = plat::Reg16((m_sktCtrlReg_p.addr & 0xFFFF0000u) | 0x000Cu);

  m_singleSktBase = host->SingleSktBaseAddrGet();
  m_gangSktBase = host->GangSktBaseAddrGet();
  m_compareDataAddr = host->CompareDataAddrGet();
  m_compareMaskAddr = host->CompareMaskAddrGet();
  m_oscCtrlReg_p = plat::Reg32(host->HWRegAddrGet(kRegSelOscCtrl));
  m_oscFreqReg_p = plat::Reg32(host->HWRegAddrGet(kRegSelOscFreq));

  // The board is known by which chip select carries the FPGA's window.
  const uint32_t immr = plat::ReadSpr638();
  if ((plat::RegRead32(immr + kMemCtlBR3) & 0xFFF00000u) == kFpgaWindowBase) {
    m_boardType = 1;
    m_savedWaitStates = static_cast<int>((plat::RegRead32(immr + kMemCtlOR3) >> 4) & 0xFu);
  } else if ((plat::RegRead32(immr + kMemCtlBR0) & 0xFFF00000u) == kFpgaWindowBase) {
    m_boardType = 2;
    m_savedWaitStates = static_cast<int>((plat::RegRead32(immr + kMemCtlOR0) >> 4) & 0xFu);
  } else {
    m_boardType = 0;
    ExceptionThrow(ALG_ERR_BOARD_TYPE, __LINE__, kFile, "unable to determine Controller Board type");
    return;
  }

  uint32_t value = 0;
  if (host->SFValueGet("Debug Messages in Eventlog", &value)) m_debugToEvtLog = value != 0;

  SocketFailStatusClear();
  m_initialized = true;

  for (int i = 0; i < m_nNumInitCB; ++i) {
    if (!m_initCallBacks[i]) continue;
    plat::DebugPrintf("LM_Phapi: InitializeCallBack_%i\n", i);
    m_initCallBacks[i]();
  }
}

// ---- Memory controller and FPGA ----

plat::Reg32 LM_Phapi::FpgaOptionReg() const {
  return plat::Reg32(plat::ReadSpr638() + (m_boardType == 1 ? kMemCtlOR3 : kMemCtlOR0));
}

void LM_Phapi::SetFPGAAccessWS(int waitStates) {
  InitCheck();
  if (m_boardType == 0) {
    ExceptionThrow(ALG_ERR_BOARD_TYPE, __LINE__, kFile, "unknown Controller Board type");
    return;
  }
  if (waitStates == -1) waitStates = m_savedWaitStates;
  if (waitStates < 0 || waitStates > 15) {
    ExceptionThrow(ALG_ERR_VALUE_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  const plat::Reg32 optReg = FpgaOptionReg();
  optReg.Write((optReg.Read() & ~0xF0u) | (static_cast<uint32_t>(waitStates) << 4));
  if (m_boardType == 1) {
    const uint32_t v = optReg.Read();
    if (v & 0x8000u) {
      plat::DebugPrintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
      optReg.Write(v & ~0x8000u);
    }
  }
}

void LM_Phapi::SetNandLegacyMode(bool on) {
  InitCheck();
  if (on)
    m_nandModeReg_p.Set(1u << 4);
  else
    m_nandModeReg_p.Clear(1u << 4);
}

// ---- DUT masks ----

uint16_t LM_Phapi::ActiveDUTMaskGet() {
  InitCheck();
  return static_cast<uint16_t>((m_sktCtrlReg_p.Read() >> 12) & 0xFu);
}

uint16_t LM_Phapi::ActiveSocketMaskGet() {
  return ReverseNibble(ActiveDUTMaskGet());
}

// ---- Socket fail status ----

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint64_t address) {
  for (int d = 0; d < kMaxSocketNum; ++d) {
    if (dutMask & (1u << d)) m_sktFailStatus[d] = {op, address};
  }
}

void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, uint64_t& address) {
  if (dut < 0) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
    return;
  }
  if (dut >= kMaxSocketNum) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
    return;
  }
  op = m_sktFailStatus[dut].op;
  address = m_sktFailStatus[dut].address;
}

void LM_Phapi::SocketFailStatusClear() {
  for (SocketFailStatus& s : m_sktFailStatus) s = {AlgorithmTypes::NO_OP, 0};
}

// ---- Arena ----

void* LM_Phapi::AlignedBufGet(unsigned size) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(PsHeapBuff);
  if (pPSCurPtrNum == 0) pPsElements[0] = PsHeapBuff + (((start + 3u) & ~uintptr_t{3}) - start);
  if (pPSCurPtrNum >= kPsMaxElements) {
    theLM_Phapi.ExceptionThrow(ALG_ERR_BUFFER_ARENA, __LINE__, kFile, "too many elements allocated");
    return nullptr;
  }
  const uint64_t want = size == 0 ? 1u : size;
  uint8_t* const cur = pPsElements[pPSCurPtrNum];
  // Offsets, not pointers: a huge size must not wrap past the check.
  const uint64_t curOff = static_cast<uint64_t>(cur - PsHeapBuff);
  const uint64_t newOff = (curOff + want + 3u) & ~uint64_t{3};
  if (newOff > kPsHeapSize) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "unable to alloc %u bytes", size);
    theLM_Phapi.ExceptionThrow(ALG_ERR_BUFFER_ARENA, __LINE__, kFile, msg);
    return nullptr;
  }
  ++pPSCurPtrNum;
  pPsElements[pPSCurPtrNum] = PsHeapBuff + newOff;
  return cur;
}

void LM_Phapi::AlignedBufFree(void*) {
  // Only the count goes down: the most recent block is released.
  if (pPSCurPtrNum > 0)
    --pPSCurPtrNum;
  else
    plat::DebugPrintf("LM_Phapi::AlignedBufFree: no block allocated\n");
}

// ---- Errors ----

void LM_Phapi::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message) {
  if (m_flashapi_p) m_flashapi_p->ExceptionThrow(code, line, file, message);
  if (message)
    plat::DebugPrintf("Error at %s line %d: %s\n", file ? file : "", line, message);
  else
    plat::DebugPrintf("Error at %s line %d\n", file ? file : "", line);
}

// ---- Event log ----

void LM_Phapi::Post2EvtLog(const char* text) {
  if (!text || !m_flashapi_p) return;
  std::string copy(text);
  size_t pos = 0;
  const size_t n = copy.size();
  while (pos < n) {
    // A line ends at the first line feed, or at the first carriage return
    // when no line feed is left; the run of line ends after it is skipped.
    size_t end = copy.find('\n', pos);
    if (end == std::string::npos) end = copy.find('\r', pos);
    if (end == std::string::npos) end = n;
    // The whole run of line ends around the terminator ends the line, so a
    // CR LF pair leaves no CR behind.
    size_t stop = end;
    while (stop > pos && (copy[stop - 1] == '\r' || copy[stop - 1] == '\n')) --stop;
    for (size_t p = pos; p < stop; p += kEvtLogPiece) {
      const std::string piece = copy.substr(p, std::min(kEvtLogPiece, stop - p));
      if (!piece.empty()) m_flashapi_p->EvtLogWrite(piece.c_str());
    }
    pos = end;
    while (pos < n && (copy[pos] == '\n' || copy[pos] == '\r')) ++pos;
  }
}

// ---- Further services ----

uint16_t LM_Phapi::FPGAVerGet() {
  InitCheck();
  return static_cast<uint16_t>(m_fpgaVerReg_p.Read() & 0xFFFFu);
}

void LM_Phapi::EnableHWByteSwap(bool on) {
  InitCheck();
  if (on)
    m_sktCtrlReg_p.Set(1u << 11);
  else
    m_sktCtrlReg_p.Clear(1u << 11);
}

void LM_Phapi::EnableAddressShift(bool on) {
  InitCheck();
  // With the hardware byte swap on, the shift bit has the opposite sense.
  const bool swap = (m_sktCtrlReg_p.Read() & (1u << 11)) != 0;
  if (on == swap)
    m_nandModeReg_p.Set(1u << 1);
  else
    m_nandModeReg_p.Clear(1u << 1);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
  InitCheck();
  uint16_t v = static_cast<uint16_t>(m_nandModeReg_p.Read() & ~((1u << 10) | (1u << 1)));
  if (mode == 1) v = static_cast<uint16_t>(v | (1u << 10));
  if (mode == 0) v = static_cast<uint16_t>(v | (1u << 1));
  m_nandModeReg_p.Write(v);
}

bool LM_Phapi::ActiveReadDUTGet(uint16_t& dut) {
  InitCheck();
  dut = static_cast<uint16_t>(((m_sktCtrlReg_p.Read() >> 8) & 3u) + 1u);
  return (m_modeReg_p.Read() & (1u << 9)) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(uint16_t& socket) {
  uint16_t dut = 0;
  const bool single = ActiveReadDUTGet(dut);
  socket = static_cast<uint16_t>(5u - dut);
  return single;
}

void LM_Phapi::SetGNGWSBit(bool on) {
  InitCheck();
  if (on)
    m_modeReg_p.Set(1u << 7);
  else
    m_modeReg_p.Clear(1u << 7);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq) {
  InitCheck();
  if (on) {
    m_oscCtrlReg_p.Clear(1u << 31);
    m_oscFreqReg_p.Write((m_oscFreqReg_p.Read() & ~0x00FF0000u) | (uint32_t{freq} << 16));
    m_modeReg_p.Set(1u << 12);
  } else {
    m_modeReg_p.Clear(1u << 12);
    m_oscCtrlReg_p.Set(1u << 31);
  }
}

void LM_Phapi::SetGangSktMode(uint16_t mask) {
  InitCheck();
  if (mask > 15) {
    ExceptionThrow(ALG_ERR_VALUE_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  m_modeReg_p.Clear(1u << 9);
  m_sktCtrlReg_p.Write(static_cast<uint16_t>((m_sktCtrlReg_p.Read() & 0x0FFFu) | (mask << 12)));
}

void LM_Phapi::SetSingleSktMode(uint16_t n) {
  InitCheck();
  if (n > 4) {
    ExceptionThrow(ALG_ERR_VALUE_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  m_modeReg_p.Set(1u << 9);
  uint16_t v = static_cast<uint16_t>(m_sktCtrlReg_p.Read() & ~0xF300u);
  if (n >= 1) v = static_cast<uint16_t>(v | ((n - 1u) << 8) | (1u << (12 + n - 1)));
  m_sktCtrlReg_p.Write(v);
}

void LM_Phapi::ScopePinSet(bool on) {
  InitCheck();
  if (on)
    m_scopeReg_p.Set(1u << 7);
  else
    m_scopeReg_p.Clear(1u << 7);
}

uint32_t LM_Phapi::ClockMS() {
  // The target's clock counts microseconds in 32 bits and wraps.
  const uint32_t now = static_cast<uint32_t>(std::clock());
  if (now < m_clockLast) m_clockWrapOffset += 4294967u;
  m_clockLast = now;
  return now / 1000u + m_clockWrapOffset;
}

void LM_Phapi::InitCallbackSet(void (*callback)()) {
  if (m_nNumInitCB >= kMaxInitCallbacks) {
    plat::DebugPrintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
    return;
  }
  m_initCallBacks[m_nNumInitCB++] = callback;
}

// ---- Memory tracking ----

void LM_Phapi::AddMallocInfo(void* pointer, int line, const char* file) {
  if (!g_mallocInfo) return;
  MallocInfo info{pointer, line, {}};
  if (file) std::snprintf(info.file, sizeof info.file, "%s", file);
  g_mallocInfo->push_back(info);
}

void LM_Phapi::RemoveMallocInfo(void* pointer) {
  if (g_mallocInfo) {
    for (auto it = g_mallocInfo->begin(); it != g_mallocInfo->end(); ++it) {
      if (it->pointer == pointer) {
        g_mallocInfo->erase(it);
        return;
      }
    }
  }
  plat::DebugPrintf("DynPtrArray::Remove: element not in list\n");
}

void LM_Phapi::DumpMallocInfo() {
  plat::DebugPrintf("DumpMallocInfo:\n");
  if (!g_mallocInfo) return;
  for (const MallocInfo& m : *g_mallocInfo) {
    // The full pointer in hex: on this host it may exceed 32 bits.
    plat::DebugPrintf("MALLOC: p=0x%" PRIXPTR ", %s line %d\n", reinterpret_cast<uintptr_t>(m.pointer),
                      m.file, m.line);
  }
}

int LM_Phapi::MallocInfoCount() const {
  return g_mallocInfo ? static_cast<int>(g_mallocInfo->size()) : 0;
}

// ---- Plain functions ----

void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* message) {
  theLM_Phapi.InitCheck();
  theLM_Phapi.ExceptionThrow(code, line, file, message);
}

uint16_t ActiveDUTMaskGet() {
  return theLM_Phapi.ActiveDUTMaskGet();
}

uint16_t ActiveSocketMaskGet() {
  return theLM_Phapi.ActiveSocketMaskGet();
}

uint32_t SingleSktBaseAddrGet() {
  theLM_Phapi.InitCheck();
  return theLM_Phapi.SingleSktBase();
}

uint32_t GangSktBaseAddrGet() {
  theLM_Phapi.InitCheck();
  return theLM_Phapi.GangSktBase();
}

int SysEvtChk() {
  theLM_Phapi.InitCheck();
  return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

void ScopePinSet(bool on) {
  theLM_Phapi.ScopePinSet(on);
}

void fc_printf(const char* format, ...) {
  char buf[1000];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  theLM_Phapi.InitCheck();
  if (LM_Phapi::m_initialized && theLM_Phapi.DebugToEvtLog())
    theLM_Phapi.Post2EvtLog(buf);
  else
    plat::DebugWrite(buf);
}
