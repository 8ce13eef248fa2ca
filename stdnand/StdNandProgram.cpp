// StdNand program: one slice of the image onto every socket.
//
// Per logical block the scheme names the physical block on each DUT and,
// per page, the data: one buffer for all DUTs (common mode) or one per DUT
// (a DUT without a buffer sits the page out with its socket switched off).
// Pages go out on the standard register path, or through the accelerator:
// there the next page is copied into one page-RAM half and its address into
// one address set while the machine programs the previous page from the
// other half, so each page's result is collected just before the next page
// starts, and once more after a block's last page.
//
// The program status of a page is read before the next page starts, with
// every socket that took the page still switched on: a socket switched off
// first would hide its failure. On the accelerated path the machine only
// waits for ready, so that status read (and, with interleaved verify, the
// machine's compare) is done here for every page, not only for the last
// page of a run. A failing DUT goes to the host at once; its answer decides
// whether the others go on.
//
// The first call of a job also writes the marks of blocks the scheme wants
// marked bad, fills bad blocks, and programs and verifies the scheme's
// pre-programmed blocks. "Skip Free Pages" and "Skip Last Free Space" leave
// out pages whose image data are all ones.

#include <cstdlib>
#include <cstring>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"
#include "stdnand/StdNand.h"

namespace {

// A page the accelerator programmed whose status is still to be read, and
// whether the machine also compared it (interleaved verify).
bool bSM_ProgPending = false;
bool bSM_ComparePending = false;
uint32_t dwSM_PendingPage = 0;

// The page whose program was confirmed last while its status is still to
// be read. The status is read when the next page starts (or when the block
// or the run ends), so a failure found then names this page, not the one
// about to start.
bool bProgStatusUnread = false;
uint32_t dwUnreadProgAddr = 0;

void ProgConfirmed(uint32_t block, uint32_t page) {
  bProgStatusUnread = true;
  dwUnreadProgAddr = StdNand::DeviceAddrCompute(block, page);
}

// Host memory that goes back to the host however the scope is left.
struct HostBuffer {
  FlashProgAPI* api;
  void* p;
  ~HostBuffer() {
    if (p) api->MemFree(p);
  }
};

// DUT bits of an accelerator result: bits 7..4 (DUT did not finish) folded
// onto DUTs 3..0.
inline uint8_t DutBits(uint32_t r) {
  return static_cast<uint8_t>((r | (r >> 4)) & 0x0F);
}

// First block past the job's image file (from the image size the host
// gives), set at every program call; the host pads the area behind it with
// FFh.
uint32_t dwImageFileBlocks = 0xFFFFFFFFu;

// True when a page of a block past the image file takes the host's padding
// unchanged: its data lie in the slice and are all ones. Such a page needs
// no programming: programming ones leaves a page as it is, and an erased
// page already reads all ones (with the device's ECC on, its parity of
// all-ones data is all ones too). A short image so costs no program time
// for the blocks a scheme selects past it; a page the scheme fills itself (a
// table, a control page) is programmed whatever it holds, and the image's
// own pages follow the free-page settings.
bool ErasedImagePage(const ImagePageInfo& img, uint32_t block, BadBlockMgr::DATA_MODE_E mode,
                     unsigned char* const* data, uint32_t bytes) {
  if (block < dwImageFileBlocks || mode != BadBlockMgr::DATA_MODE_COMMON || !data[0] || !img.beg_data_p ||
      !img.end_data_p || bytes == 0)
    return false;
  const uint8_t* p = data[0];
  if (p < img.beg_data_p || p + bytes - 1 > img.end_data_p) return false;
  for (uint32_t i = 0; i < bytes; ++i)
    if (p[i] != 0xFF) return false;
  return true;
}

}  // namespace

uint32_t StdNand::ProgStatusAddr(uint32_t fallback) {
  const uint32_t a = bProgStatusUnread ? dwUnreadProgAddr : fallback;
  bProgStatusUnread = false;
  return a;
}

// ---------------------------------------------------------------------------
// Small shared helpers

