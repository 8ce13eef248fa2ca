// StdNand read, blank check, erase and protect.
//
// Read copies the pages the scheme asks for from one socket (the single-
// socket window) into the host's slice buffer. Blank check reads every
// selected block on all sockets against all ones, on the standard path word
// by word, on the accelerated path page by page against a page RAM of ones
// (with "Verify Level" only the first pages of each block). Erase either
// erases the whole device die by die in physical block order, or goes block
// by block through the scheme's translation. Protect and its checks do no
// device work here; the device variant adds its own.

#include <cstdint>
#include <cstring>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"
#include "stdnand/StdNand.h"

namespace {

struct HostBuffer {
  FlashProgAPI* api;
  void* p;
  ~HostBuffer() {
    if (p) api->MemFree(p);
  }
};

inline uint8_t DutBits(uint32_t r) {
  return static_cast<uint8_t>((r | (r >> 4)) & 0x0F);
}

// The OR of n words, four at a time.
uint16_t OrOfWords(const uint16_t* w, uint32_t n) {
  uint64_t acc = 0;
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t v;
    std::memcpy(&v, w + i, sizeof v);
    acc |= v;
  }
  acc |= acc >> 32;
  acc |= acc >> 16;
  uint16_t seen = static_cast<uint16_t>(acc);
  for (; i < n; ++i) seen = static_cast<uint16_t>(seen | w[i]);
  return seen;
}

}  // namespace

// ---------------------------------------------------------------------------
// Read

int StdNand::Read(ImagePageInfo& img) {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  const uint32_t first = img.first_sect;
  uint32_t end = first + img.num_sects;
  const uint32_t count = m_bb_mgr_p->NumBlocksReadGet();
  if (count < end) end = count;
  plat::DebugPrintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(first), static_cast<int>(end - 1));
  m_ReadRan = true;
  SwitchToDie(0, nullptr);
  CELow();

  const bool wide = m_DataWidth == 16;
  int res = ALG_RES_OK;
  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  uint16_t words[2048];
  for (uint32_t block = first; block < end && res == ALG_RES_OK; ++block) {
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    BlockNumTranslate(block, phys, dieBlock, die);
    for (uint32_t d = 0; d < dies && res == ALG_RES_OK; ++d) {
      if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
      for (uint32_t p = 0; p < m_PagesPerBlock && res == ALG_RES_OK; ++p) {
        const uint32_t n = m_bb_mgr_p->NumWordsReadPerPageGet(block, p);
        unsigned char* dest = nullptr;
        m_bb_mgr_p->PageDataGetRead(block, p, dest, img);
        if (!dest) continue;
        m_flashApi_p->CmdPhaseMark(1);
        if (PageReadSetup(block, dieBlock, p, true, false)) {
          res = ALG_RES_READ_FAIL;
          break;
        }
        m_flashApi_p->CmdPhaseMark(2);
        for (uint32_t done = 0; done < n;) {
          const uint32_t chunk = n - done < 2048 ? n - done : 2048;
          for (uint32_t i = 0; i < chunk; ++i) words[i] = m_nandApi_p->SingleSktDataRead();
          for (uint32_t i = 0; i < chunk; ++i) {
            if (wide)
              plat::BusWordPut(dest, done + i, words[i]);
            else
              dest[done + i] = static_cast<uint8_t>(words[i]);
          }
          done += chunk;
        }
      }
    }
  }
  if (res == ALG_RES_OK && m_OtpInfo_p) res = ReadOTP(img);
  m_flashApi_p->CmdPhaseMark(1);
  if (ResetDevice() && res == ALG_RES_OK) res = ALG_RES_READ_FAIL;
  m_flashApi_p->CmdPhaseMark(2);
  if (res == ALG_RES_OK) m_bb_mgr_p->NewImageDataNotify();
  return res;
}

// ---------------------------------------------------------------------------
// Blank check

int StdNand::BlankCheck() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  SwitchToDie(0, nullptr);
  int res = StdPathOnly() ? BlankCheck_Std() : BlankCheck_SM();
  if (res != ALG_RES_OK) return res;
  if (m_OtpInfo_p) {
    res = BlankCheckOTP();
    if (res != ALG_RES_OK) return res;
  }
  if (ResetDevice()) return ALG_RES_BLANK_FAIL;
  return ALG_RES_OK;
}

