// StdNand verify: one slice of the image compared with every socket, with
// a tolerance of bit errors.
//
// Every page is read on all DUTs at once and compared by the FPGA: on the
// standard path word by word through the gang window (per-DUT buffers
// through the per-DUT compare mode), on the accelerated path by the state
// machine, which compares one page from one page-RAM half while the next
// page is copied into the other; its result is collected just before the
// next compare starts and once more after the block's last compared page.
//
// Bit errors: a page may differ from the image by the per-page allowance
// (the setting "Error bits allowed in one page", capped by the scheme), and
// each DUT by a budget per block that the scheme sets (accelerated path
// only). A DUT beyond either is reported to the host at once; the host's
// answer decides whether the others go on.

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"
#include "stdnand/StdNand.h"

namespace {

inline uint8_t DutBits(uint32_t r) {
  return static_cast<uint8_t>((r | (r >> 4)) & 0x0F);
}

inline int BitCount16(uint32_t v) {
  return __builtin_popcount(v & 0xFFFF);
}

}  // namespace

int StdNand::Verify(ImagePageInfo& img) {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  SwitchToDie(0, nullptr);
  int res;
  if (StdPathOnly()) {
    res = Verify_Std(img);
  } else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr) && img.xfer_mode == kXferModeStream) {
    res = PV_TW(img, AlgorithmTypes::VERIFY);
  } else {
    res = Verify_SM(img);
  }
  if (res != ALG_RES_OK) return res;
  if (m_OtpInfo_p) {
    res = VerifyOTP(img);
    if (res != ALG_RES_OK) return res;
  }
  if (ResetDevice()) return ALG_RES_VERIFY_FAIL;
  return ALG_RES_OK;
}

uint32_t StdNand::BlockAllowancesSet(uint32_t block, bool reloadBudgets) {
  const int b = static_cast<int>(block);
  const uint32_t a = m_bb_mgr_p->ErrorBitsAllowedPerSector(b);
  m_ErrorBitsPerPageCur =
      a > m_ErrorBitsPerPage ? m_ErrorBitsPerPage : m_bb_mgr_p->ErrorBitsAllowedPerSector(b);
  if (reloadBudgets)
    for (int d = 0; d < kDuts; ++d) m_DutBitBudget[d] = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(b);
  // With the device's on-chip ECC on, the spare words hold the device's own
  // parity: they are not compared.
  return QueryExpOnChipECCState(b) ? m_SpareSize : 0;
}

int StdNand::PageReadSetup(uint32_t block, const uint32_t* phys, uint32_t page, bool repeatConfirm,
                           bool maskInts) {
  const uint32_t addr = DeviceAddrCompute(block, page);
  const int32_t polls = static_cast<int32_t>(m_read_timeout);
  if ((m_devParms_p->accessFlags & 0x11) == 0)
    return BlkAddSet(nandcmd::kReadMain, true, block, phys, page, polls, false) ? 1 : 0;

  const uint32_t saved = maskInts ? plat::IntMaskSave() : 0;
  const int r = BlkAddSet(nandcmd::kReadMain, false, block, phys, page, polls, false);
  if (r == 0) CmdCycle(nandcmd::kReadConfirm);
  if (maskInts) plat::IntMaskRestore(saved);
  if (r) return 1;
  if (BusyWait(polls, AlgorithmTypes::READ, addr, true)) return 1;
  CmdCycle(nandcmd::kReadMain);
  if (repeatConfirm && (m_devParms_p->accessFlags & 0x10)) CmdCycle(nandcmd::kReadConfirm);
  plat::CpuSpin(10);
  return 0;
}

int StdNand::Verify_Std(ImagePageInfo& img) {
  const uint32_t first = img.first_sect;
  plat::DebugPrintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(first),
                    static_cast<int>(first + img.num_sects - 1));
  const uint32_t count = CurOpGet() == 13 ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
  uint32_t end = first + img.num_sects;
  if (count < end) end = count;

  CELow();
  int res = ALG_RES_OK;
  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (uint32_t block = first; block < end && res == ALG_RES_OK; ++block) {
    if (!BlockSelectedForProg(block)) continue;
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    BlockNumTranslate(block, phys, dieBlock, die);
    OwnPagesAtLogical(img, block, dieBlock, die);
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
    for (uint32_t d = 0; d < dies; ++d) {
      if (CheckDieExist(d, die) && SwitchToDie(d, die) && VerifyBlock_Std(img, block, dieBlock) != 0) {
        res = ALG_RES_VERIFY_FAIL;
        break;
      }
    }
  }
  if (ResetDevice() && res == ALG_RES_OK) res = ALG_RES_VERIFY_FAIL;
  return res;
}