bool StdNand::StdPathOnly() {
  return (m_devParms_p->algFlags & 0x4) || !m_nandApi_p->SpeedUpInstalled();
}

bool StdNand::BlockSelectedForProg(uint32_t block) {
  return m_flashApi_p->SectorEnableGet(1, static_cast<uint32_t>(block + m_BlockBase)) != 0;
}

uint32_t StdNand::CurOpGet() {
  const CUR_OP_INFO* info = m_flashApi_p->CurOpInfoGet();
  return info ? info->opCode : 0;
}

uint16_t StdNand::StatusCompareLoad() {
  const uint16_t expected = static_cast<uint16_t>(m_ReadyBitMask | 0x80);
  m_nandApi_p->CompareDataReg().Write(expected);
  CompareMaskSet(static_cast<uint16_t>(~(m_ReadyBitMask | 0x81)));
  return expected;
}

uint16_t StdNand::ProgStatusPoll() {
  CmdCycle(nandcmd::kStatus);
  const int32_t polls = static_cast<int32_t>(m_devParms_p->progBusyPolls);
  if (polls <= 0) return 0;
  const plat::Reg16 gang = m_nandApi_p->GangDataReg();
  uint16_t w = 0;
  for (int32_t i = 0; i < polls; ++i) {
    w = gang.Read();
    if (w == 0) return 0;
    if (m_devParms_p->algFlags & 0x2) CmdCycle(nandcmd::kStatus);
    plat::CpuSpin(10);
  }
  return w;
}

// ---------------------------------------------------------------------------
// Program

int StdNand::Program(ImagePageInfo& img) {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  SwitchToDie(0, nullptr);
  dwImageFileBlocks = ImageFileBlocks();
  const bool firstCall = (m_FirstCallFlags & 0x1) != 0;
  // Before anything is written: image data the scheme would drop.
  if (firstCall) ImageBeyondSchemeCheck();
  if (firstCall && m_MarkBadResult == 0) WriteNewBadBlocks();
  if (ResetDevice()) return ALG_RES_PROGRAM_FAIL;
  CELow();

  if (firstCall) {
    uint32_t fill = 0;
    HostSetting("Fill bad block with zero", &fill);
    if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
    if (fill == 1) FillBadBlock();
    uint32_t scheme = 0;
    if (HostSetting("Bad block handling type", &scheme) && scheme == 88) MarkBadBlock();
    // A failure here keeps the first-call flag: the next call repeats the work.
    const int pre = PreProgVeriBlocks();
    if (pre != ALG_RES_OK) return pre;
  }

  int res;
  if (StdPathOnly()) {
    res = Program_Std(img);
  } else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr) && img.xfer_mode == kXferModeStream) {
    res = PV_TW(img, AlgorithmTypes::PROGRAM);
  } else {
    res = Program_SM(img);
  }

  if (res == ALG_RES_OK) {
    if (m_OtpInfo_p) res = ProgramOTP(img);
    if (res == ALG_RES_OK && ResetDevice()) res = ALG_RES_PROGRAM_FAIL;
  }
  m_FirstCallFlags &= static_cast<uint8_t>(~0x1);
  return res;
}

int StdNand::Program_Std(ImagePageInfo& img) {
  const uint32_t first = img.first_sect;
  plat::DebugPrintf("StdNand::Program() blk %d to %d\n", static_cast<int>(first),
                    static_cast<int>(first + img.num_sects - 1));
  uint32_t end = first + img.num_sects;
  const uint32_t count = m_bb_mgr_p->NumBlocksProgGet();
  if (count < end) end = count;

  int res = ALG_RES_OK;
  if (ResetDevice()) res = ALG_RES_PROGRAM_FAIL;
  CELow();
  m_ProgFlag = false;

  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (uint32_t block = first; block < end && res == ALG_RES_OK; ++block) {
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    if (!BlockSelectedForProg(block)) continue;
    const uint8_t chipEcc = QueryExpOnChipECCState(static_cast<int>(block));
    // A device still programming the block before's last page takes no SET
    // FEATURES: a change of the on-chip ECC waits for that page (and checks
    // its status) first, or the block would be programmed with the old state.
    if (bProgStatusUnread && ChipEccChanges(chipEcc)) {
      res = GetProgResult(block, phys, 0);
      if (res != ALG_RES_OK) break;
    }
    BlockNumTranslate(block, phys, dieBlock, die);
    OwnPagesAtLogical(img, block, dieBlock, die);
    SetChipECC(chipEcc);
    for (uint32_t d = 0; d < dies; ++d) {
      if (CheckDieExist(d, die) && SwitchToDie(d, die) && ProgramBlock_Std(img, block, dieBlock) != 0) {
        res = ALG_RES_PROGRAM_FAIL;
        break;
      }
    }
  }

  if (res == ALG_RES_OK) res = ProgStatusCheck();
  if (ResetDevice() && res == ALG_RES_OK) res = ALG_RES_PROGRAM_FAIL;
  if (res == ALG_RES_OK) m_ProgFlag = true;
  return res;
}

