// StdNand: object, construction and initialisation, the device access
// primitives shared by every operation, power-up, power-down and the ID
// checks.
//
// Construction happens in the aligned arena before any host is known; the
// host arrives with ProgApiPtrSet and Initialize reads the job's settings,
// builds the hardware-access object and the bad-block scheme (both in the
// arena, once per object) and takes the host buffers that live until the
// destructor. Every device operation drives all four sockets at once through
// the gang window; a socket that fails is reported to the host through
// MisCompare, whose answer decides whether the others go on.

#include "stdnand/StdNand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"

namespace {

constexpr const char* kFile = "stdnand";
constexpr const char* kBBHandlingType = "Bad block handling type";
// The die of a DUT whose translated block lies outside the device.
constexpr uint32_t kNoDie = 0xFFFFFFFFu;

// Adapters on which the FPGA drives each socket's chip enable itself.
constexpr uint32_t kDutSpecificCEAdapters[25] = {
    0xA201, 0xA202, 0xA203, 0xA204, 0xA205, 0xA206, 0xA207, 0xA208, 0xA209, 0xA20A, 0xA20B, 0xA20C, 0xA20D,
    0xA20E, 0xA20F, 0xA210, 0xA211, 0xA212, 0xA213, 0xA214, 0xA215, 0xA216, 0xA217, 0xA218, 0xA219,
};
// The adapter whose SE line must be pin 169.
constexpr uint32_t kAdapterZeltor = 0xA301;
// The adapter on which programmer pin 179 is left alone.
constexpr uint32_t kAdapterNoPin179 = 0xA302;

constexpr PIN_NAME_E kPinWP = static_cast<PIN_NAME_E>(12);
constexpr PIN_NAME_E kPin179 = static_cast<PIN_NAME_E>(179);

bool IsDutSpecificCEAdapter(uint32_t code) {
  for (uint32_t c : kDutSpecificCEAdapters)
    if (c == code) return true;
  return false;
}

}  // namespace

// Static, so what StreamDecision sets for one object also holds for objects built later;
// IsSupported combines it with the hardware's own answer.
bool StdNand::bDisable_TW = false;
// Shared by every object and edited in place by Initialize when the device is 16 bits wide with a
// main area under 1024 words. The index is the word position in the spare area, and MARKCODE_END
// closes the list.
uint16_t StdNand::default_BBmark_16bitsmallpage[StdNand::kBBmarkTableLen] = {
    MARKCODE_BAD_UNLESS_WORD_FF, 0, 0, 0, 0, 0, MARKCODE_END,
};
const char* StdNand::strSFVerfiyAfterProg = "Verify After Programming";
const char* StdNand::strSFVerfiyLevel = "Verify Level";

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

namespace {

// Every member gets a defined value before the constructors fill them.
template <typename T>
void ZeroMember(T& m) {
  // Clears raw bytes, so it suits plain data members; one with virtual functions or owned
  // resources would be destroyed by it.
  std::memset(static_cast<void*>(&m), 0, sizeof(T));
}

}  // namespace

// This form has no pin fields, so it copies the parameters into the record with pins and fills in
// the control pins itself. Those numbers hold for the adapters in kDutSpecificCEAdapters alone; on
// another adapter it raises an error. CtorInit has to run before the test because it sets
// m_DutSpecificCE.
StdNand::StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParams* params,
                 bool use8BitBBMarking)
    : FlashAlg64(devParms, devPins, devSectors, AlgorithmTypes::ALGO_TYPE_FLASH_PAGING) {
  StdNandParamsPins p{};
  p.devBlocks = params->devBlocks;
  p.imgBlocks = params->imgBlocks;
  p.pagesPerBlock = params->pagesPerBlock;
  p.blkBadMax = params->blkBadMax;
  p.mainSize = params->mainSize;
  p.spareSize = params->spareSize;
  p.aleStyle = params->aleStyle;
  p.readTimeout = params->readTimeout;
  p.resetTimeout = params->resetTimeout;
  p.pinCE = static_cast<PIN_NAME_E>(8);
  InitMembers(p, nullptr, nullptr, 0, 0, 0, 0, 0, use8BitBBMarking);
  CtorInit();
  if (m_DutSpecificCE) {
    m_pinWE = static_cast<PIN_NAME_E>(166);
    m_pinOE = static_cast<PIN_NAME_E>(167);
    m_pinALE = static_cast<PIN_NAME_E>(165);
    m_pinCLE = static_cast<PIN_NAME_E>(164);
    m_pinSE = static_cast<PIN_NAME_E>(169);
  } else {
    Raise(ALG_ERR_INTERNAL, __LINE__, "Obsolete ctor used; please use Parameterset with Pins");
  }
}

// The three steps depend on their order: InitMembers copies the parameter record, CtorInit derives
// mark position and page size from those copies, and CheckSEPin looks at the copied pin and the
// adapter code. The constructors below follow the same pattern.
StdNand::StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParamsPins* params,
                 uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize,
                 bool use8BitBBMarking)
    : FlashAlg64(devParms, devPins, devSectors, AlgorithmTypes::ALGO_TYPE_FLASH_PAGING) {
  InitMembers(*params, nullptr, nullptr, areaBeg, imgBeg, areaEnd, imgEnd, totalSize, use8BitBBMarking);
  CtorInit();
  CheckSEPin();
}

StdNand::StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParamsPins* params,
                 NAND_OTP_Info* otpInfo, uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd,
                 uint32_t totalSize, bool use8BitBBMarking)
    : FlashAlg64(devParms, devPins, devSectors, AlgorithmTypes::ALGO_TYPE_FLASH_PAGING) {
  InitMembers(*params, otpInfo, nullptr, areaBeg, imgBeg, areaEnd, imgEnd, totalSize, use8BitBBMarking);
  CtorInit();
  CheckSEPin();
}

StdNand::StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParamsPins* params,
                 NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo, uint32_t areaBeg, uint32_t imgBeg,
                 uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize, bool use8BitBBMarking)
    : FlashAlg64(devParms, devPins, devSectors, AlgorithmTypes::ALGO_TYPE_FLASH_PAGING) {
  InitMembers(*params, otpInfo, dieInfo, areaBeg, imgBeg, areaEnd, imgEnd, totalSize, use8BitBBMarking);
  CtorInit();
  CheckSEPin();
}

// The form for large devices: it hands sector groups and 64-bit parameters to the base class
// instead of a sector list, and its area bounds are 64 bits wide from the start.
StdNand::StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                 NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo, DEVPARMS_64* parms64,
                 AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t areaBeg, uint64_t imgBeg, uint64_t areaEnd,
                 uint64_t imgEnd, uint64_t totalSize, bool use8BitBBMarking)
    : FlashAlg64(devParms, devPins, nullptr, algoType, groups, parms64) {
  InitMembers(*params, otpInfo, dieInfo, areaBeg, imgBeg, areaEnd, imgEnd, totalSize, use8BitBBMarking);
  CtorInit();
  CheckSEPin();
}

// Gives the members their start values and copies the parameter record, without calling the host,
// which is not known yet. CtorInit relies on the sizes, the data width and the marking flag stored
// here, so a new member that it reads must be set here first.
void StdNand::InitMembers(const StdNandParamsPins& p, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                          uint64_t areaBeg, uint64_t imgBeg, uint64_t areaEnd, uint64_t imgEnd,
                          uint64_t totalSize, bool use8BitBBMarking) {
  // Start from all zeros: pointers null, flags false, counts 0.
  m_bb_mgr_p = nullptr;
  m_nandApi_p = nullptr;
  m_ErrorBitsPerPage = m_ErrorBitsPerPageCur = 0;
  for (uint32_t& b : m_DutBitBudget) b = 0xFFFFFFFFu;
  m_DefaultBBMarkCompMask = m_BBMarkCompMask = 0;
  m_ReadyBitMask = 0x40;
  m_BadBlkmarkOffset = 0;
  m_FactoryMarkOffset = 0;
  m_FactoryMarkMask = 0;
  m_CheckBBMarkInDataFile = true;
  m_VerifyAfterProg = m_ResetBeforeProg = m_ResetBeforeRead = m_ForceOtpBlankCheck = false;
  m_CompareOverride = m_ReadRan = m_ProgFlag = false;
  m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = nullptr;
  m_MarkBadResult = 2;
  m_MarkBadCount = nullptr;
  m_MarkBadList = nullptr;
  m_PageBuf_p = nullptr;
  m_MarkBadPages = 0;
  m_InfoCopy_p = nullptr;
  // Holds the sockets that SetDutsState itself switched off, one bit per DUT. It brings back no
  // others, so a socket the host took out after a failure stays out.
  m_DutsOffMask = 0;
  m_FirstCallFlags = 0;
  m_pPageFreeStatus = nullptr;
  m_pBlockLastFreeSpaceBgnPage = nullptr;
  m_SkipFreePages = m_SkipLastFreeSpace = false;
  m_FreePageMark = 0;
  m_uSdelayBusyPoll = 0;
  m_PreProgFlags_p = nullptr;
  m_HardwareEcc = false;
  m_ExtraIdCount = 0;
  for (uint16_t& id : m_ExtraIds) id = 0xFFFF;
  ZeroMember(m_OwnDieInfo);

  // The parameter record.
  m_AleStyle = p.aleStyle;
  m_DevBlocks = p.devBlocks;
  m_ImgBlocks = p.imgBlocks;
  m_BlkBadMax = p.blkBadMax;
  m_DieAreaBeg = areaBeg;
  m_DieImgBeg = imgBeg;
  m_DieAreaEnd = areaEnd;
  m_DieImgEnd = imgEnd;
  m_TotalAreaSz = totalSize;
  m_BlockBase = p.blockBase;
  m_StreamPos = ~uint64_t{0};
  m_OtpInfo_p = otpInfo;
  m_PagesPerBlock = p.pagesPerBlock;
  m_MainSize = p.mainSize;
  m_SpareSize = p.spareSize;
  m_read_timeout = p.readTimeout;
  m_reset_timeout = p.resetTimeout;
  m_WaitStates = p.waitStates;
  m_pinCE = p.pinCE;
  m_pinWE = p.pinWE;
  m_pinOE = p.pinOE;
  m_pinALE = p.pinALE;
  m_pinCLE = p.pinCLE;
  m_pinSE = p.pinSE;
  m_BBSchemeSetting = p.bbSchemeSetting;
  m_DataWidth = m_devParms_p->dataWidth;
  m_VerifyEveryNth = 1;
  m_bUse8BitBadBlockMarking = use8BitBBMarking;
  m_DutSpecificCE = false;
  m_Initialized = false;
  m_DieInfo_p = dieInfo;
  // Zeroed here, set again by CtorInit.
  m_PageWords = m_PageBytes = 0;
  m_SchemeNumber = 0;
  m_Fill00InitialBB = false;
  m_BBMarkStyle = 0;
  m_BBDetection = 0;
  // The upper four bits flag the on-chip ECC state of all four DUTs as unknown, so the first
  // SetChipECC sends its setting even when the mask is 0.
  m_ChipEccState = 0xF0;
  m_SafetyIdCheckOff = false;
}