int StdNand::VerifyBlock_Std(ImagePageInfo& img, uint32_t block, uint32_t* phys) {
  const uint32_t excluded = BlockAllowancesSet(block, false);
  if (m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block)) < 0x0FFFFFFFu) {
    // Block budgets are kept by the accelerator's bit-error counts only.
    plat::DebugPrintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
    Raise(ALG_ERR_INTERNAL, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on VornI");
  }
  const bool maskInts = (m_devParms_p->algFlags & 0x40000000u) != 0;
  int res = ALG_RES_OK;
  for (uint32_t p = 0; p < m_PagesPerBlock && res == ALG_RES_OK; ++p) {
    const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[kDuts] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, p, mode, data, img);
    const uint8_t mask = CheckDutlife(mode, data);
    if ((mask & 0x0F) == 0) continue;
    const bool switched = (mask & 0x0F) != 0x0F;
    // Afterwards back to this block's sockets: one its die selection left out stays out.
    const uint32_t blockDuts = ActiveDuts();
    if (switched) SetDutsState(mask);
    if (PageReadSetup(block, phys, p, true, maskInts)) return ALG_RES_ADDR_SETUP_FAIL;
    const uint32_t words = n > excluded ? n - excluded : 0;
    if (mode == BadBlockMgr::DATA_MODE_COMMON)
      res = PageVerifyGang(block, p, data[0], words);
    else
      res = PageVerifySet(block, p, data, words);
    if (switched) SetDutsState(blockDuts);
  }
  if ((m_devParms_p->resetFlags & 0x10) && ResetDie()) return ALG_RES_VERIFY_FAIL;
  return res;
}

int StdNand::PageVerifyGang(uint32_t block, uint32_t page, uint8_t* data, uint32_t n) {
  NANDHardwareAPI* api = m_nandApi_p;
  CompareMaskSet(m_BBMarkCompMask);
  const bool wide = m_DataWidth == 16;
  const uint32_t allowed = m_ErrorBitsPerPageCur;
  uint16_t mask;
  uint32_t out[kDuts] = {0, 0, 0, 0};
  if (allowed == 0) {
    mask = wide ? api->DataCompareBuff16(reinterpret_cast<const uint16_t*>(data), n)
                : api->DataCompareBuff8(data, n);
  } else {
    const int a = static_cast<int>(allowed);
    mask = wide ? api->DataCompareBuff16(reinterpret_cast<const uint16_t*>(data), n, a, out)
                : api->DataCompareBuff8(data, n, a, out);
    int counts[kDuts];
    for (int d = 0; d < kDuts; ++d) counts[d] = ((mask >> d) & 1) ? static_cast<int>(out[d] >> 24) : 0;
    ProcessVerifyBitFail(block, page, 0, counts);
  }
  if ((mask & 0xFF) == 0) return ALG_RES_OK;

  const int goOn = MisCompare(AlgorithmTypes::VERIFY, static_cast<uint8_t>(mask & 0xFF),
                              DeviceAddrCompute(block, page), api->CompareDataReg().Read());
  if (allowed > 0) {
    for (int d = 0; d < kDuts; ++d) {
      if (!((mask >> d) & 1)) continue;
      EvtLogF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", d,
              static_cast<int>(out[d] >> 24), static_cast<int>(out[d] & 0xFFFFFF), static_cast<int>(block),
              static_cast<int>(page));
    }
  }
  return goOn ? ALG_RES_OK : ALG_RES_VERIFY_FAIL;
}