uint32_t StdNand::ImageFileBlocks() {
  const char* text = m_flashApi_p->JobParamStrGet(18);
  const uint64_t blockBytes = uint64_t{m_PageBytes} * m_PagesPerBlock;
  // Without a size the whole area counts as the image.
  if (!text || blockBytes == 0) return m_ImgBlocks;
  const uint64_t blocks = (std::strtoull(text, nullptr, 10) + blockBytes - 1) / blockBytes;
  return blocks < m_ImgBlocks ? static_cast<uint32_t>(blocks) : m_ImgBlocks;
}

void StdNand::ImageBeyondSchemeCheck() {
  const uint32_t count = m_bb_mgr_p->NumBlocksProgGet();
  const uint32_t blocks = ImageFileBlocks();
  if (count >= blocks || m_DataWidth % 8 != 0) return;

  HostBuffer buf{m_flashApi_p, m_flashApi_p->MemAlloc(m_PageBytes)};
  if (!buf.p) Raise(ALG_ERR_PARAMETER, __LINE__, "No Enough Memory!");
  const uint8_t* page = static_cast<const uint8_t*>(buf.p);
  const uint64_t blockBytes = uint64_t{m_PageBytes} * m_PagesPerBlock;
  const char* size = m_flashApi_p->JobParamStrGet(18);
  const uint64_t provided = size ? std::strtoull(size, nullptr, 10) : uint64_t{blocks} * blockBytes;
  for (uint32_t b = count; b < blocks; ++b) {
    if (!BlockSelectedForProg(b)) continue;
    const uint64_t first = uint64_t{m_devSectors_p[b].firstAddr} * (m_DataWidth / 8);
    for (uint32_t p = 0; p < m_PagesPerBlock; ++p) {
      void* dst = buf.p;
      const uint32_t got = m_flashApi_p->ImageBufGet(first + uint64_t{p} * m_PageBytes, &dst, m_PageBytes);
      for (uint32_t i = 0; i < got; ++i) {
        if (page[i] == 0xFF) continue;
        // The buffer goes back to the host as the raise unwinds.
        RaiseF(ALG_ERR_IMAGE_SIZE, __LINE__,
               "User data image size exceeds maximum available size (%llu bytes provided, %llu bytes max): "
               "image block %u holds data, the scheme programs %u blocks",
               static_cast<unsigned long long>(provided),
               static_cast<unsigned long long>(uint64_t{count} * blockBytes), static_cast<unsigned>(b),
               static_cast<unsigned>(count));
      }
    }
  }
}

void StdNand::ImageMarkCheck(uint32_t n, unsigned char** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                             uint32_t page) {
  if (!m_CheckBBMarkInDataFile || m_ProgFlag) return;
  const int marks = GetBBMarkPages(static_cast<int>(block));
  bool markPage = false;
  for (int i = 0; i < marks && !markPage; ++i)
    markPage = static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(block), i)) == page;
  if (!markPage) return;
  const uint16_t* table = nullptr;
  if (m_bb_mgr_p->HasSpecialBBmark())
    table = m_bb_mgr_p->GetSpecialBBmark();
  else if (m_DataWidth == 16 && n < 1024)
    table = default_BBmark_16bitsmallpage;
  CheckImageBadBlkmark(n, data, mode, block, page, table);
}