// The A9 in the message is hexadecimal for the 169 tested here. Needs m_pinSE, so it runs after
// InitMembers.
void StdNand::CheckSEPin() {
  if (m_devParms_p->adapterCode == kAdapterZeltor && m_pinSE != 169)
    Raise(ALG_ERR_INTERNAL, __LINE__, "m_pinSE must be A9 on adapter Zeltor");
}

// The second half of every constructor: derives the bad-block mark layout, the reset options and
// the page size from what InitMembers stored, and allocates the two per-DUT mark arrays.
void StdNand::CtorInit() {
  plat::DebugPrintf("StdNand CtorInit\n");
  // The flag is combined with the kind the constructor passed in; AlgoTypeGet hands out the low 16
  // bits of the result.
  m_algoType = static_cast<AlgorithmTypes::ALGO_TYPE_E>(static_cast<uint32_t>(m_algoType) |
                                                        AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF);

  m_SchemeNumber = 0;
  m_Fill00InitialBB = false;
  m_pPageFreeStatus = nullptr;
  m_pBlockLastFreeSpaceBgnPage = nullptr;
  m_BBMarkStyle = 0;
  m_BBDetection = 0;
  m_ChipEccState = 0xF0;
  m_SafetyIdCheckOff = false;

  // Where the bad-block mark sits in the spare area, and which bits of a
  // bus word it occupies.
  const uint32_t markInfo = m_devParms_p->bbMarkInfo;
  // Bit 15 says that the low 15 bits give the mark position: 8005h puts it at word 5. Without it
  // the position follows from the bus width. Bits set in the compare mask are left out of
  // comparisons, so FF00h judges just the low byte, the one an 8-bit device drives.
  if (markInfo & 0x8000u) {
    m_BadBlkmarkOffset = markInfo & 0x7FFFu;
    m_DefaultBBMarkCompMask = (m_DataWidth == 8) ? 0xFF00 : 0;
  } else if (m_DataWidth == 8) {
    m_BadBlkmarkOffset = 5;
    m_DefaultBBMarkCompMask = 0xFF00;
  } else if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) {
    m_BadBlkmarkOffset = 2;
    m_DefaultBBMarkCompMask = 0;
  } else {
    m_BadBlkmarkOffset = 0;
    m_DefaultBBMarkCompMask = 0;
  }
  // A separate copy of position and mask, because the bad-block scheme may later move
  // m_BadBlkmarkOffset to its own place while the factory mark stays where it is.
  m_FactoryMarkOffset = m_BadBlkmarkOffset;
  m_FactoryMarkMask = m_DefaultBBMarkCompMask;

  // Bits 0 and 2 ask for a device reset ahead of program and read commands; BlkAddSet carries it
  // out.
  m_ResetBeforeProg = (m_devParms_p->resetFlags & 0x1u) != 0;
  m_ResetBeforeRead = (m_devParms_p->resetFlags & 0x4u) != 0;
  m_DutSpecificCE = IsDutSpecificCEAdapter(m_devParms_p->adapterCode);

  m_PrimaryBadBlockInfo_p = nullptr;
  m_SecondaryBadBlockInfo_p = nullptr;
  m_ErrorBitsPerPage = 0;
  m_ErrorBitsPerPageCur = 0;
  // The empty parentheses zero both arrays, so the counts start at 0 and the list pointers at null
  // before the scheme fills them in GetBlocksToMarkBad.
  m_MarkBadCount = new int[kDuts]();
  m_MarkBadList = new uint32_t*[kDuts]();
  // Main and spare sizes count bus words. A 16-bit device with 1024 + 32 words has 1056 words and
  // 2112 bytes a page; on an 8-bit device the two numbers are equal.
  m_PageWords = m_MainSize + m_SpareSize;
  m_PageBytes = m_PageWords * (m_DataWidth / 8u);
  m_ReadRan = false;
  m_InfoCopy_p = nullptr;
  m_uSdelayBusyPoll = 0;
  m_ExtraIdCount = 0;
}

// Placement form: the object is built in the block it is given and nothing is allocated. The
// matching delete operators are empty, so deleting an object runs its destructor and leaves the
// arena's memory alone.
void* StdNand::operator new(size_t, void* block) {
  return block;
}
void StdNand::operator delete(void*, void*) {}
void StdNand::operator delete(void*) {}

namespace {
// Takes a block from the aligned arena and constructs the object in it. When the arena gives none,
// the result is null and no constructor has run, so callers of CreateObj have to test for null.
template <typename T, typename... Args>
T* BuildInArena(Args&&... args) {
  void* block = LM_Phapi::AlignedBufGet(sizeof(T));
  if (!block) return nullptr;
  return new (block) T(std::forward<Args>(args)...);
}
}  // namespace

// Each CreateObj overload mirrors one constructor, and the argument list passed on selects it. A
// new constructor parameter has to be added in both places, or the forwarding no longer compiles
// or picks another overload.
StdNand* StdNand::CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                            StdNandParams* params, bool use8BitBBMarking) {
  return BuildInArena<StdNand>(devParms, devPins, devSectors, params, use8BitBBMarking);
}
StdNand* StdNand::CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                            StdNandParamsPins* params, uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd,
                            uint32_t imgEnd, uint32_t totalSize, bool use8BitBBMarking) {
  return BuildInArena<StdNand>(devParms, devPins, devSectors, params, areaBeg, imgBeg, areaEnd, imgEnd,
                               totalSize, use8BitBBMarking);
}
StdNand* StdNand::CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                            StdNandParamsPins* params, NAND_OTP_Info* otpInfo, uint32_t areaBeg,
                            uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize,
                            bool use8BitBBMarking) {
  return BuildInArena<StdNand>(devParms, devPins, devSectors, params, otpInfo, areaBeg, imgBeg, areaEnd,
                               imgEnd, totalSize, use8BitBBMarking);
}
StdNand* StdNand::CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                            StdNandParamsPins* params, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                            uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd,
                            uint32_t totalSize, bool use8BitBBMarking) {
  return BuildInArena<StdNand>(devParms, devPins, devSectors, params, otpInfo, dieInfo, areaBeg, imgBeg,
                               areaEnd, imgEnd, totalSize, use8BitBBMarking);
}
StdNand* StdNand::CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORGROUPS* groups,
                            StdNandParamsPins* params, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                            DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t areaBeg,
                            uint64_t imgBeg, uint64_t areaEnd, uint64_t imgEnd, uint64_t totalSize,
                            bool use8BitBBMarking) {
  return BuildInArena<StdNand>(devParms, devPins, groups, params, otpInfo, dieInfo, parms64, algoType,
                               areaBeg, imgBeg, areaEnd, imgEnd, totalSize, use8BitBBMarking);
}

// The hardware object and the scheme go through their own DeleteObj because they too live in the
// arena. Host buffers go back through the host, so m_flashApi_p must still be valid at this point.
StdNand::~StdNand() {
  plat::DebugPrintf("StdNand dtor\n");
  if (m_nandApi_p) NANDHardwareAPI::DeleteObj(m_nandApi_p);
  m_nandApi_p = nullptr;
  if (m_bb_mgr_p) m_bb_mgr_p->DeleteObj();
  m_bb_mgr_p = nullptr;
  HostFree(m_PrimaryBadBlockInfo_p);
  HostFree(m_SecondaryBadBlockInfo_p);
  HostFree(m_PageBuf_p);
  // Frees the outer arrays only. The lists that m_MarkBadList points to are handed to the scheme's
  // CleanUpGetBlocksToMarkBad at power-down.
  delete[] m_MarkBadCount;
  delete[] m_MarkBadList;
  m_MarkBadCount = nullptr;
  m_MarkBadList = nullptr;
  // A power-up without its power-down leaves the pre-scan copy behind.
  delete[] m_InfoCopy_p;
  m_InfoCopy_p = nullptr;
  HostFree(m_pPageFreeStatus);
  HostFree(m_pBlockLastFreeSpaceBgnPage);
  HostFree(m_PreProgFlags_p);
}

// ---------------------------------------------------------------------------
// Small services
// ---------------------------------------------------------------------------

void StdNand::Raise(uint32_t code, uint16_t line, const char* message) {
  ExcErrorMsg(code, line, kFile, message);
}

// Formats into a fixed buffer, so text past 255 characters is cut off before it goes to Raise.
void StdNand::RaiseF(uint32_t code, uint16_t line, const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  Raise(code, line, text);
}

// A missing host counts as a failed allocation, so a call made before the host is known ends in
// Raise with the caller's message and not in a call through a null pointer.
void* StdNand::HostAlloc(uint32_t bytes, const char* message) {
  void* p = m_flashApi_p ? m_flashApi_p->MemAlloc(bytes) : nullptr;
  if (!p) Raise(ALG_ERR_PARAMETER, __LINE__, message);
  return p;
}

// Tolerates a null buffer and a missing host, in which case nothing is given back.
void StdNand::HostFreeRaw(void* buffer) {
  if (buffer && m_flashApi_p) m_flashApi_p->MemFree(buffer);
}