// Each DUT is compared with its own buffer through the per-DUT compare mode.
// Differing bits are counted over the whole page and judged once per page,
// so a DUT is charged each bit error once and reported once per page, at the
// element where it first went over its allowance.
int StdNand::PageVerifySet(uint32_t block, uint32_t page, uint8_t** data, uint32_t n) {
  NANDHardwareAPI* api = m_nandApi_p;
  CompareMaskSet(m_BBMarkCompMask);
  const plat::Reg16 gang = api->GangDataReg();
  const plat::Reg16 modeReg = api->NandModeReg();
  const bool wide = m_DataWidth == 16;
  const uint32_t allowed = m_ErrorBitsPerPageCur;
  const uint32_t valueMask = wide ? 0xFFFF : 0xFF;

  int counts[kDuts] = {0, 0, 0, 0};
  uint32_t at[kDuts] = {0, 0, 0, 0};
  for (uint32_t j = 0; j < n; ++j) {
    uint16_t expect[kDuts] = {0, 0, 0, 0};
    for (int d = 0; d < kDuts; ++d) {
      if (!data[d]) continue;
      expect[d] = wide ? plat::BusWord(data[d], j) : data[d][j];
      api->DutDataReg(d).Write(expect[d]);
    }
    const uint16_t savedMode = modeReg.Read();
    modeReg.Write(static_cast<uint16_t>(savedMode | 0x8));
    const uint16_t m = gang.Read();
    modeReg.Write(savedMode);
    for (int d = 0; d < kDuts; ++d) api->DutDataReg(d).Write(0);
    if (m == 0) continue;
    for (int d = 0; d < kDuts; ++d) {
      if (!((m >> d) & 1) || static_cast<uint32_t>(counts[d]) > allowed) continue;
      const uint16_t got = api->DutReadReg(d).Read();
      counts[d] += BitCount16((got ^ expect[d]) & valueMask);
      at[d] = j;
    }
  }

  bool anyCount = false;
  for (int d = 0; d < kDuts; ++d) anyCount = anyCount || counts[d] > 0;
  if (!anyCount) return ALG_RES_OK;
  const uint16_t f = ProcessVerifyBitFail(block, page, 0, counts);
  if ((f & 0x0F) == 0) return ALG_RES_OK;

  uint32_t first = n;
  for (int d = 0; d < kDuts; ++d) {
    if (!((f >> d) & 1)) continue;
    if (at[d] < first) first = at[d];
    if (allowed > 0)
      EvtLogF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", d, counts[d],
              static_cast<int>(at[d]), static_cast<int>(block), static_cast<int>(page));
  }
  if (!MisCompare(AlgorithmTypes::VERIFY, static_cast<uint8_t>(f & 0x0F),
                  DeviceAddrCompute(block, page) + first, 0))
    return ALG_RES_VERIFY_FAIL;
  return ALG_RES_OK;
}

uint16_t StdNand::ProcessVerifyBitFail(uint32_t block, uint32_t page, uint16_t failMask, int* counts) {
  int c[kDuts] = {0, 0, 0, 0};
  bool take[kDuts] = {false, false, false, false};
  uint16_t mask = failMask;
  if (!counts) {
    const uint32_t reg = m_nandApi_p->SM_BitErrorResultGet();
    if (reg == 0) return failMask;
    for (int d = 0; d < kDuts; ++d) {
      take[d] = ((failMask >> d) & 1) && !((failMask >> (d + 4)) & 1);
      c[d] = static_cast<int>((reg >> (4 * d)) & 0xF);
    }
  } else {
    mask = 0;
    for (int d = 0; d < kDuts; ++d) {
      take[d] = counts[d] > 0;
      c[d] = counts[d];
    }
  }

  const int b = static_cast<int>(block);
  const int pg = static_cast<int>(page);
  for (int d = 0; d < kDuts; ++d) {
    if (!take[d]) continue;
    const uint32_t cu = static_cast<uint32_t>(c[d]);
    const int skt = 4 - d;
    if (cu <= m_ErrorBitsPerPageCur && cu <= m_DutBitBudget[d]) {
      mask = static_cast<uint16_t>(mask & ~(1u << d));
      plat::DebugPrintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", b, pg, skt, c[d]);
    } else {
      mask = static_cast<uint16_t>(mask | (1u << d));
      EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors)", b, pg, skt, c[d]);
    }
    if (m_DutBitBudget[d] >= cu) {
      m_DutBitBudget[d] -= cu;
    } else {
      EvtLogF(
          "Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)",
          b, pg, skt, c[d], static_cast<int>(m_DutBitBudget[d]));
      m_DutBitBudget[d] = 0;
    }
  }
  return mask;
}