void StdNand::DataPhasePerDut(unsigned char* const* data, uint32_t n) {
  NANDHardwareAPI* api = m_nandApi_p;
  const plat::Reg16 sel = api->DutDataSelReg();
  const plat::Reg16 gang = api->GangDataReg();
  const bool wide = m_DataWidth == 16;
  for (uint32_t j = 0; j < n; ++j) {
    for (int d = 0; d < kDuts; ++d) {
      if (!data[d]) continue;
      api->DutDataReg(d).Write(wide ? plat::BusWord(data[d], j) : data[d][j]);
    }
    const uint16_t saved = sel.Read();
    sel.Write(0xFFFF);
    gang.Write(0);
    sel.Write(saved);
    for (int d = 0; d < kDuts; ++d) api->DutDataReg(d).Write(0);
  }
}

void StdNand::PageProgramSet(uint8_t** data, uint32_t n) {
  DataPhasePerDut(data, n);
}

void StdNand::PageProgramGang(uint8_t* data, uint32_t n) {
  if (m_DataWidth == 16) {
    m_nandApi_p->DataWriteBuff16(reinterpret_cast<const uint16_t*>(data), n);
    return;
  }
  const bool mask = (m_devParms_p->accessFlags & 0x10) != 0;
  const uint32_t saved = mask ? plat::IntMaskSave() : 0;
  m_nandApi_p->DataWriteBuff8(data, n);
  if (mask) plat::IntMaskRestore(saved);
}

int StdNand::ProgramBlock_Std(ImagePageInfo& img, uint32_t block, uint32_t* phys) {
  CheckBlockFreePages(img, block);
  const int32_t polls = static_cast<int32_t>(m_devParms_p->progBusyPolls);
  int res = ALG_RES_OK;
  for (uint32_t p = 0; p < m_PagesPerBlock && res == ALG_RES_OK; ++p) {
    if (SkipPageAsFree(block, p)) continue;
    const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[kDuts] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, p, mode, data, img);
    const uint8_t mask = CheckDutlife(mode, data);
    if ((mask & 0x0F) == 0) continue;
    if (ErasedImagePage(img, block, mode, data, n * m_DataWidth / 8)) continue;
    ImageMarkCheck(n, data, mode, block, p);

    // The previous page's status, read while every socket that took it is on.
    res = GetProgResult(block, phys, p);
    if (res != ALG_RES_OK) return res;

    const bool switched = (mask & 0x0F) != 0x0F;
    // Afterwards back to this block's sockets: one its die selection left out stays out.
    const uint32_t blockDuts = ActiveDuts();
    if (switched) SetDutsState(mask);
    if (BlkAddSet(nandcmd::kProgSetup, false, block, phys, p, polls, false)) return ALG_RES_ADDR_SETUP_FAIL;
    if (mode == BadBlockMgr::DATA_MODE_COMMON)
      PageProgramGang(data[0], n);
    else
      DataPhasePerDut(data, n);
    CmdCycle(nandcmd::kProgConfirm);
    ProgConfirmed(block, p);
    plat::CpuSpin(10);
    if (m_devParms_p->accessFlags & 0x1000) {
      res = GetProgResult(block, phys, p);
      if (res != ALG_RES_OK) return res;
    }
    if (switched) SetDutsState(blockDuts);
  }
  return res;
}