bool StdNand::DisturbBlockSelect(ImagePageInfo& slice, uint32_t block, bool& switched) {
  switched = false;
  slice.first_sect = block;
  slice.data_offs_lo = m_PageBytes * m_PagesPerBlock * block;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[kDuts] = {nullptr, nullptr, nullptr, nullptr};
  m_bb_mgr_p->PageDataGet(block, 0, mode, data, slice);
  const uint8_t mask = CheckDutlife(mode, data);
  if ((mask & 0x0F) == 0) return false;
  if ((mask & 0x0F) == 0x0F) return true;
  switched = true;
  if (!SetDutsState(mask)) {
    SetDutsState(0xFF);
    switched = false;
    return false;
  }
  return true;
}

int StdNand::BlankCheck_Std() {
  plat::DebugPrintf("StdNand::BlankCheck_Std()\n");
  const uint32_t end = m_bb_mgr_p->NumBlocksProgGet();
  SwitchToDie(0, nullptr);
  CELow();

  const uint32_t blockBytes = m_PageBytes * m_PagesPerBlock;
  HostBuffer buf{m_flashApi_p, nullptr};
  ImagePageInfo slice;
  std::memset(&slice, 0, sizeof(slice));
  const bool disturb = m_bb_mgr_p->BBMDisturbBlankCheck();
  if (disturb) {
    buf.p = m_flashApi_p->MemAlloc(blockBytes);
    if (!buf.p) Raise(ALG_ERR_PARAMETER, __LINE__, "No Enough Memory!");
    slice.beg_data_p = static_cast<uint8_t*>(buf.p);
    slice.end_data_p = slice.beg_data_p + blockBytes - 1;
    slice.num_sects = 1;
    slice.stream_offs = ~uint64_t{0};
  }

  NANDHardwareAPI* api = m_nandApi_p;
  const uint32_t pageWords = m_MainSize + m_SpareSize;
  uint16_t words[2048];
  int res = ALG_RES_OK;
  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (uint32_t block = 0; block < end && res == ALG_RES_OK; ++block) {
    if (!BlockSelectedForProg(block)) continue;
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    bool switched = false;
    BlockNumTranslate(block, phys, dieBlock, die);
    for (uint32_t d = 0; d < dies && res == ALG_RES_OK; ++d) {
      if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
      if (disturb && !DisturbBlockSelect(slice, block, switched)) continue;
      for (uint32_t p = 0; p < m_PagesPerBlock && res == ALG_RES_OK; ++p) {
        if (PageReadSetup(block, dieBlock, p, false, false)) {
          res = ALG_RES_BLANK_FAIL;
          break;
        }
        CompareMaskSet(m_BBMarkCompMask);
        api->CompareDataReg().Write(0xFFFF);
        const uint32_t base = DeviceAddrCompute(block, p);
        // Words are read in runs. A report may end with the host switching
        // the failing sockets off; their bits in the rest of the run are
        // dropped, as a switched-off socket's reads would show no mismatch.
        for (uint32_t w0 = 0; w0 < pageWords && res == ALG_RES_OK;) {
          const uint32_t chunk = pageWords - w0 < 2048 ? pageWords - w0 : 2048;
          plat::RegReadRepeat16(api->GangDataReg().addr, words, chunk);
          const uint16_t seen = OrOfWords(words, chunk);  // a run without any mismatch is passed over whole
          uint16_t dropped = 0;
          for (uint32_t i = 0; seen != 0 && i < chunk; ++i) {
            const uint16_t w = static_cast<uint16_t>(words[i] & ~dropped);
            if (w == 0) continue;
            if (!MisCompare(AlgorithmTypes::BLANKCHECK, static_cast<uint8_t>(w & 0xFF), base + w0 + i,
                            0xFFFF)) {
              res = ALG_RES_BLANK_FAIL;
              break;
            }
            dropped = static_cast<uint16_t>(dropped | (w & 0x0F & ~ActiveDuts()));
          }
          w0 += chunk;
        }
      }
    }
    if (switched) SetDutsState(0xFF);
  }
  if (ResetDevice() && res == ALG_RES_OK) res = ALG_RES_BLANK_FAIL;
  return res;
}