// False when there is no host or it does not know the setting. Callers put the default into *value
// beforehand, or test the result before they use the value.
bool StdNand::HostSetting(const char* name, uint32_t* value) {
  return m_flashApi_p && m_flashApi_p->SFValueGet(name, value) != 0;
}

void StdNand::EvtLog(const char* text) {
  if (m_flashApi_p) m_flashApi_p->EvtLogWrite(text);
}

// Text beyond 511 characters is cut off.
void StdNand::EvtLogF(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  EvtLog(text);
}

// One bit per DUT, bit 0 for DUT 0; the mask drops what lies beyond the four sockets.
uint32_t StdNand::ActiveDuts() {
  return ::ActiveDUTMaskGet() & 0x0Fu;
}

// Bits 11..8 hold the number of dies less one: 0 means a single die, 300h means four.
uint32_t StdNand::DieCount() const {
  return ((m_devParms_p->algFlags >> 8) & 0xFu) + 1;
}

bool StdNand::TwoCycleRead() const {
  return (m_devParms_p->accessFlags & 0x11u) != 0;
}

// Bus cycles. Commands and common address bytes go through the gang window
// with the latch line raised around the write.
void StdNand::CmdCycle(uint8_t cmd) {
  m_nandApi_p->SetCLE(true);
  m_nandApi_p->GangDataReg().Write(cmd);
  m_nandApi_p->SetCLE(false);
}

// Sends the same byte to all four DUTs. Where their blocks differ, AddrCyclePerDut is needed
// instead.
void StdNand::AddrCycle(uint8_t addr) {
  m_nandApi_p->SetALE(true);
  m_nandApi_p->GangDataReg().Write(addr);
  m_nandApi_p->SetALE(false);
}

void StdNand::CEHigh() {
  m_nandApi_p->PinSet(m_pinCE, PIN_LEVEL_HIGH);
}
void StdNand::CELow() {
  m_nandApi_p->PinSet(m_pinCE, PIN_LEVEL_LOW);
}
// Chip enable is active low: raising it ends the current access, and the pulse leaves the devices
// selected for the next command.
void StdNand::CEPulse() {
  CEHigh();
  CELow();
}

// A set bit takes that data line out of the comparison. BusyWait uses this to look at nothing but
// the ready bit.
void StdNand::CompareMaskSet(uint16_t mask) {
  plat::RegWrite16(m_cmpMaskAddr, mask);
}
uint16_t StdNand::CompareMaskGet() {
  return plat::RegRead16(m_cmpMaskAddr);
}
void StdNand::CompareDataSet(uint16_t value) {
  m_nandApi_p->CompareDataReg().Write(value);
}

// The value read is not device data but the outcome of comparing each DUT's data with the compare
// register under the mask: 0 means that all agree, and bit d is set when DUT d differs. The data
// itself comes from GetDutsValue after this read.
uint16_t StdNand::GangRead() {
  return m_nandApi_p->GangDataReg().Read();
}

// The expected value has to be in the register before the read, since the comparison is made
// during the bus read. Each call also moves the devices on to their next output byte.
uint16_t StdNand::GangCompare(uint16_t value) {
  CompareDataSet(value);
  return GangRead();
}

// One address cycle in which DUT d receives bytes[d]. With accessFlags bit
// 8 the cycle is written inline with the external interrupts masked, so no
// interrupt can run between loading the per-DUT registers and the latch.
void StdNand::AddrCyclePerDut(const uint8_t bytes[4]) {
  if (m_devParms_p->accessFlags & 0x100u) {
    const uint32_t saved = plat::IntMaskSave();
    for (int d = 0; d < kDuts; ++d) m_nandApi_p->DutDataReg(d).Write(bytes[d]);
    // While the select register is all ones, the single gang write below sends each DUT the
    // content of its own data register. The old selection is put back afterwards, or later gang
    // writes would go on sending per-DUT values instead of the common byte.
    const plat::Reg16 sel = m_nandApi_p->DutDataSelReg();
    const uint16_t old = sel.Read();
    sel.Write(0xFFFF);
    m_nandApi_p->SetALE(true);
    m_nandApi_p->GangDataReg().Write(0);
    m_nandApi_p->SetALE(false);
    sel.Write(old);
    for (int d = 0; d < kDuts; ++d) m_nandApi_p->DutDataReg(d).Write(0);
    plat::IntMaskRestore(saved);
  } else {
    const uint16_t values[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    m_nandApi_p->AddrWriteSet(values);
  }
}

// Counts column and row bytes together: style 0 has 1 + 2, style 1 has 1 + 3, styles 2 and 4 have
// 2 + 2, the remaining known ones 2 + 3. The 0 for an unknown style makes InitAPIParams raise an
// error.
uint32_t StdNand::AddrCycleCount() const {
  switch (m_AleStyle) {
    case 0:
      return 3;
    case 1:
    case 2:
    case 4:
      return 4;
    case 3:
    case 5:
    case 6:
    case 7:
      return 5;
    default:
      return 0;
  }
}

// Address bytes of a page access, one set per DUT: styles 0 and 1 carry one
// column byte, the others two; the row follows least significant byte first.
// Answers the index of the first cycle to send and how many.
void StdNand::BuildAddrCycles(const uint32_t* blocks, uint32_t page, uint16_t column, uint8_t cycles[6][4],
                              uint32_t& first, uint32_t& count, bool rowOnly) {
  const bool oneColumn = m_AleStyle <= 1;
  const uint32_t columnCycles = oneColumn ? 1 : 2;
  for (int d = 0; d < kDuts; ++d) {
    // The row is a page number counted over the whole die: block 5, page 3 with 64 pages a block
    // is 323, or 143h, sent as 43h, 01h, 00h. DUTs differ here because bad blocks shift each one's
    // physical block on its own.
    const uint32_t row = blocks[d] * m_PagesPerBlock + (page & 0xFFFFu);
    uint32_t i = 0;
    cycles[i++][d] = static_cast<uint8_t>(column);
    if (!oneColumn) cycles[i++][d] = static_cast<uint8_t>(column >> 8);
    cycles[i++][d] = static_cast<uint8_t>(row);
    cycles[i++][d] = static_cast<uint8_t>(row >> 8);
    cycles[i++][d] = static_cast<uint8_t>(row >> 16);
    if (!oneColumn) cycles[i++][d] = static_cast<uint8_t>(row >> 24);
  }
  // For a command that takes no column, such as a block erase, the column bytes are passed over: a
  // five-cycle style then starts at index 2 and sends 3 bytes. The comparison keeps the count from
  // wrapping below zero when the style gives 0 cycles.
  const uint32_t total = AddrCycleCount();
  first = rowOnly ? columnCycles : 0;
  count = total > first ? total - first : 0;
}

// Command with its address cycles, each DUT at its own block. Nothing at all
// goes out with an address style above 7.
void StdNand::SendCmdAddr(uint8_t cmd, const uint32_t* blocks, uint32_t page, uint16_t column, bool rowOnly) {
  if (m_AleStyle > 7) return;
  uint8_t cycles[6][4];
  uint32_t first = 0;
  uint32_t count = 0;
  BuildAddrCycles(blocks, page, column, cycles, first, count, rowOnly);
  CmdCycle(cmd);
  // Devices with bit 16 set get a chip-enable pulse between the command and its address.
  if (m_devParms_p->accessFlags & 0x10000u) CEPulse();
  for (uint32_t i = 0; i < count; ++i) AddrCyclePerDut(cycles[first + i]);
}

// ---------------------------------------------------------------------------
// Flash-algorithm interface: kind, support query, initialisation
// ---------------------------------------------------------------------------

AlgorithmTypes::ALGO_TYPE_E StdNand::AlgoTypeGet() {
  return static_cast<AlgorithmTypes::ALGO_TYPE_E>(static_cast<uint32_t>(m_algoType) & 0xFFFFu);
}

// The streaming query needs the hardware object, so it is valid after Initialize; before that it
// raises an error and answers false. The out pointer is cleared whatever the query.
bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
  if (out) *out = nullptr;
  switch (query) {
    case AlgorithmTypes::ALG_SUPPORT_PAGING:
      return true;
    case AlgorithmTypes::ALG_SUPPORT_TW:
      if (!m_nandApi_p) {
        Raise(ALG_ERR_INTERNAL, __LINE__, nullptr);
        return false;
      }
      return m_nandApi_p->IsTWSupported() && !bDisable_TW;
    default:
      return false;
  }
}

// Bits 3..0 stand for DUTs 0..3. The "Hardware ECC" setting turns all four on for every block,
// whatever the scheme answers.
uint8_t StdNand::QueryExpOnChipECCState(int block) {
  int state = m_bb_mgr_p->QueryExpOnChipECCState(block);
  if (m_HardwareEcc) state |= 15;
  return static_cast<uint8_t>(state);
}