int StdNand::Program_SM(ImagePageInfo& img) {
  const uint32_t first = img.first_sect;
  uint32_t end = first + img.num_sects;
  const uint32_t count = m_bb_mgr_p->NumBlocksProgGet();
  if (count < end) end = count;
  plat::DebugPrintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(first),
                    static_cast<int>(end - 1));
  if (first >= end) return ALG_RES_OK;

  NANDHardwareAPI* api = m_nandApi_p;
  int res = ALG_RES_OK;
  if (ResetDevice()) res = ALG_RES_PROGRAM_FAIL;
  CELow();
  if (m_flashApi_p->SysEvtChk()) res = ALG_RES_ABORTED;
  api->GangDataReg().Read();
  api->SM_Clear();
  bSM_ProgPending = false;
  bSM_ComparePending = false;
  api->SM_SetInterleavedVerify(m_VerifyAfterProg);
  CompareMaskSet(m_BBMarkCompMask);

  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (uint32_t block = first; block < end && res == ALG_RES_OK; ++block) {
    api->SM_ResetSwitchMask();
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    if (!BlockSelectedForProg(block)) continue;
    BlockNumTranslate(block, phys, dieBlock, die);
    OwnPagesAtLogical(img, block, dieBlock, die);
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
    for (uint32_t d = 0; d < dies; ++d) {
      if (CheckDieExist(d, die) && SwitchToDie(d, die) && ProgramBlock_SM(img, block, dieBlock) != 0) {
        res = ALG_RES_PROGRAM_FAIL;
        break;
      }
    }
  }
  api->SM_ResetSwitchMask();
  if (res == ALG_RES_OK) res = ProgStatusCheck();
  if (ResetDevice() && res == ALG_RES_OK) res = ALG_RES_PROGRAM_FAIL;
  return res;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& img, uint32_t block, uint32_t* phys) {
  NANDHardwareAPI* api = m_nandApi_p;
  CheckBlockFreePages(img, block);
  // Interleaved verify judges each page's compare with the verify allowances.
  // The machine compares whole pages: with the device's on-chip ECC on, the
  // spare words hold the device's parity and the compare cannot be judged.
  const bool judgeCompare = m_VerifyAfterProg && BlockAllowancesSet(block, true) == 0;
  CompareMaskSet(m_BBMarkCompMask);
  api->SM_SetSwitchMask(2, 1);
  const int32_t polls = static_cast<int32_t>(m_devParms_p->progBusyPolls);
  const uint32_t bytesPerWord = m_DataWidth / 8;
  bool k = false;
  int res = ALG_RES_OK;
  for (uint32_t p = 0; p < m_PagesPerBlock && res == ALG_RES_OK; ++p) {
    if (SkipPageAsFree(block, p)) continue;
    const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[kDuts] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, p, mode, data, img);
    const uint8_t mask = CheckDutlife(mode, data);
    if ((mask & 0x0F) == 0) continue;
    if (ErasedImagePage(img, block, mode, data, n * bytesPerWord)) continue;
    ImageMarkCheck(n, data, mode, block, p);

    // Set up this page while the machine still works on the previous one.
    uint32_t addr[5];
    GenerateDevAddr(phys, p, addr);
    api->SM_SetNandAddr(addr, k);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) api->CopyData2BRAM(data[0], k, n * bytesPerWord);
    res = GetProgResult(block, phys, p);
    if (res != ALG_RES_OK) break;

    const bool switched = (mask & 0x0F) != 0x0F;
    // Afterwards back to this block's sockets: one its die selection left out stays out.
    const uint32_t blockDuts = ActiveDuts();
    if (switched) SetDutsState(mask);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) {
      api->SM_DataWriteBuff8(n, k);
      ProgConfirmed(block, p);
      bSM_ProgPending = true;
      bSM_ComparePending = judgeCompare;
      dwSM_PendingPage = p;
    } else {
      api->SM_ResetSwitchMask();
      if (BlkAddSet(nandcmd::kProgSetup, false, block, phys, p, polls, false) == 0) {
        DataPhasePerDut(data, n);
        CmdCycle(nandcmd::kProgConfirm);
        ProgConfirmed(block, p);
        plat::CpuSpin(10);
        BusyWait(polls, AlgorithmTypes::PROGRAM, DeviceAddrCompute(block, p), true);
        bSM_ProgPending = true;
        bSM_ComparePending = false;
        dwSM_PendingPage = p;
      }
      // The busy waits leave a status mask; the machine compares under the mark mask.
      CompareMaskSet(m_BBMarkCompMask);
      api->SM_SetSwitchMask(2, 1);
    }
    k = !k;
    if (switched) SetDutsState(blockDuts);
  }
  if (res != ALG_RES_OK) {
    api->SM_ResetSwitchMask();
    return res;
  }
  res = GetProgResult(block, phys, m_PagesPerBlock);
  api->SM_ResetSwitchMask();
  return res;
}