int StdNand::BlankCheck_SM() {
  plat::DebugPrintf("StdNand::BlankCheck_SM()\n");
  const uint32_t end = m_bb_mgr_p->NumBlocksProgGet();
  const uint32_t pages = m_PagesPerBlock / (m_VerifyEveryNth ? m_VerifyEveryNth : 1);
  if (pages < m_PagesPerBlock)
    plat::DebugPrintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n",
                      static_cast<int>(pages));

  const uint32_t blockBytes = m_PageBytes * m_PagesPerBlock;
  HostBuffer buf{m_flashApi_p, nullptr};
  ImagePageInfo slice;
  std::memset(&slice, 0, sizeof(slice));
  const bool disturb = m_bb_mgr_p->BBMDisturbBlankCheck();
  if (disturb) {
    buf.p = m_flashApi_p->MemAlloc(blockBytes);
    if (!buf.p) Raise(ALG_ERR_PARAMETER, __LINE__, "No Enough Memory!");
    slice.beg_data_p = static_cast<uint8_t*>(buf.p);
    slice.end_data_p = slice.beg_data_p + blockBytes - 1;
    slice.num_sects = 1;
    slice.stream_offs = ~uint64_t{0};
  }

  int res = ALG_RES_OK;
  if (ResetDevice()) res = ALG_RES_BLANK_FAIL;
  if (m_flashApi_p->SysEvtChk()) res = ALG_RES_ABORTED;
  if (res != ALG_RES_OK) return res;

  NANDHardwareAPI* api = m_nandApi_p;
  auto setUp = [&]() {
    api->GangDataReg().Read();
    CELow();
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    CompareMaskSet(m_BBMarkCompMask);
  };
  setUp();
  {
    // Page-RAM half 0 holds one page of ones for every compare.
    HostBuffer ones{m_flashApi_p, HostAlloc(m_PageBytes + 10, "No Enough Memory!")};
    std::memset(ones.p, 0xFF, m_PageBytes + 10);
    api->CopyData2BRAM(static_cast<const uint8_t*>(ones.p), false, m_PageBytes);
  }
  // The second set-up's dummy read is a bus cycle: the masks go first.
  api->SM_ResetSwitchMask();
  setUp();

  const uint32_t pageWords = m_MainSize + m_SpareSize;
  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (uint32_t block = 0; block < end && res == ALG_RES_OK; ++block) {
    if (!BlockSelectedForProg(block)) continue;
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    bool switched = false;
    BlockNumTranslate(block, phys, dieBlock, die);
    for (uint32_t d = 0; d < dies && res == ALG_RES_OK; ++d) {
      if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
      if (disturb && !DisturbBlockSelect(slice, block, switched)) continue;
      for (uint32_t p = 0; p < pages; ++p) {
        uint32_t addr[5];
        GenerateDevAddr(dieBlock, p, addr);
        api->SM_SetNandAddr(addr, false);
        api->SM_DataCompareBuff8(pageWords, false, true);
        const uint8_t r = api->SM_VerData_GetResult();
        if (r == 0) continue;
        plat::DebugPrintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(p));
        if (!MisCompare(AlgorithmTypes::BLANKCHECK, DutBits(r), DeviceAddrCompute(block, p), 0xFFFF)) {
          res = ALG_RES_BLANK_FAIL;
          break;
        }
      }
    }
    if (switched) SetDutsState(0xFF);
  }
  api->SM_ResetSwitchMask();
  if (ResetDevice() && res == ALG_RES_OK) res = ALG_RES_BLANK_FAIL;
  return res;
}

// ---------------------------------------------------------------------------
// Erase

int StdNand::Erase() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  SwitchToDie(0, nullptr);
  if ((m_devParms_p->algFlags & 0x1) || m_bb_mgr_p->NeedBBMStyleErase()) return EraseUsingBBM();
  return EraseFullDevice();
}