// Fields not assigned below stay 0 through the memset. An address style without a cycle count is
// caught here, before the state machine could be set up with it.
void StdNand::InitAPIParams(NAND_API_PARMS* parms) {
  std::memset(parms, 0, sizeof *parms);
  parms->PageSize = m_MainSize + m_SpareSize;
  parms->NumAddrBytes = AddrCycleCount();
  if (parms->NumAddrBytes == 0) Raise(ALG_ERR_INTERNAL, __LINE__, "m_AleStyle invalid");
  parms->TwoByteReadCmd = TwoCycleRead();
  parms->DataWidth = m_DataWidth;
  parms->WaitStates = m_WaitStates;
  parms->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// Loads the page layout and timing into the FPGA's state machine, or does nothing when that is not
// installed. It runs at initialisation and again before each power-up, and it copies
// m_uSdelayBusyPoll, which therefore has to be worked out first.
void StdNand::SetUpAccelerator() {
  if (!m_nandApi_p->SpeedUpInstalled()) return;
  NAND_API_PARMS parms;
  InitAPIParams(&parms);
  m_nandApi_p->SetFPGADefaults();
  m_nandApi_p->SM_InitNandParameters(&parms);
}

void StdNand::_FLUSH_CACHE(void* address, uint32_t length) {
  // Flushes the data cache over the range, line by line (16-byte lines on
  // processor versions 80 and 32, else 32). Nothing in the module calls it,
  // and the FPGA shares no cached memory with the processor on this board,
  // so there is nothing to write back.
  (void)address;
  (void)length;
}

// Can run again on the same object: buffers and objects behind a null test are kept, while the
// job's settings are read anew. The order matters, as the hardware object serves the pin set-up,
// the scheme serves the detection style and pre-programming, and StreamDecision draws on nearly
// everything before it.
void StdNand::Initialize() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  plat::DebugPrintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
  FlashProgAPI* host = m_flashApi_p;

  // One byte per device block, in which bit d says that the block is bad on DUT d. The primary
  // table is the scan at power-up, the secondary one the scan at power-down, and PowerDown
  // compares them.
  if (!m_PrimaryBadBlockInfo_p)
    m_PrimaryBadBlockInfo_p =
        static_cast<uint8_t*>(HostAlloc(m_DevBlocks, "No enough memory m_PrimaryBadBlockInfo_p"));
  if (!m_SecondaryBadBlockInfo_p)
    m_SecondaryBadBlockInfo_p =
        static_cast<uint8_t*>(HostAlloc(m_DevBlocks, "No enough memory m_SecondaryBadBlockInfo_p"));

  VelAlgorithm::Initialize();

  if (!m_nandApi_p) m_nandApi_p = NANDHardwareAPI::CreateObj();
  if (!m_nandApi_p || m_nandApi_p->Initialize(host, m_DutSpecificCE) != 0)
    Raise(ALG_ERR_INTERNAL, __LINE__, "NandAPI initialize failed");

  uint32_t v = 0;
  // A limit that is not below the number of device blocks is ignored, and the one from the
  // parameter record stays.
  if (HostSetting("BB: max allowed", &v) && v < m_DevBlocks) m_BlkBadMax = v;

  // Sizes are in words here, so this is a 16-bit device with less than 2048 main bytes a page; its
  // marks are judged through the code table.
  const bool smallPage16 = m_DataWidth == 16 && m_MainSize < 1024;
  if (HostSetting("BB: mark position", &v) && v < m_SpareSize) {
    m_BadBlkmarkOffset = v;
    m_FactoryMarkOffset = v;
    // The table holds 32 codes before its end code; a position past them
    // (a spare area above 32 words) cannot be placed in it and would write
    // beyond it, so the table is left as loaded, whose first code judges
    // the word the scan reads first.
    if (smallPage16 && v < 32) {
      // With position 5, entry 5 is the one judged, the other 31 are skipped and entry 32 ends the
      // list.
      for (uint32_t i = 0; i < 32; ++i) default_BBmark_16bitsmallpage[i] = MARKCODE_SKIP;
      default_BBmark_16bitsmallpage[32] = MARKCODE_END;
      default_BBmark_16bitsmallpage[v] = MARKCODE_BAD_UNLESS_WORD_FF;
    }
  }

  // Starts from the default again, so a mask set by an earlier initialisation does not linger when
  // this job has none.
  m_BBMarkCompMask = m_DefaultBBMarkCompMask;
  // FFFFh would take every bit out of the comparison and no mark could be seen, so it counts as
  // not set. Devices with byte-wide marks keep their default mask.
  if (HostSetting("BB: mark mask", &v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
    m_BBMarkCompMask = static_cast<uint16_t>(v);
    if (smallPage16) {
      // Re-aim each judged code at the part of the word the mask leaves.
      int shift = -1;
      // The codes come in pairs, an odd and an even one for the whole word, the low byte and the
      // high byte. Mask FF00h leaves the low byte, so shift 2 turns code 2 into 4 and code 1 into
      // 3. For other masks shift stays -1 and the table is left alone.
      if (v == 0) shift = 0;
      if (v == 0xFF00) shift = 2;
      if (v == 0x00FF) shift = 4;
      for (uint32_t i = 0; i < 32 && shift >= 0; ++i) {
        uint16_t& c = default_BBmark_16bitsmallpage[i];
        if (c == 2 || c == 4 || c == 6) c = static_cast<uint16_t>(2 + shift);
        if (c == 1 || c == 3 || c == 5) c = static_cast<uint16_t>(1 + shift);
      }
    }
  }
  m_FactoryMarkMask = m_BBMarkCompMask;
  plat::DebugPrintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
                    static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset), m_BBMarkCompMask);

  // The delay is 50 times (2^n - 1) microseconds: n = 1 gives 50, n = 2 gives 150, n = 3 gives
  // 350.
  const uint32_t n = (m_devParms_p->resetFlags >> 8) & 0xFu;
  m_uSdelayBusyPoll = n == 0 ? 0 : 50u * (1u << n) - 50u;
  plat::DebugPrintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

  // Comes after the poll delay is known, because the state machine's parameters include it.
  SetUpAccelerator();
  m_nandApi_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);

  BadBlockMgr::GetAllBBSchemes();
  // Built once per object. The scheme receives the mark limit and sizes as they stand now, so the
  // settings that change them are read above.
  if (!m_bb_mgr_p) {
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = m_DevBlocks;
    p.img_blocks = m_ImgBlocks;
    p.pages_per_blk = m_PagesPerBlock;
    p.blk_bad_max = m_BlkBadMax;
    p.mainarea_sz = m_MainSize;
    p.spare_sz = m_SpareSize;
    p.flashapi_p = host;
    p.data_width = m_devParms_p->dataWidth;
    p.die_area_beg = static_cast<uint32_t>(m_DieAreaBeg);
    p.die_img_beg = static_cast<uint32_t>(m_DieImgBeg);
    p.die_area_end = static_cast<uint32_t>(m_DieAreaEnd);
    p.die_img_end = static_cast<uint32_t>(m_DieImgEnd);
    p.total_area_sz = static_cast<uint32_t>(m_TotalAreaSz);
    m_bb_mgr_p = BadBlockMgr::Construct(&p, const_cast<char*>(m_BBSchemeSetting));
    if (m_bb_mgr_p) {
      const uint32_t offset = m_bb_mgr_p->GetBadBlockMarkOffset();
      // Zero means that the scheme has no position of its own. Otherwise the low byte of its
      // answer replaces the one in use, while m_FactoryMarkOffset still names the factory's place.
      if (offset != 0) m_BadBlkmarkOffset = offset & 0xFFu;
      m_bb_mgr_p->Initialize();
      m_bb_mgr_p->NewImageDataNotify();
      m_Initialized = true;
    }
  }
  // m_Initialized is set once a scheme has been built, so this catches a scheme setting from which
  // Construct made nothing.
  if (!m_Initialized) Raise(ALG_ERR_PARAMETER, __LINE__, "Initialization failed");

  host->JobParamStrGet(19);

  v = 0;
  // The check is on unless the host has the setting and it is 0. It also governs the second scan
  // in PowerDown.
  m_CheckBBMarkInDataFile = !(HostSetting("Check BB Marker In DataFile", &v) && v == 0);

  if (HostSetting("Error bits allowed in one page", &v)) {
    m_ErrorBitsPerPage = m_ErrorBitsPerPageCur = v;
    EvtLogF("Error bits allowed in one page=%d", static_cast<int>(v));
    // The limit is 14 bits; the message has always named 16.
    if (v > 14) Raise(ALG_ERR_PARAMETER, __LINE__, "Error bits allowed in one page exceeds maximum of 16");
  }

  v = 0;
  m_ForceOtpBlankCheck = HostSetting("Force OTP Blank Check", &v) && v != 0;
  if (m_ForceOtpBlankCheck) plat::DebugPrintf("Force OTP Blank Check Enabled \n");

  // Without the setting the scheme number is 1, since a failed query is expected to leave the
  // preset in place. Zero stands for no bad-block management.
  v = 1;
  HostSetting(kBBHandlingType, &v);
  m_SchemeNumber = v;
  if (m_SchemeNumber == 0)
    plat::DebugPrintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

  v = 0;
  if (HostSetting("Fill00 to Initial BB", &v) && v != 0) {
    if (host->JobTypeGet() != 1)
      RaiseF(ALG_ERR_PARAMETER, __LINE__, "\"%s\" can only be used in Program Job", "Fill00 to Initial BB");
    m_Fill00InitialBB = true;
    plat::DebugPrintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
  }

  // The host numbers these registers 13 to 16 for DUTs 0 to 3. GetDutsValue reads them.
  for (int d = 0; d < kDuts; ++d) m_DutDataReg_p[d] = plat::Reg16(host->HWRegAddrGet(13 + d));

  m_ReadyBitMask = 0x40;
  if (m_devParms_p->accessFlags & 0x800000u) {
    // Bit 23 says that bits 22..20 give the number of the ready bit: D00000h selects bit 5, so the
    // mask becomes 20h. Without it the usual bit 6 is used.
    m_ReadyBitMask = static_cast<uint16_t>(1u << ((m_devParms_p->accessFlags >> 20) & 0x7u));
    plat::DebugPrintf("Ready Bit status is 0x%X\n", m_ReadyBitMask);
  }

  m_VerifyAfterProg = false;
  if (HostSetting(strSFVerfiyAfterProg, &v)) {
    EvtLogF("%s=%d", strSFVerfiyAfterProg, static_cast<int>(v));
    if (v == 0) {
      m_VerifyAfterProg = false;
    } else if (v == 1) {
      m_VerifyAfterProg = true;
    } else {
      RaiseF(ALG_ERR_PARAMETER, __LINE__, "Unexpected setting for %s", strSFVerfiyAfterProg);
    }
  }

  // The setting is a percentage and the member a step width: 25 percent checks one in 4, 50
  // percent one in 2, 100 percent each one. Other values are refused instead of being rounded.
  m_VerifyEveryNth = 1;
  if (HostSetting(strSFVerfiyLevel, &v)) {
    EvtLogF("%s=%d", strSFVerfiyLevel, static_cast<int>(v));
    switch (v) {
      case 10:
        m_VerifyEveryNth = 10;
        break;
      case 25:
        m_VerifyEveryNth = 4;
        break;
      case 50:
        m_VerifyEveryNth = 2;
        break;
      case 100:
        m_VerifyEveryNth = 1;
        break;
      default:
        RaiseF(ALG_ERR_PARAMETER, __LINE__, "Unexpected setting for %s", strSFVerfiyLevel);
    }
  }

  // The page buffer of an earlier initialisation goes back first.
  HostFree(m_PageBuf_p);
  m_PageBuf_p = static_cast<uint8_t*>(HostAlloc(m_PageBytes, "No enough memory m_PageBuf_p"));
  // FFh is what erased flash reads as; PowerDown puts the buffer back to the same content.
  std::memset(m_PageBuf_p, 0xFF, m_PageBytes);

  v = 0;
  m_SkipFreePages = HostSetting("Skip Free Pages", &v) && v != 0;
  v = 0;
  m_SkipLastFreeSpace = HostSetting("Skip Last Free Space", &v) && v != 0;
  // A new job analyses its image afresh: the records are zeroed below, so
  // the mark of what an earlier job analysed starts again too.
  m_FreePageMark = 0;
  if (m_SkipFreePages || m_SkipLastFreeSpace) {
    if (m_SkipFreePages)
      plat::DebugPrintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_SkipLastFreeSpace)
      plat::DebugPrintf(
          "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
          "programming\n");
    // The page record takes one bit per image page: 1024 blocks of 64 pages need 8192 bytes. The
    // second record takes one 16-bit page number per image block.
    const uint32_t freeBytes = m_ImgBlocks * m_PagesPerBlock / 8;
    const uint32_t lastBytes = m_ImgBlocks * 2;
    if (!m_pPageFreeStatus)
      m_pPageFreeStatus =
          static_cast<uint8_t*>(HostAlloc(freeBytes, "No enough space for m_pPageFreeStatus"));
    if (!m_pBlockLastFreeSpaceBgnPage)
      m_pBlockLastFreeSpaceBgnPage =
          static_cast<uint16_t*>(HostAlloc(lastBytes, "No enough space for m_pBlockLastFreeSpaceBgnPage"));
    // Both records are reset even when the buffers were kept from an earlier run, as their content
    // belongs to the former image.
    std::memset(m_pPageFreeStatus, 0, freeBytes);
    std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, lastBytes);
  }

  v = 0;
  HostSetting("bad block detection", &v);
  m_BBDetection = v;
  m_BBMarkStyle = BadBlockMgr::BBMARK_DEFAULT;
  // The scheme's own mark style is used on request only; otherwise blocks are judged by the
  // factory's marks, the default style.
  if (m_BBDetection != 0) {
    m_BBMarkStyle = static_cast<uint32_t>(m_bb_mgr_p->BB_QueryStyle());
    EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    EvtLog("Please NOT put on programmed chips and blank chips together!\n");
    switch (m_BBMarkStyle) {
      case BadBlockMgr::BBMARK_DEFAULT:
        EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n");
        break;
      case BadBlockMgr::BBMARK_PAGECHECK:
        EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n");
        break;
      case BadBlockMgr::BBMARK_TABLE:
        EvtLog("BBM Use BBMARK_TABLE BB mark style\n");
        break;
      default:
        Raise(ALG_ERR_PARAMETER, __LINE__, "Error: Unknown BB MARK STYLE");
    }
  }

  const uint32_t dies = DieCount();
  // A single die without a table gets one that spans the whole device, so the loops over
  // m_DieInfo_p need no special case. Several dies cannot be guessed from the block count, so
  // their table is mandatory.
  if (!m_DieInfo_p) {
    if (dies > 1) Raise(ALG_ERR_PARAMETER, __LINE__, "Error: No die info while die numbers > 1");
    m_OwnDieInfo.dieId = m_devParms_p->devId;
    m_OwnDieInfo.pinCE = m_pinCE;
    m_OwnDieInfo.firstBlock = 0;
    m_OwnDieInfo.lastBlock = m_DevBlocks - 1;
    m_DieInfo_p = &m_OwnDieInfo;
  }

  plat::DebugPrintf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
  plat::DebugPrintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(dies));
  if (m_devParms_p->algFlags & 0x1000u)
    plat::DebugPrintf("SUBTRACT_STARTBLK for die block translate = true\n");
  if (m_devParms_p->algFlags & 0x4u) plat::DebugPrintf("Force VornII to use std mode\n");
  if (m_PageBytes % 4 != 0)
    plat::DebugPrintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));

  if (m_bb_mgr_p->BBMDisturbBlankCheck())
    plat::DebugPrintf(
        "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
        "supportted!\n");

  const int preProg = m_bb_mgr_p->GetNumBlocksPreProg();
  if (preProg > 0) {
    HostFree(m_PreProgFlags_p);
    const uint32_t bytes = static_cast<uint32_t>(preProg) + 5;
    m_PreProgFlags_p = static_cast<uint8_t*>(HostAlloc(bytes, "No enough memory m_PreProgFlags_p"));
    std::memset(m_PreProgFlags_p, 0, bytes);
    plat::DebugPrintf("#%d blocks needs to be pre-programmed!\n", preProg);
  }

  // Tells the operator how to read failure addresses: block 5, page 3 appears as 5003h.
  EvtLog("While an addressed error report, The address is formatted as:\n");
  EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

  v = 0;
  if (HostSetting("forcely close safety ID check", &v) && v != 0) {
    m_SafetyIdCheckOff = true;
    EvtLog(
        "safety ID check(what is designed to make sure the chip is properly working while detect BB) had "
        "been "
        "forcely closed, NOT recommend!\n");
  }

  v = 0;
  // Has to be read before StreamDecision, which asks QueryExpOnChipECCState for each block and
  // through it looks at this flag.
  m_HardwareEcc = HostSetting("Hardware ECC", &v) && v == 1;

  StreamDecision();

  m_ExtraIdCount = 0;
  v = 0;
  // A count above kMaxExtraIds leaves m_ExtraIdCount at 0, so no extra ID is checked; the array
  // could not hold more.
  if (HostSetting("extra ID: check extra IDs", &v) && v >= 1 && v <= kMaxExtraIds) m_ExtraIdCount = v;
  if (m_ExtraIdCount > 0) {
    char line[256];
    int len = std::snprintf(line, sizeof line, "check #%d extra IDs: ", static_cast<int>(m_ExtraIdCount));
    for (uint32_t i = 1; i <= m_ExtraIdCount; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "extra ID: %dth ID value", static_cast<int>(i));
      // The host's names count from 1, the array from 0. An ID without a setting is expected to
      // read as FFFFh.
      uint32_t id = 0xFFFF;
      if (HostSetting(name, &id)) id &= 0xFFFFu;
      m_ExtraIds[i - 1] = static_cast<uint16_t>(id);
      len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "_0x%X",
                           static_cast<unsigned>(id));
    }
    EvtLog(line);
  }
}