int StdNand::SM_PageStatusCheck(uint32_t block, uint32_t page) {
  NANDHardwareAPI* api = m_nandApi_p;
  const bool compared = bSM_ComparePending;
  bSM_ProgPending = false;
  bSM_ComparePending = false;

  // The standard path owns the bus only with the switch masks reset.
  api->SM_ResetSwitchMask();
  const uint16_t expected = StatusCompareLoad();
  const uint16_t failing = ProgStatusPoll();
  const uint8_t differ = compared ? static_cast<uint8_t>(api->SM_CompareResultGet() & 0x0F) : 0;
  const uint32_t failedAddr = ProgStatusAddr(DeviceAddrCompute(block, dwSM_PendingPage));
  // The machine's next compare runs under the mark compare mask.
  CompareMaskSet(m_BBMarkCompMask);
  api->SM_SetSwitchMask(2, 1);

  int res = ALG_RES_OK;
  if (failing) {
    plat::DebugPrintf("Program fail, log_blk %d, page %d\n", static_cast<int>(failedAddr >> 12),
                      static_cast<int>(failedAddr & 0xFFFu));
    if (!MisCompare(AlgorithmTypes::PROGRAM, static_cast<uint8_t>(failing & 0xFF), failedAddr, expected))
      res = ALG_RES_PROGRAM_FAIL;
  }
  if (differ && res == ALG_RES_OK) {
    // A compare failure names the page compared, as the verify does.
    const uint16_t m = ProcessVerifyBitFail(block, dwSM_PendingPage, differ, nullptr);
    if (m) {
      plat::DebugPrintf("Verify fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
      if (!MisCompare(AlgorithmTypes::VERIFY, DutBits(m), DeviceAddrCompute(block, dwSM_PendingPage),
                      m_nandApi_p->CompareDataReg().Read()))
        res = ALG_RES_PROGRAM_FAIL;
    }
  }
  return res;
}

int StdNand::GetProgResult(uint32_t block, uint32_t* phys, uint32_t page) {
  (void)phys;
  uint16_t failing;
  uint16_t expected;
  if (StdPathOnly()) {
    expected = StatusCompareLoad();
    if (m_uSdelayBusyPoll) plat::CpuSpin(m_uSdelayBusyPoll * 10);
    failing = ProgStatusPoll();
    if (failing == 0) {
      bProgStatusUnread = false;
      return ALG_RES_OK;
    }
  } else {
    const uint8_t r = m_nandApi_p->SM_ProgData_GetResult();
    if (r == 0) {
      if (bSM_ProgPending) return SM_PageStatusCheck(block, page);
      bProgStatusUnread = false;
      return ALG_RES_OK;
    }
    // The machine did not finish the page: its status cannot be read.
    bSM_ProgPending = false;
    bSM_ComparePending = false;
    expected = static_cast<uint16_t>(m_ReadyBitMask | 0x80);
    failing = DutBits(r);
  }
  const uint32_t failedAddr = ProgStatusAddr(DeviceAddrCompute(block, page));
  plat::DebugPrintf("Program fail, log_blk %d, page %d\n", static_cast<int>(failedAddr >> 12),
                    static_cast<int>(failedAddr & 0xFFFu));
  if (!MisCompare(AlgorithmTypes::PROGRAM, static_cast<uint8_t>(failing & 0xFF), failedAddr, expected))
    return ALG_RES_PROGRAM_FAIL;
  return ALG_RES_OK;
}

int StdNand::ProgStatusCheck() {
  const uint16_t expected = StatusCompareLoad();
  const uint16_t failing = ProgStatusPoll();
  const uint32_t failedAddr = ProgStatusAddr(0);
  if (failing &&
      !MisCompare(AlgorithmTypes::PROGRAM, static_cast<uint8_t>(failing & 0xFF), failedAddr, expected))
    return ALG_RES_PROGRAM_FAIL;
  return ALG_RES_OK;
}

// ---------------------------------------------------------------------------
// Which DUTs take a page, free pages

uint8_t StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, unsigned char* const* data) {
  if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] ? 0xFF : 0;
  const uint8_t active = static_cast<uint8_t>(ActiveDuts() & 0x0F);
  uint8_t with = 0;
  for (int d = 0; d < kDuts; ++d)
    if (data[d] && (active & (1u << d))) with = static_cast<uint8_t>(with | (1u << d));
  if (with == 0) return 0;
  return with == active ? 0xFF : with;
}