int StdNand::Verify_SM(ImagePageInfo& img) {
  const uint32_t first = img.first_sect;
  const uint32_t op = CurOpGet();
  const uint32_t count = op == 13 ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
  uint32_t end = first + img.num_sects;
  if (count < end) end = count;
  plat::DebugPrintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(first),
                    static_cast<int>(end - 1));
  if (m_VerifyEveryNth > 1)
    plat::DebugPrintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n",
                      static_cast<int>(m_PagesPerBlock / m_VerifyEveryNth));
  if (first >= end) return ALG_RES_OK;
  if (m_VerifyAfterProg && op == 10) {
    // The machine compared every page right after programming it.
    plat::DebugPrintf("%s - Skip separate Verify\n", strSFVerfiyAfterProg);
    return ALG_RES_OK;
  }

  NANDHardwareAPI* api = m_nandApi_p;
  int res = ALG_RES_OK;
  if (ResetDevice()) res = ALG_RES_PROGRAM_FAIL;
  if (m_flashApi_p->SysEvtChk()) res = ALG_RES_ABORTED;
  api->GangDataReg().Read();
  CELow();
  api->SM_Clear();
  api->SM_SetSwitchMask(2, 1);
  CompareMaskSet(m_BBMarkCompMask);

  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (uint32_t block = first; block < end && res == ALG_RES_OK; ++block) {
    if (!BlockSelectedForProg(block)) continue;
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    BlockNumTranslate(block, phys, dieBlock, die);
    OwnPagesAtLogical(img, block, dieBlock, die);
    api->SM_ResetSwitchMask();
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
    api->SM_SetSwitchMask(2, 1);
    for (uint32_t d = 0; d < dies; ++d) {
      if (CheckDieExist(d, die) && SwitchToDie(d, die) && VerifyBlock_SM(img, block, dieBlock) != 0) {
        res = ALG_RES_VERIFY_FAIL;
        break;
      }
    }
  }
  api->SM_ResetSwitchMask();
  if (ResetDevice() && res == ALG_RES_OK) res = ALG_RES_VERIFY_FAIL;
  return res;
}

int StdNand::SM_VerifyResultCheck(uint32_t block, uint32_t page, uint32_t shownPage, uint8_t result) {
  if (result == 0) return ALG_RES_OK;
  const uint16_t m = ProcessVerifyBitFail(block, page, result, nullptr);
  if (m == 0) return ALG_RES_OK;
  plat::DebugPrintf("Verify fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(shownPage));
  if (!MisCompare(AlgorithmTypes::VERIFY, DutBits(m), DeviceAddrCompute(block, page),
                  m_nandApi_p->CompareDataReg().Read()))
    return ALG_RES_VERIFY_FAIL;
  return ALG_RES_OK;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& img, uint32_t block, uint32_t* phys) {
  NANDHardwareAPI* api = m_nandApi_p;
  const uint32_t excluded = BlockAllowancesSet(block, true);
  // Status polls between blocks leave their own compare mask behind.
  CompareMaskSet(m_BBMarkCompMask);
  const uint32_t pages = m_PagesPerBlock / (m_VerifyEveryNth ? m_VerifyEveryNth : 1);
  const bool maskInts = (m_devParms_p->algFlags & 0x40000000u) != 0;
  const uint32_t bytesPerWord = m_DataWidth / 8;
  bool k = false;
  // A compare the machine runs whose result is still to be collected: a
  // result is only read for a compare that was started in this block.
  bool pending = false;
  uint32_t pendingPage = 0;
  int res = ALG_RES_OK;
  uint32_t p = 0;
  for (; p < pages && res == ALG_RES_OK; ++p) {
    const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[kDuts] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, p, mode, data, img);
    const uint8_t mask = CheckDutlife(mode, data);
    if ((mask & 0x0F) == 0) continue;

    uint32_t addr[5];
    GenerateDevAddr(phys, p, addr);
    api->SM_SetNandAddr(addr, k);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) api->CopyData2BRAM(data[0], k, n * bytesPerWord);
    if (pending) {
      pending = false;
      res = SM_VerifyResultCheck(block, pendingPage, p, api->SM_VerData_GetResult());
    }
    // Sockets are switched off for this page only once the machine has
    // finished comparing the previous page on them.
    const bool switched = res == ALG_RES_OK && (mask & 0x0F) != 0x0F;
    // Afterwards back to this block's sockets: one its die selection left out stays out.
    const uint32_t blockDuts = ActiveDuts();
    if (switched) SetDutsState(mask);
    const uint32_t words = n > excluded ? n - excluded : 0;
    if (res == ALG_RES_OK) {
      if (mode == BadBlockMgr::DATA_MODE_COMMON) {
        api->SM_DataCompareBuff8(words, k, true);
        pending = true;
        pendingPage = p;
      } else {
        api->SM_ResetSwitchMask();
        if (PageReadSetup(block, phys, p, true, maskInts))
          res = ALG_RES_ADDR_SETUP_FAIL;
        else
          res = PageVerifySet(block, p, data, words);
        api->SM_SetSwitchMask(2, 1);
      }
    }
    k = !k;
    if (switched) SetDutsState(blockDuts);
  }
  if (res != ALG_RES_OK) return res;
  if (pending) res = SM_VerifyResultCheck(block, pendingPage, p, api->SM_VerData_GetResult());
  return res;
}