// Whether the streaming path stays available: the free-page skip, on-chip
// ECC on a block to be programmed, several dies or the setting each switch
// it off for the module's life.
void StdNand::StreamDecision() {
  // The steps here set bDisable_TW and none clears it, so a single reason is enough and their
  // order matters only for the log.
  if (m_SkipFreePages || m_SkipLastFreeSpace) {
    EvtLog("Disable TW as Skip Free Pages enabled.\n");
    bDisable_TW = true;
  }
  const uint32_t blocks = m_bb_mgr_p->NumBlocksProgGet();
  for (uint32_t b = 0; b < blocks; ++b) {
    // The host numbers sectors from m_BlockBase while the scheme counts from 0, hence the sum.
    // Blocks the job leaves out do not count, and the first enabled one with ECC on some DUT
    // settles the question.
    if (m_flashApi_p->SectorEnableGet(1, static_cast<uint32_t>(b + m_BlockBase)) &&
        QueryExpOnChipECCState(static_cast<int>(b)) != 0) {
      EvtLog("Disable TW as On-Chip ECC enabled.\n");
      bDisable_TW = true;
      break;
    }
  }
  if (DieCount() > 1) {
    EvtLog("Disable TW as Multi-Dies not supported yet\n");
    bDisable_TW = true;
  }
  uint32_t v = 0;
  if (HostSetting("Disable Tidewave", &v) && v != 0) {
    EvtLog("Disable TW as special feature disabled it\n");
    bDisable_TW = true;
  }
  if (!bDisable_TW) {
    EvtLog("WARNNING: Tidewave can't fully support checking BB mark within data file\n");
    EvtLog("Tidewave can be disabled via speical feature [Disable Tidewave]\n");
  }
}

// ---------------------------------------------------------------------------
// Device access primitives
// ---------------------------------------------------------------------------

// A translated block at or past the device's last block (a scheme's
// 0xFFFFFFFF for a logical block it has no block for on a DUT, or a block
// beyond the end) lies on no die: the die selection that every block loop
// makes before it addresses the devices leaves that DUT out for the block,
// so its row address never reaches the device, where it would wrap onto a
// real block, and an image block without a block of its own never lands on
// another block's place. The scheme reports such a socket itself. Program
// and verify then route the blocks a scheme keeps at their logical number
// (OwnPagesAtLogical).
bool StdNand::BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t* dieBlock, uint32_t* die) {
  // Turns a logical block into each DUT's physical block, its die and the number to use on that
  // die. When the logical block is outside both the program and the read range, the scheme is not
  // asked and the numbers already in physical are taken as they are, so the caller must have
  // filled them.
  const bool inRange = logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();
  uint32_t work[kDuts];
  for (int d = 0; d < kDuts; ++d) {
    work[d] = (physical && !inRange) ? physical[d] : logical;
    dieBlock[d] = work[d];
    if (die) die[d] = 0;
  }
  if (physical && inRange) m_bb_mgr_p->BlockNumTranslate(logical, work);

  const uint32_t dies = DieCount();
  const bool subtract = (m_devParms_p->algFlags & 0x1000u) != 0;
  // With a second die covering blocks 4096 to 8191, physical block 5000 gives die 1. Its die block
  // is 904 when the flag asks for numbers relative to the die, else 5000. A block that no entry
  // covers keeps its own number.
  for (int d = 0; d < kDuts; ++d) {
    if (physical) physical[d] = work[d];
    for (uint32_t j = 0; j < dies && m_DieInfo_p; ++j) {
      const NandDieInfo& di = m_DieInfo_p[j];
      if (di.firstBlock <= work[d] && work[d] <= di.lastBlock) {
        if (die) die[d] = j;
        dieBlock[d] = subtract ? work[d] - di.firstBlock : work[d];
        break;
      }
    }
    if (die && work[d] >= m_DevBlocks) die[d] = kNoDie;
  }
  return true;
}