bool StdNand::SkipPageAsFree(uint32_t block, uint32_t page) {
  // The free-page records cover the image blocks only.
  if (block >= m_ImgBlocks || !m_pPageFreeStatus || !m_pBlockLastFreeSpaceBgnPage) return false;
  if (m_SkipFreePages) {
    const uint32_t bit = block * m_PagesPerBlock + page;
    return (m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1;
  }
  return m_SkipLastFreeSpace && page >= m_pBlockLastFreeSpaceBgnPage[block];
}

void StdNand::CheckPageFree(uint32_t block, uint32_t page, const uint8_t* data, uint32_t n) {
  const uint16_t bytes = static_cast<uint16_t>(n);
  for (uint16_t i = 0; i < bytes; ++i)
    if (data[i] != 0xFF) return;
  const uint32_t bit = block * m_PagesPerBlock + page;
  m_pPageFreeStatus[bit / 8] = static_cast<uint8_t>(m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
}

int StdNand::CheckBlockFreePages(ImagePageInfo& img, uint32_t block) {
  // A block beyond the image (the pre-programming may take the last device
  // block) has no place in the free-page records: it is neither analysed nor
  // counted in the mark.
  if (block >= m_ImgBlocks) return 1;
  // A block below the mark was analysed before and keeps its records.
  if (block < m_FreePageMark) {
    ++m_FreePageMark;
    return 1;
  }
  m_FreePageMark = block;
  if (!m_SkipFreePages && !m_SkipLastFreeSpace) return 1;
  if (!m_pPageFreeStatus || !m_pBlockLastFreeSpaceBgnPage) return 1;

  for (uint32_t p = 0; p < m_PagesPerBlock; ++p) {
    const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[kDuts] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, p, mode, data, img);
    if (mode == BadBlockMgr::DATA_MODE_COMMON && data[0])
      CheckPageFree(block, p, data[0], n * m_DataWidth / 8);
  }
  if (m_SkipLastFreeSpace) {
    for (uint32_t p = m_PagesPerBlock; p-- > 0;) {
      const uint32_t bit = block * m_PagesPerBlock + p;
      if (!((m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1)) break;
      m_pBlockLastFreeSpaceBgnPage[block] = static_cast<uint16_t>(p);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Pre-programmed blocks

int StdNand::PreProgVeriBlocks() {
  const int num = m_bb_mgr_p->GetNumBlocksPreProg();
  if (num <= 0) return ALG_RES_OK;
  plat::DebugPrintf("STDNAND::PreProgVeriBlocks()\n");
  SwitchToDie(0, nullptr);

  const uint32_t blockBytes = m_PageBytes * m_PagesPerBlock;
  HostBuffer buf{m_flashApi_p, m_flashApi_p->MemAlloc(blockBytes)};
  if (!buf.p) Raise(ALG_ERR_PARAMETER, __LINE__, "No Enough Memory!");
  uint8_t* bytes = static_cast<uint8_t*>(buf.p);

  ImagePageInfo slice;
  std::memset(&slice, 0, sizeof(slice));
  slice.beg_data_p = bytes;
  slice.end_data_p = bytes + blockBytes - 1;
  slice.num_sects = 1;
  slice.stream_offs = ~uint64_t{0};

  int res = ALG_RES_OK;
  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (int i = 0; i < num && res == ALG_RES_OK; ++i) {
    uint32_t j = m_bb_mgr_p->GetPreProgBlock(i, phys);
    if (j < m_ImgBlocks) {
      if (m_flashApi_p->SectorEnableGet(1, j) == 0) continue;
      uint64_t offset;
      if (m_DataWidth % 8 != 0) {
        plat::DebugPrintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem");
        offset = uint64_t{m_devSectors_p[j].firstAddr >> 3} * m_DataWidth;
      } else {
        offset = uint64_t{m_devSectors_p[j].firstAddr} * (m_DataWidth / 8);
      }
      void* dst = bytes;
      if (m_flashApi_p->ImageBufGet(offset, &dst, blockBytes) < blockBytes)
        Raise(ALG_ERR_INTERNAL, __LINE__, "ImageBufGet Failed");
      // The host must not program this block again from the image.
      m_flashApi_p->SectorEnableSet(1, j, 0);
      if (m_PreProgFlags_p) m_PreProgFlags_p[i] = 1;
    } else {
      std::memset(bytes, 0xFF, blockBytes);
      j = m_DevBlocks - 1;
    }

    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    slice.first_sect = j;
    slice.data_offs_lo = blockBytes * j;
    BlockNumTranslate(0xFFFFFFFFu, phys, dieBlock, die);
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(j)));
    for (uint32_t d = 0; d < dies && res == ALG_RES_OK; ++d) {
      if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
      if (ProgramBlock_Std(slice, j, dieBlock) != 0) {
        res = ALG_RES_PROGRAM_FAIL;
        break;
      }
      // The block's last page must have finished, and passed, before the
      // block is read back (on every FPGA kind this runs on the standard path).
      const uint16_t expected = StatusCompareLoad();
      const uint16_t failing = ProgStatusPoll();
      const uint32_t failedAddr = ProgStatusAddr(DeviceAddrCompute(j, m_PagesPerBlock - 1));
      if (failing &&
          !MisCompare(AlgorithmTypes::PROGRAM, static_cast<uint8_t>(failing & 0xFF), failedAddr, expected))
        res = ALG_RES_PROGRAM_FAIL;
      else if (VerifyBlock_Std(slice, j, dieBlock) != 0)
        res = ALG_RES_VERIFY_FAIL;
    }
  }

  m_flashApi_p->MemFree(buf.p);
  buf.p = nullptr;
  if (res != ALG_RES_OK) return res;
  res = ProgStatusCheck();
  if (res != ALG_RES_OK) return res;
  SwitchToDie(0, nullptr);
  if (ResetDevice()) return ALG_RES_PROGRAM_FAIL;
  CELow();
  return ALG_RES_OK;
}

int StdNand::PreProgVeriBlocksFlagRestore() {
  if (!m_PreProgFlags_p) return 0;
  const int num = m_bb_mgr_p->GetNumBlocksPreProg();
  uint32_t phys[kDuts];
  for (int i = 0; i < num; ++i) {
    const uint32_t j = m_bb_mgr_p->GetPreProgBlock(i, phys);
    if (j < m_ImgBlocks && m_PreProgFlags_p[i]) {
      m_flashApi_p->SectorEnableSet(1, j, 1);
      m_PreProgFlags_p[i] = 0;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// One page on one DUT (bad-block marking and filling)

int StdNand::PageProgramDut(int dut, uint32_t block, uint32_t* phys, uint32_t page, uint8_t* data,
                            uint32_t n) {
  const int32_t polls = static_cast<int32_t>(m_devParms_p->progBusyPolls);
  CEHigh();
  bool disabled[kDuts];
  DisableAllDutsExcept(dut, disabled);
  CEHigh();
  CELow();
  int res = ALG_RES_OK;
  if (BlkAddSet(nandcmd::kProgSetup, false, block, phys, page, polls, false)) {
    res = ALG_RES_ADDR_SETUP_FAIL;
  } else if (m_flashApi_p->SysEvtChk()) {
    res = ALG_RES_ABORTED;
  } else {
    PageProgramGang(data, n);
    CmdCycle(nandcmd::kProgConfirm);
    plat::CpuSpin(10);
    BusyWait(polls, AlgorithmTypes::PROGRAM, DeviceAddrCompute(block, page), false);
  }
  EnableDutsExcept(dut, disabled);
  CEHigh();
  CELow();
  return res;
}