// The whole device in physical block order: block b is erased as block b on
// every socket (no scheme translation: a translated number would erase some
// good blocks twice and others never on sockets with bad blocks), and only
// when the host selects it for erasing.
int StdNand::EraseFullDevice() {
  plat::DebugPrintf("StdNand::EraseFullDevice()\n");
  CEHigh();
  int res = ALG_RES_OK;
  const uint32_t dies = DieCount();
  uint32_t phys[kDuts], dieBlock[kDuts];
  for (uint32_t d = 0; d < dies && res == ALG_RES_OK; ++d) {
    SwitchToDie(d, nullptr);
    const NandDieInfo& info = m_DieInfo_p[d];
    for (uint32_t b = info.firstBlock; b <= info.lastBlock && res == ALG_RES_OK; ++b) {
      if (m_flashApi_p->SectorEnableGet(0, static_cast<uint32_t>(b + m_BlockBase)) == 0) continue;
      if (m_flashApi_p->SysEvtChk()) {
        res = ALG_RES_ABORTED;
        break;
      }
      // With a scheme, a socket's bad block is left alone on that socket.
      bool off[kDuts] = {false, false, false, false};
      bool anyOff = false;
      if (m_SchemeNumber != 0) {
        for (int dut = 0; dut < kDuts; ++dut) {
          const int socket = 4 - dut;
          if (IsBlockBad(dut, b) && m_flashApi_p->SocketStateGet(socket) == 1) {
            m_flashApi_p->SocketStateSet(4, socket);
            off[dut] = true;
            anyOff = true;
          }
        }
      }
      for (int dut = 0; dut < kDuts; ++dut) phys[dut] = b;
      BlockNumTranslate(b, nullptr, dieBlock, nullptr);
      if (EraseBlock(b, phys, dieBlock) != 0 && !anyOff) res = ALG_RES_ERASE_FAIL;
      for (int dut = 0; dut < kDuts; ++dut)
        if (off[dut]) m_flashApi_p->SocketStateSet(1, 4 - dut);
      if (b == 0xFFFFFFFFu) break;
    }
  }
  if ((m_devParms_p->resetFlags & 0x8) && ResetDevice() && res == ALG_RES_OK) res = ALG_RES_ERASE_FAIL;
  SwitchToDie(0, nullptr);
  return res;
}

int StdNand::EraseUsingBBM() {
  plat::DebugPrintf("StdNand::EraseUsingBBM()\n");
  const uint32_t end = m_bb_mgr_p->NumBlocksProgGet();
  CELow();
  int res = ALG_RES_OK;
  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (uint32_t block = 0; block < end && res == ALG_RES_OK; ++block) {
    if (m_flashApi_p->SectorEnableGet(0, static_cast<uint32_t>(block + m_BlockBase)) == 0) continue;
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    BlockNumTranslate(block, phys, dieBlock, die);
    for (uint32_t d = 0; d < dies; ++d) {
      if (CheckDieExist(d, die) && SwitchToDie(d, die) && EraseBlock(block, phys, dieBlock) != 0) {
        res = ALG_RES_ERASE_FAIL;
        break;
      }
    }
  }
  if ((m_devParms_p->resetFlags & 0x8) && ResetDevice() && res == ALG_RES_OK) res = ALG_RES_ERASE_FAIL;
  // Sockets left out of the last blocks take part again.
  if (m_DutsOffMask) SetDutsState(0xFF);
  return res;
}

int StdNand::EraseBlock(uint32_t block, uint32_t* phys, uint32_t* dieBlock) {
  CEHigh();
  CELow();
  if (BlkAddSet(nandcmd::kEraseSetup, false, block, dieBlock, 0, static_cast<int32_t>(m_read_timeout), true))
    return ALG_RES_ERASE_FAIL;
  CmdCycle(nandcmd::kEraseConfirm);
  plat::CpuSpin(10);
  CmdCycle(nandcmd::kStatus);
  const uint16_t expected = StatusCompareLoad();

  const plat::Reg16 gang = m_nandApi_p->GangDataReg();
  const uint32_t polls = m_devParms_p->eraseBusyPolls;
  uint16_t last = 0;
  bool pass = false;
  for (uint32_t i = 0; i < polls; ++i) {
    last = gang.Read();
    if (last == 0) {
      pass = true;
      break;
    }
    plat::CpuSpin(100);
  }
  if (!pass) {
    plat::DebugPrintf(
        "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, "
        "DUT4=#%d\n",
        static_cast<int>(block), static_cast<int>(phys[0]), static_cast<int>(phys[1]),
        static_cast<int>(phys[2]), static_cast<int>(phys[3]));
    if (!MisCompare(AlgorithmTypes::ERASE, static_cast<uint8_t>(last & 0xFF), block << 12, expected))
      return ALG_RES_ERASE_FAIL;
  }
  if (!(m_devParms_p->resetFlags & 0x8) && ResetDie()) return ALG_RES_ERASE_FAIL;
  return ALG_RES_OK;
}

// ---------------------------------------------------------------------------
// Protect

int StdNand::Protect() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  plat::DebugPrintf("StdNand::Protect()\n");
  SwitchToDie(0, nullptr);
  return ALG_RES_OK;
}

int StdNand::VerifySecProt() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  SwitchToDie(0, nullptr);
  return ALG_RES_OK;
}

int StdNand::ReadSecProt() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  SwitchToDie(0, nullptr);
  return ALG_RES_OK;
}