// A scheme that answers 0xFFFFFFFF for a block it fills itself (scheme 197
// its two table blocks) means the block of that number: such a block shows
// in its pages, which the scheme builds in buffers of its own, where an
// image block it has no block for hands out the image's data or none.
void StdNand::OwnPagesAtLogical(ImagePageInfo& img, uint32_t block, uint32_t* dieBlock, uint32_t* die) {
  // Runs after BlockNumTranslate and changes just the DUTs it left at kNoDie. A block outside the
  // device, or a call before the tables exist, leaves everything as it is.
  if (block >= m_DevBlocks || !m_PrimaryBadBlockInfo_p) return;
  const uint8_t* beg = img.beg_data_p;
  const uint8_t* end = img.end_data_p;
  const uint32_t dies = DieCount();
  const bool subtract = (m_devParms_p->algFlags & 0x1000u) != 0;
  for (int d = 0; d < kDuts; ++d) {
    // DUTs that already have a die need no change, and a block that is bad on this DUT must not be
    // written at its own number.
    if (die[d] != kNoDie || IsBlockBad(d, block)) continue;
    bool own = false;
    for (uint32_t p = 0; p < m_PagesPerBlock && !own; ++p) {
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      unsigned char* data[kDuts] = {nullptr, nullptr, nullptr, nullptr};
      m_bb_mgr_p->PageDataGet(block, p, mode, data, img);
      const uint8_t* q = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
      // A page pointer outside the image's data range means that the scheme supplies the page
      // itself. Without a known range, a non-null pointer is enough. One such page settles the
      // block, so the search stops there.
      own = q && (!beg || !end || q < beg || q > end);
    }
    if (!own) continue;
    die[d] = 0;
    dieBlock[d] = block;
    for (uint32_t j = 0; j < dies && m_DieInfo_p; ++j) {
      const NandDieInfo& di = m_DieInfo_p[j];
      if (di.firstBlock <= block && block <= di.lastBlock) {
        die[d] = j;
        dieBlock[d] = subtract ? block - di.firstBlock : block;
        break;
      }
    }
  }
}

// Tells whether some DUT has its block on this die, so that a die nobody needs can be passed over.
// No table means that the die counts for everyone; with a single die, each DUT not at kNoDie
// counts.
bool StdNand::CheckDieExist(uint32_t die, const uint32_t* dieOfDut) {
  if (!dieOfDut) return true;
  const bool one = DieCount() == 1;
  for (int d = 0; d < kDuts; ++d)
    if (one ? dieOfDut[d] != kNoDie : dieOfDut[d] == die) return true;
  return false;
}

// Returns false when no socket is left active for the die. A null table asks for all sockets. With
// several dies, success leaves the new die's chip enable low.
bool StdNand::SwitchToDie(uint32_t die, const uint32_t* dieOfDut) {
  if (DieCount() == 1) {
    // No chip enable to change: a block's die table only switches off the
    // DUTs whose block lies outside the device, and back on the ones the
    // previous block left out. Without such a change the bus is left alone.
    if (!dieOfDut) return true;
    // A change is due when an active DUT has no block here, or when one that SetDutsState switched
    // off has a block again. DUTs that are off for another reason do not trigger it.
    uint32_t wanted = 0;
    for (int d = 0; d < kDuts; ++d)
      if (dieOfDut[d] != kNoDie) wanted |= 1u << d;
    const uint32_t active = ActiveDuts();
    const bool change = (active & ~wanted) != 0 || (m_DutsOffMask & wanted & ~active) != 0;
    return change ? SetDutsState(wanted) : true;
  }
  uint32_t wanted = 0xFF;
  if (dieOfDut) {
    wanted = 0;
    for (int d = 0; d < kDuts; ++d)
      if (dieOfDut[d] == die) wanted |= 1u << d;
  }
  // Raised while m_pinCE still names the old die; otherwise two dies would be selected and both
  // would answer on the bus.
  CEHigh();
  if (!SetDutsState(wanted)) return false;
  m_pinCE = m_DieInfo_p[die].pinCE;
  m_nandApi_p->PinSet(m_pinCE, PIN_LEVEL_LOW);
  // The ID checks compare with this field, so it has to follow the selected die.
  m_devParms_p->devId = static_cast<uint16_t>(m_DieInfo_p[die].dieId);
  return true;
}

// Moves sockets in and out of the job according to wanted and answers whether at least one is
// still active. DUTs that are inactive without their bit in m_DutsOffMask are not revived.
bool StdNand::SetDutsState(uint32_t wanted) {
  if (m_devParms_p->resetFlags & 0x20u) m_nandApi_p->GangDataReg().Write(0xFF);
  const uint32_t active = ActiveDuts();
  int count = 0;
  for (int d = 0; d < kDuts; ++d)
    if (active & (1u << d)) ++count;
  for (int d = 0; d < kDuts; ++d) {
    const uint32_t bit = 1u << d;
    // Sockets are numbered against the DUT index: DUT 0 is socket 4, DUT 3 is socket 1. The host
    // takes state 1 as active and 4 as switched off.
    const int socket = kDuts - d;
    if (!(wanted & bit) && (active & bit)) {
      m_flashApi_p->SocketStateSet(4, socket);
      m_DutsOffMask |= bit;
      --count;
      if (m_DutSpecificCE) CEPulse();
    } else if ((wanted & bit) && !(active & bit) && (m_DutsOffMask & bit)) {
      m_flashApi_p->SocketStateSet(1, socket);
      m_DutsOffMask &= ~bit;
      ++count;
      if (m_DutSpecificCE) CELow();
    }
  }
  return count > 0;
}

// Leaves one DUT alone on the bus and notes in disabled which ones it switched off, for
// EnableDutsExcept to bring back. It does not enter them in m_DutsOffMask, so SetDutsState will
// not bring them back; the two calls belong together.
void StdNand::DisableAllDutsExcept(int keep, bool disabled[4]) {
  for (int d = 0; d < kDuts; ++d) {
    const int socket = kDuts - d;
    const int state = m_flashApi_p->SocketStateGet(socket);
    disabled[d] = false;
    if (d != keep && state == 1) {
      m_flashApi_p->SocketStateSet(4, socket);
      disabled[d] = true;
    }
  }
}

// Sockets that were inactive before DisableAllDutsExcept have no flag in disabled and therefore
// stay off.
void StdNand::EnableDutsExcept(int except, const bool disabled[4]) {
  for (int d = 0; d < kDuts; ++d)
    if (d != except && disabled[d]) m_flashApi_p->SocketStateSet(1, kDuts - d);
}

// Sends a command with its page address once the devices are ready; a busy device would ignore it.
// Returns 1 when the host's answer to a timeout is to stop, else 0. The page in block is used for
// reporting, while blocks holds the numbers that reach the devices.
int StdNand::BlkAddSet(uint8_t cmd, bool waitAfter, uint32_t block, const uint32_t* blocks, uint32_t page,
                       int32_t polls, bool rowOnly) {
  const uint32_t a = DeviceAddrCompute(block, page);
  if (BusyWait(polls, AlgorithmTypes::READ, a, true) == 1) return 1;
  const bool isRead = cmd == nandcmd::kReadMain || cmd == nandcmd::kReadConfirm;
  // The optional reset applies to program set-up and read commands, and its own busy time has to
  // pass before the address follows.
  if ((m_ResetBeforeProg && cmd == nandcmd::kProgSetup) || (m_ResetBeforeRead && isRead)) {
    CEPulse();
    CmdCycle(nandcmd::kReset);
    if (BusyWait(static_cast<int32_t>(m_reset_timeout), AlgorithmTypes::READ, 0, true) == 1) return 1;
  }
  SendCmdAddr(cmd, blocks, page, 0, rowOnly);
  // Polling leaves the devices putting out their status, so the command is sent once more, without
  // an address, to make them put out page data again.
  if (waitAfter) {
    if (BusyWait(polls, AlgorithmTypes::READ, a, true) == 1) return 1;
    CmdCycle(cmd);
  }
  return 0;
}

int StdNand::BlkAddSet(uint8_t cmd, bool waitAfter, uint32_t block, uint32_t page, int32_t polls,
                       bool rowOnly) {
  uint32_t physical[kDuts];
  uint32_t dieBlock[kDuts];
  BlockNumTranslate(block, physical, dieBlock, nullptr);
  return BlkAddSet(cmd, waitAfter, block, dieBlock, page, polls, rowOnly);
}

// Regroups the row addresses by byte: each word carries one address cycle, with DUT d in byte d.
// Rows 143h on DUT 0 and 203h on DUT 1, with row 0 on the others, give 0343h, then 0201h, then 0.
void StdNand::GenerateDevAddr(const uint32_t* blocks, uint32_t page, uint32_t out[5]) {
  if (m_AleStyle > 7) return;
  uint32_t row[3] = {0, 0, 0};
  for (int d = 0; d < kDuts; ++d) {
    const uint32_t r = blocks[d] * m_PagesPerBlock + (page & 0xFFFFu);
    for (int i = 0; i < 3; ++i) row[i] |= ((r >> (8 * i)) & 0xFFu) << (8 * d);
  }
  // Column cycles are zero, so an access starts at the beginning of the page. Styles 0 and 1 have
  // one column cycle, so their row begins one word earlier.
  if (m_AleStyle <= 1) {
    out[0] = 0;
    out[1] = row[0];
    out[2] = row[1];
    out[3] = row[2];
    out[4] = 0;
  } else {
    out[0] = 0;
    out[1] = 0;
    out[2] = row[0];
    out[3] = row[1];
    out[4] = row[2];
  }
}

// Polls the status until all active DUTs show the ready bit. A result of 1 comes from a timeout
// that was reported and for which the host answered to stop; other timeouts return 0 so that the
// remaining sockets can go on.
int StdNand::BusyWait(int32_t polls, AlgorithmTypes::DEV_OP_E op, uint32_t address, bool report) {
  CompareDataSet(m_ReadyBitMask);
  // With ready bit 40h the mask is FFBFh, so the pass and fail bits of the status cannot look like
  // a busy device.
  CompareMaskSet(static_cast<uint16_t>(~m_ReadyBitMask));
  CmdCycle(nandcmd::kStatus);
  // With no polls allowed, the status command still goes out and the devices are taken as ready.
  if (polls <= 0) return 0;
  uint16_t busy = 0;
  for (int32_t i = 0; i < polls; ++i) {
    busy = GangRead();
    if (busy == 0) return 0;
    // Some devices need the status command again before each status read; the same flag doubles
    // the command in IdReadCmd.
    if (m_devParms_p->algFlags & 0x2u) CmdCycle(nandcmd::kStatus);
    plat::CpuSpin(10);
  }
  if (report && MisCompare(op, static_cast<uint8_t>(busy & 0xFF), address, 0) == 0) return 1;
  return 0;
}

// Resets the selected die and then reads page 0 of block 0, which leaves it in read mode with a
// page loaded. The zero block numbers are passed directly, so the scheme does not translate them.
// Chip enable ends high.
int StdNand::ResetDie() {
  CEPulse();
  CmdCycle(nandcmd::kReset);
  if (BusyWait(static_cast<int32_t>(m_reset_timeout), AlgorithmTypes::READ, 0, true) == 1) return 1;
  const uint32_t zeros[kDuts] = {0, 0, 0, 0};
  const int r = BlkAddSet(nandcmd::kReadMain, true, 0, zeros, 0, static_cast<int32_t>(m_read_timeout), false);
  CEHigh();
  return r != 0 ? 1 : 0;
}

// Resets the dies in turn and stops at the first failure. Whatever the result, it ends with die 0
// chosen and chip enable high, so callers must lower it before their next command.
int StdNand::ResetDevice() {
  int failure = 0;
  const uint32_t dies = DieCount();
  // Sockets the last blocks left out take part again (with several dies the
  // die switches below do it).
  if (dies == 1 && m_DutsOffMask) SetDutsState(0xFF);
  for (uint32_t i = 0; failure == 0 && i < dies; ++i) {
    SwitchToDie(i, nullptr);
    failure |= ResetDie();
  }
  SwitchToDie(0, nullptr);
  CEHigh();
  return failure;
}

// Reports failing DUTs and passes on the host's answer: 0 means stop, another value means go on.
int StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address, uint16_t expected) {
  // The state machine flags a DUT that did not finish in bits 7..4 as well
  // as in bits 3..0; only DUTs 0..3 exist, so both nibbles name the same
  // sockets.
  const uint8_t mask = static_cast<uint8_t>((dutMask | (dutMask >> 4)) & 0x0F);
  // Nothing to report here. A flag in the upper half alone still counts: 20h becomes 02h, which is
  // DUT 1.
  if (mask == 0) return m_DutsOffMask != 0 ? 1 : 0;
  theLM_Phapi.SocketFailStatusSet(op, mask, address);
  const int answer = m_flashApi_p->SocketFailReport(op, mask, address, expected);
  // Sockets that SetDutsState left out for this block rejoin at a later one, so work goes on for
  // them even if the host's answer was to stop.
  if (m_DutsOffMask != 0) return 1;
  return answer;
}

// Meant to follow GangRead, whose bus read brings the byte in; it does not access the devices
// itself.
void StdNand::GetDutsValue(uint16_t out[4]) {
  for (int d = 0; d < kDuts; ++d) out[d] = m_DutDataReg_p[d].Read();
}

// Looks in the table of the power-up scan, so it is valid between power-up and power-down. A block
// outside the device raises an error and counts as good.
bool StdNand::IsBlockBad(int dut, uint32_t block) {
  if (block >= m_DevBlocks) {
    Raise(ALG_ERR_ASSERT, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
    return false;
  }
  return ((m_PrimaryBadBlockInfo_p[block] >> dut) & 1u) != 0;
}

// On-chip ECC through SET FEATURES (address 90h), DUT by DUT: parameter 1
// is 08h on the DUTs whose bit is set. The state is kept per DUT: bits 3..0
// the state sent, bit 4 + d set while DUT d's state is unknown (it was
// switched off when the state was last sent, or nothing was sent since
// power-up), so a socket that comes back gets the state again.
bool StdNand::ChipEccChanges(uint8_t mask) {
  // With state 03h, mask 01h and all DUTs active, DUT 1 differs and the answer is true. While DUT
  // 1 is switched off it does not count, so no command is sent for its sake.
  const uint8_t active = static_cast<uint8_t>(ActiveDuts());
  const uint8_t unknown = static_cast<uint8_t>(m_ChipEccState >> 4);
  return ((m_ChipEccState ^ mask) & 0x0F & active) != 0 || (unknown & active) != 0;
}

void StdNand::SetChipECC(uint8_t mask) {
  if (!ChipEccChanges(mask)) return;
  // Taken before the loop and used for the record at the end: DUTs that are inactive now do not
  // receive the setting.
  const uint8_t active = static_cast<uint8_t>(ActiveDuts());

  const uint32_t dies = DieCount();
  for (uint32_t die = 0; die < dies; ++die) {
    SwitchToDie(die, nullptr);
    // With a single die SwitchToDie does not touch chip enable, so it has to be lowered here
    // before the command.
    CELow();
    CmdCycle(nandcmd::kSetFeatures);
    AddrCycle(0x90);
    const plat::Reg16 sel = m_nandApi_p->DutDataSelReg();
    // The feature takes four parameter bytes, and just the first carries the ECC bit. Clearing the
    // data registers after each byte keeps the values from showing up in later per-DUT writes.
    for (int cycle = 0; cycle < 4; ++cycle) {
      const uint16_t old = sel.Read();
      sel.Write(0xFFFF);
      for (int d = 0; d < kDuts; ++d)
        m_nandApi_p->DutDataReg(d).Write((cycle == 0 && (mask & (1u << d))) ? 0x08 : 0x00);
      m_nandApi_p->GangDataReg().Write(0);
      sel.Write(old);
      for (int d = 0; d < kDuts; ++d) m_nandApi_p->DutDataReg(d).Write(0);
    }
    m_flashApi_p->DelayMs(1);
    CmdCycle(nandcmd::kGetFeatures);
    AddrCycle(0x90);
    m_flashApi_p->DelayMs(1);
    // The read-back is logged but not judged; the three reads further down fetch the other
    // parameter bytes, so that the feature output is complete.
    GangRead();
    uint16_t values[kDuts];
    GetDutsValue(values);
    plat::DebugPrintf("SetChipECC die%d, dut(0~3) value is 0x%X 0x%X 0x%X 0x%X\n", static_cast<int>(die),
                      values[0], values[1], values[2], values[3]);
    for (int i = 0; i < 3; ++i) GangRead();
  }
  // Mask 05h with DUTs 0 to 2 active gives 85h: DUT 3 is marked unknown, so ChipEccChanges asks
  // for the command again when it returns.
  m_ChipEccState = static_cast<uint8_t>((mask & 0x0F) | ((~active & 0x0F) << 4));
}

// ---------------------------------------------------------------------------
// Power-up, power-down, ID check
// ---------------------------------------------------------------------------

void StdNand::PowerUp() {
  // Runs in three stages: control pins to idle levels, supplies on, then reset, ID check and
  // bad-block scan. Initialize must have run, because the tables, the scheme and the hardware
  // object are used without a test.
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  plat::DebugPrintf("StdNand::PowerUp\n");
  SetUpPrePowerUp();
  const DEVPARMS& dp = *m_devParms_p;
  // Bit 31 selects the devices that need supply 3 before supply 1.
  if (dp.algFlags & 0x80000000u) {
    m_flashApi_p->Supply3Set(dp.supply3, 0);
    m_flashApi_p->Supply1Set(dp.supply1, 0);
  } else {
    m_flashApi_p->Supply1Set(dp.supply1, 0);
    m_flashApi_p->Supply3Set(dp.supply3, 0);
  }
  m_flashApi_p->Supply2Set(dp.supply2, 1);
  SetUpPostPowerUp();
  m_StreamPos = ~uint64_t{0};
}

void StdNand::SetUpPrePowerUp() {
  plat::DebugPrintf("StdNand::SetUpPrePowerUp\n");
  // A power cycle may bring new chips, so what was learned about the former ones is dropped:
  // sockets left out, bit budgets, ECC state and both bad-block tables.
  m_DutsOffMask = 0;
  m_FirstCallFlags = 0xFF;
  m_ChipEccState = 0xF0;
  for (uint32_t& b : m_DutBitBudget) b = 0xFFFFFFFFu;
  std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  SetUpAccelerator();
  m_nandApi_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
  if (m_flashApi_p->IsPinSupported(m_pinSE)) m_flashApi_p->PinSet(m_pinSE, PIN_LEVEL_LOW, 0, 0);
  // Write protect is held low while the supplies rise, so that stray levels on the control lines
  // cannot start a program or an erase. SetUpPostPowerUp raises it again.
  m_flashApi_p->PinSet(kPinWP, PIN_LEVEL_LOW, 0, 0);
  if (m_devParms_p->adapterCode != kAdapterNoPin179) m_flashApi_p->PinSet(kPin179, PIN_LEVEL_LOW, 0, 0);
  CEHigh();
}

void StdNand::SetUpPostPowerUp() {
  plat::DebugPrintf("StdNand::SetUpPostPowerUp\n");
  plat::CpuSpin(10000);
  SwitchToDie(0, nullptr);
  m_flashApi_p->PinSet(kPinWP, PIN_LEVEL_HIGH, 0, 0);
  if (m_devParms_p->adapterCode != kAdapterNoPin179) m_flashApi_p->PinSet(kPin179, PIN_LEVEL_LOW, 0, 0);
  CEHigh();
  // Follows the pin settings, so the lines come up at their idle levels with chip enable high.
  m_flashApi_p->PinDriversEnable(1);
  // The supplies settle while the host waits; the host's delay is the one
  // the devices see.
  m_flashApi_p->DelayMs(10);

  // NAND devices want a reset as their first command after power-up, ahead of the ID read and the
  // scan.
  if (ResetDevice() != 0) Raise(ALG_ERR_PARAMETER, __LINE__, "Unknown error calling ResetDie");
  // Checks the contacts before the scan: a socket with a poor contact could otherwise make good
  // blocks look bad.
  if (!m_SafetyIdCheckOff) IDCheckLoop(256);
  if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
    Raise(ALG_ERR_PARAMETER, __LINE__,
          m_ScanFault[0] ? m_ScanFault : "Unknown error calling BadBlockMemUpdate");

  // A result of 2 means that the scheme has no extra blocks to mark. Otherwise the plain scan is
  // copied to m_InfoCopy_p before the new ones are merged into the primary table, since the scan
  // result could not be recovered afterwards.
  m_MarkBadResult =
      m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList, m_PageBuf_p, &m_MarkBadPages);
  if (m_MarkBadResult != 2) {
    // PowerDown frees the copy, so one that still exists means that a power-up was not followed by
    // its power-down.
    if (m_InfoCopy_p) Raise(ALG_ERR_PARAMETER, __LINE__, "Memory Leak Detected");
    m_InfoCopy_p = new uint8_t[m_DevBlocks];
    std::memcpy(m_InfoCopy_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
    AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
  }

  // The scheme learns of the new devices first, then receives the bad blocks in ascending order,
  // and judges their number and position in BadBlocksReadNotify at the end. Blocks that are good
  // on all DUTs are passed over.
  m_bb_mgr_p->NewDevicesNotify();
  for (uint32_t b = 0; b < m_DevBlocks; ++b) {
    if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
    if (m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0) {
      Raise(ALG_ERR_PARAMETER, __LINE__, "Unknown error calling ReportBadBlock");
      break;
    }
  }
  m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
  m_bb_mgr_p->PostBadBlockInfo();
  if (m_bb_mgr_p->BadBlocksReadNotify())
    Raise(ALG_ERR_PARAMETER, __LINE__, "unexpected number or position of bad blocks see eventlog");

  // The scan leaves the devices in the middle of page reads, so they are reset once more before
  // the job's own operations.
  if (ResetDevice() != 0) Raise(ALG_ERR_PARAMETER, __LINE__, "Unknown error calling ResetDie");
  PreProgVeriBlocksFlagRestore();
}

// Scans the marks a second time while the devices still have power, then clears the per-chip state
// and takes the supplies away.
void StdNand::PowerDown() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  plat::DebugPrintf("StdNand::PowerDown()\n");
  SwitchToDie(0, nullptr);
  ResetDevice();

  uint32_t changedBits = 0;
  if (m_CheckBBMarkInDataFile && m_flashApi_p->SysEvtChk() == 0 &&
      BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
    // The blocks merged at power-up were not in that scan, so they are merged here as well;
    // otherwise each would show as a change. For results other than 1 this is done only after a
    // read has run.
    if (m_MarkBadResult != 2 && (m_MarkBadResult == 1 || m_ReadRan))
      AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
    m_ReadRan = false;
    for (uint32_t b = 0; b < m_DevBlocks; ++b) {
      // With 01h before and 03h now, the difference is 02h: DUT 1 has gained a bad block. Sockets
      // no longer active are masked out, because their scan means nothing.
      const uint32_t changed =
          (::ActiveDUTMaskGet() & 0xFFu) & (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]);
      if (changed == 0) continue;
      EvtLogF("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", static_cast<int>(b),
              m_PrimaryBadBlockInfo_p[b], m_SecondaryBadBlockInfo_p[b]);
      changedBits |= changed;
    }
  }
  // Reported once after the loop with the bits of all blocks collected, so a socket with many
  // changed blocks causes a single report. The log names the blocks.
  if (changedBits) MisCompare(AlgorithmTypes::READ, static_cast<uint8_t>(changedBits), 0, 0);

  std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  delete[] m_InfoCopy_p;
  m_InfoCopy_p = nullptr;
  std::memset(m_PageBuf_p, 0xFF, m_PageBytes);
  // The scheme gets back the counts and lists it filled at power-up; the two outer arrays stay for
  // the next devices.
  m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList);

  CEHigh();
  // The reverse of power-up: write protect goes low first, then the pin drivers are switched off
  // before the supplies, so that no driven line feeds an unpowered chip.
  m_flashApi_p->PinSet(kPinWP, PIN_LEVEL_LOW, 0, 0);
  plat::CpuSpin(1000);
  m_flashApi_p->PinDriversEnable(0);
  m_flashApi_p->Supply1Set(0, 0);
  m_flashApi_p->Supply2Set(0, 0);
  m_flashApi_p->Supply3Set(0, 1);
  if (m_nandApi_p->SpeedUpInstalled()) m_nandApi_p->TW_Reset();
}

// Leaves the devices ready to put out their ID bytes, with the mask set for the bus width. The
// next reads return maker, device and further IDs in that order, so callers must compare them in
// sequence.
void StdNand::IdReadCmd() {
  CELow();
  const int times = (m_devParms_p->algFlags & 0x2u) ? 2 : 1;
  for (int i = 0; i < times; ++i) {
    CmdCycle(nandcmd::kReadId);
    AddrCycle(0x00);
  }
  CompareMaskSet(m_DefaultBBMarkCompMask);
}

// Compares the IDs of each die and answers false when the host decides to stop. A mismatch for
// which the host answers to go on does not make the result false.
bool StdNand::IDCheck() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  plat::DebugPrintf("StdNand::IDCheck()\n");
  SwitchToDie(0, nullptr);
  bool ok = true;
  const uint32_t dies = DieCount();
  for (uint32_t i = 0; i < dies && ok; ++i) {
    SwitchToDie(i, nullptr);
    IdReadCmd();
    const uint16_t mfg = m_devParms_p->mfgId;
    uint16_t mis = static_cast<uint16_t>(GangCompare(mfg) & 0x0F);
    if (mis && MisCompare(AlgorithmTypes::IDCHECK, static_cast<uint8_t>(mis), 0, mfg) == 0) ok = false;
    if (!ok) break;
    const uint16_t dev = m_devParms_p->devId;
    mis = static_cast<uint16_t>(GangCompare(dev) & 0x0F);
    if (mis && MisCompare(AlgorithmTypes::IDCHECK, static_cast<uint8_t>(mis), 0, dev) == 0) return false;
    for (uint32_t j = 0; j < m_ExtraIdCount; ++j) {
      const uint16_t value = m_ExtraIds[j];
      mis = static_cast<uint16_t>(GangCompare(value) & 0x0F);
      // The address names the failing ID, as there is no block to report: ED00h is the first extra
      // ID, ED01h the second.
      if (mis && MisCompare(AlgorithmTypes::IDCHECK, static_cast<uint8_t>(mis), 0xED00 + j, value) == 0)
        return false;
    }
  }
  if (ResetDevice() != 0) ok = false;
  return ok;
}

void StdNand::AppendSockets(char* line, size_t size, uint32_t mask) {
  // Socket numbers run opposite to the DUT index: DUT 3 is socket 1.
  static const char* const kNames[kDuts] = {"4, ", "3, ", "2, ", "1, "};
  // Runs from the highest DUT down, so the sockets appear in ascending order: mask 09h gives "1,
  // 4, ". The length passed to strncat leaves room for the closing zero.
  for (int d = kDuts - 1; d >= 0; --d)
    if (mask & (1u << d)) std::strncat(line, kNames[d], size - std::strlen(line) - 1);
}

// Reads the IDs count times on each die to catch contacts that fail now and then. It ends early
// when the host answers to stop, and finishes with a reset in either case.
bool StdNand::IDCheckLoop(int count) {
  EvtLogF("StdNand::IDCheckLoop: count = %d", count);
  SwitchToDie(0, nullptr);
  CompareMaskSet(m_DefaultBBMarkCompMask);
  bool ok = true;
  const uint32_t dies = DieCount();
  for (uint32_t i = 0; i < dies && ok; ++i) {
    SwitchToDie(i, nullptr);
    for (int j = 0; j < count; ++j) {
      IdReadCmd();
      // The data lines are set to opposite levels on even and odd rounds, so a line that merely
      // holds its last level cannot match the ID in both.
      m_nandApi_p->SetDataPins((j % 2 == 0) ? 0xFFFF : 0x0000, true);
      uint16_t expected = m_devParms_p->mfgId;
      uint16_t mis = static_cast<uint16_t>(GangCompare(expected) & 0x0F);
      // The device ID is read only when the maker ID matched on all DUTs, and expected then names
      // the value that failed for the report below.
      if (mis == 0) {
        expected = m_devParms_p->devId;
        mis = static_cast<uint16_t>(GangCompare(expected) & 0x0F);
      }
      if (mis) {
        if (MisCompare(AlgorithmTypes::IDCHECK, static_cast<uint8_t>(mis), 0, expected) == 0) ok = false;
        char line[128] = "StdNand::IDCheckLoop(): failed on socket(s): ";
        AppendSockets(line, sizeof line, mis);
        EvtLog(line);
      }
      // Devices with this flag are reset between rounds; a reset that the host stops also ends the
      // check.
      if ((m_devParms_p->resetFlags & 0x2u) && ResetDie() != 0) ok = false;
      if (!ok) break;
      // Ends the round, so that the next IdReadCmd selects the devices afresh.
      CEHigh();
    }
  }
  CEHigh();
  if (ResetDevice() != 0) ok = false;
  return ok;
}
