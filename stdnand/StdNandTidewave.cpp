// StdNand streaming program and verify path.
//
// On the streaming FPGA the host's image stream fills a page-RAM ring of
// TW_PAGE_RAM_SIZE bytes straight from its mass storage, and the state
// machine programs or compares each page from the ring: the processor only
// sets up the address, starts the page and reads the result one page late.
//
// Ring bookkeeping is kept in bytes since the ring's base: `loaded` is what
// the engine has been asked to bring in (whole 512-byte sectors), `needed`
// is what the path has used so far plus one page ahead, and the ring offset
// is the start of the next page to be used. The stream position of a slice
// is remembered: a slice that starts where the last one started (a verify of
// the slice just programmed) is a continuation; any other slice has a new
// position and always drains the stream to the slice's end, so that the
// host's stream stays in step with the image whatever stopped the run.
//
// Every page of every block of the slice passes through the ring in image
// order; a block the host does not select, and a page the scheme leaves out
// on every socket (common mode, no data), is drained from the ring without
// device work, so the following pages still take their own data.

#include <cstring>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"
#include "stdnand/StdNand.h"

namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kRingHalfBytes = 0x2000;
constexpr uint8_t kPseudoFill = 0xDE;
constexpr uint32_t kPseudoGuard = 8;

inline uint8_t DutBits(uint32_t r) {
  return static_cast<uint8_t>((r | (r >> 4)) & 0x0F);
}

}  // namespace

struct StdNand::TwStream {
  uint32_t loaded = 0;      // bytes the engine was asked to load
  uint32_t needed = 0;      // bytes the path needs so far
  uint32_t ringOffset = 0;  // start of the next page to be used
  uint32_t sectors = 0;     // 512-byte sectors requested by this run
  uint32_t base = 0;        // ring offset of the slice's first page
};

// ---------------------------------------------------------------------------
// Ring filling and draining

void StdNand::TW_Refill(TwStream& s, const char* assertText) {
  if (s.needed <= s.loaded) return;
  const uint32_t n = (s.needed - s.loaded + kSectorBytes - 1) / kSectorBytes;
  if (n == 0) Raise(ALG_ERR_ASSERT, __LINE__, assertText);
  m_nandApi_p->SD_MassStorageWaitDone();
  m_nandApi_p->SD_MassStorageLoad(static_cast<int>(n));
  s.loaded += n * kSectorBytes;
  s.sectors += n;
}

void StdNand::TW_Drain(TwStream& s, ImagePageInfo& img, uint32_t pages, bool copyOut) {
  // The copy goes to the start of the slice buffer, one page over the last;
  // a buffer shorter than a page takes none.
  const bool room = img.beg_data_p && img.end_data_p >= img.beg_data_p &&
                    static_cast<uint32_t>(img.end_data_p - img.beg_data_p) + 1 >= m_PageBytes;
  for (uint32_t i = 0; i < pages; ++i) {
    if (s.needed < s.ringOffset + m_PageBytes) {
      s.needed = s.ringOffset + m_PageBytes;
      TW_Refill(s, "assert failed: nNumPages_MS>0");
    }
    if (copyOut && room) {
      m_nandApi_p->SD_MassStorageWaitDone();
      m_nandApi_p->TW_CopyBRAMBuffer(img.beg_data_p, m_PageBytes, s.ringOffset, true);
    }
    s.ringOffset += m_PageBytes;
  }
}

// ---------------------------------------------------------------------------
// Page results

uint8_t StdNand::TW_ProgStatus() {
  // The machine only waits for ready: the status is read on the standard
  // path, which owns the bus only with the switch masks reset.
  NANDHardwareAPI* api = m_nandApi_p;
  api->SM_ResetSwitchMask();
  StatusCompareLoad();
  const uint16_t failing = ProgStatusPoll();
  CompareMaskSet(m_BBMarkCompMask);
  api->SM_SetSwitchMask(2, 0);
  return static_cast<uint8_t>(failing & 0x0F);
}

bool StdNand::TW_PageResult(AlgorithmTypes::DEV_OP_E op, uint32_t block, uint32_t page, bool final) {
  uint32_t r = m_nandApi_p->SM_VerData_GetResult();
  if (op == AlgorithmTypes::VERIFY) {
    r = ProcessVerifyBitFail(block, page, static_cast<uint16_t>(r), nullptr);
  } else if (op == AlgorithmTypes::PROGRAM) {
    r |= TW_ProgStatus();
  }
  if (r == 0) return false;
  plat::DebugPrintf(
      final ? "Final Prog/Verify fail @ blk %d, page %d\n" : "Prog/Verify fail @ blk %d, page %d\n",
      static_cast<int>(block), static_cast<int>(page));
  const uint8_t duts = DutBits(r);
  return m_flashApi_p->SocketFailReport(op, duts, DeviceAddrCompute(block, page), 0) == 0;
}

int StdNand::TW_PerDutPage(AlgorithmTypes::DEV_OP_E op, uint32_t block, const uint32_t* phys, uint32_t page,
                           unsigned char** data, uint32_t words) {
  NANDHardwareAPI* api = m_nandApi_p;
  // A DUT without a buffer sits the page out with its socket off: it must
  // not take the zeros its data register holds.
  const uint8_t mask = CheckDutlife(BadBlockMgr::DATA_MODE_PER_DUT, data);
  if ((mask & 0x0F) == 0) return ALG_RES_OK;
  const bool switched = (mask & 0x0F) != 0x0F;
  api->SM_ResetSwitchMask();
  if (switched) SetDutsState(mask);
  int res = ALG_RES_OK;
  const uint32_t addr = DeviceAddrCompute(block, page);
  if (op == AlgorithmTypes::PROGRAM) {
    const int32_t polls = static_cast<int32_t>(m_devParms_p->progBusyPolls);
    uint32_t blocks[kDuts];
    for (int d = 0; d < kDuts; ++d) blocks[d] = phys[d];
    if (BlkAddSet(nandcmd::kProgSetup, false, block, blocks, page, polls, false) == 0) {
      DataPhasePerDut(data, words);
      CmdCycle(nandcmd::kProgConfirm);
      plat::CpuSpin(10);
      BusyWait(polls, AlgorithmTypes::PROGRAM, addr, true);
      StatusCompareLoad();
      const uint16_t failing = ProgStatusPoll();
      if (failing) {
        plat::DebugPrintf("Prog/Verify fail @ blk %d, page %d\n", static_cast<int>(block),
                          static_cast<int>(page));
        const uint8_t duts = DutBits(failing);
        if (m_flashApi_p->SocketFailReport(op, duts, addr, 0) == 0) res = ALG_RES_PROGRAM_FAIL;
      }
    }
  } else {
    const bool maskInts = (m_devParms_p->algFlags & 0x40000000u) != 0;
    if (PageReadSetup(block, phys, page, true, maskInts))
      res = ALG_RES_ADDR_SETUP_FAIL;
    else
      res = PageVerifySet(block, page, data, words);
  }
  if (switched) SetDutsState(0xFF);
  CompareMaskSet(m_BBMarkCompMask);
  api->SM_SetSwitchMask(2, 0);
  return res;
}

// ---------------------------------------------------------------------------
// Stream position and pseudo slices

int StdNand::TW_Seek(uint64_t position, uint32_t& loaded, uint32_t& needed, uint32_t& ringOffset) {
  NANDHardwareAPI* api = m_nandApi_p;
  api->SD_MassStorageWaitDone();
  uint64_t status = 0;
  uint64_t current = 0;
  uint64_t extra = 0;
  m_flashApi_p->ImageStreamCtrl(1, &status, &current, &extra);
  if (status != 1) Raise(ALG_ERR_INTERNAL, __LINE__, nullptr);
  if (current != position) {
    plat::DebugPrintf("StdNand::PV_TW: runnning Seek\n");
    status = 1;
    uint64_t wanted = position;
    extra = 0;
    if (m_flashApi_p->ImageStreamCtrl(3, &status, &wanted, &extra) == 0)
      Raise(ALG_ERR_TW_SEEK, __LINE__, nullptr);
  }
  // The engine has preloaded one ring half from the position on.
  loaded = kRingHalfBytes;
  needed = 0;
  ringOffset = 0;
  if (api->TW_MassStorageGetCurrentBRAMBuffer() == 1) {
    loaded += kRingHalfBytes;
    needed += kRingHalfBytes;
    ringOffset += kRingHalfBytes;
  }
  api->SD_MassStorageWaitDone();
  api->TW_MassStorageSetAddrWrapMode(1);
  api->TW_MassStorageSetBRAMAddr(loaded);
  return 1;
}

void StdNand::CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page) {
  uint8_t* buf = static_cast<uint8_t*>(m_flashApi_p->MemAlloc(m_PageBytes));
  if (!buf) Raise(ALG_ERR_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
  std::memset(buf, kPseudoFill, m_PageBytes);
  const uint64_t offset =
      uint64_t{m_PageBytes} * (static_cast<uint64_t>(page) + static_cast<uint64_t>(block) * m_PagesPerBlock);
  plat::DebugPrintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, static_cast<unsigned>(offset));
  std::memset(&info, 0, sizeof info);
  info.beg_data_p = buf;
  info.end_data_p = buf + m_PageBytes - 1;
  info.first_sect = static_cast<uint32_t>(block);
  info.num_sects = 1;
  info.data_offs_lo = static_cast<uint32_t>(offset);
  info.data_offs_hi = static_cast<uint32_t>(offset >> 32);
  info.stream_offs = offset;
  info.xfer_mode = 1;
  info.host_rsvd1 = 0;
  info.host_rsvd2 = 1;
  info.host_rsvd3 = 1;
  info.host_rsvd4 = 1;
  info.host_rsvd5 = 0;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& info) {
  uint8_t* buf = info.beg_data_p;
  if (!buf) return;
  auto untouched = [](const uint8_t* p) {
    for (uint32_t i = 0; i < kPseudoGuard; ++i)
      if (p[i] != kPseudoFill) return false;
    return true;
  };
  const bool headLeft = m_PageBytes >= kPseudoGuard && untouched(buf);
  const bool tailLeft = m_PageBytes >= kPseudoGuard && untouched(buf + m_PageBytes - kPseudoGuard);
  // The buffer goes back to the host before a raise can unwind past it.
  m_flashApi_p->MemFree(buf);
  info.beg_data_p = nullptr;
  info.end_data_p = nullptr;
  if (headLeft) Raise(ALG_ERR_INTERNAL, __LINE__, "TW not compatible with this BBM\n");
  if (tailLeft) Raise(ALG_ERR_INTERNAL, __LINE__, "TW not compatible with this BBM\n");
}

// ---------------------------------------------------------------------------
// The streaming program and verify

int StdNand::PV_TW(ImagePageInfo& img, AlgorithmTypes::DEV_OP_E op) {
  int failCode;
  const char* name;
  switch (op) {
    case AlgorithmTypes::PROGRAM:
      failCode = ALG_RES_PROGRAM_FAIL;
      name = "Program";
      break;
    case AlgorithmTypes::VERIFY:
      failCode = ALG_RES_VERIFY_FAIL;
      name = "Verify ";
      break;
    case AlgorithmTypes::BLANKCHECK:
      failCode = ALG_RES_VERIFY_FAIL;
      name = "Blank  ";
      break;
    default:
      Raise(ALG_ERR_ASSERT, __LINE__, nullptr);
      return ALG_RES_ADDR_SETUP_FAIL;
  }

  NANDHardwareAPI* api = m_nandApi_p;
  const uint32_t first = img.first_sect;
  const uint32_t sliceEnd = first + img.num_sects;
  const uint32_t count = CurOpGet() == 13 ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
  const uint32_t end = sliceEnd < count ? sliceEnd : count;
  plat::DebugPrintf("StdNand::PV_TW runs blk %d to %d\n", static_cast<int>(first), static_cast<int>(end));

  const uint64_t position = img.stream_offs != ~uint64_t{0} ? img.stream_offs : img.DataOffset();
  const bool newPos = position != m_StreamPos;

  TwStream s;
  TW_Seek(position, s.loaded, s.needed, s.ringOffset);
  s.base = s.ringOffset;

  int res = ALG_RES_OK;
  if (ResetDevice()) res = ALG_RES_PROGRAM_FAIL;
  CELow();
  // A stop asked for before the first block ends the run like a failed reset.
  if (m_flashApi_p->SysEvtChk()) res = ALG_RES_PROGRAM_FAIL;
  if (first < end)
    plat::DebugPrintf("StdNand::%s_TW() blk %d to %d\n", name, static_cast<int>(first),
                      static_cast<int>(end - 1));
  api->SM_Clear();

  const uint32_t blockBytes = m_PageBytes * m_PagesPerBlock;
  const uint64_t sliceOffset = img.DataOffset();
  uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
  const uint32_t dies = DieCount();
  for (uint32_t block = first; block < end && res == ALG_RES_OK; ++block) {
    if (m_flashApi_p->SysEvtChk()) {
      res = ALG_RES_ABORTED;
      break;
    }
    if (!BlockSelectedForProg(block)) {
      TW_Drain(s, img, m_PagesPerBlock, false);
      continue;
    }
    const uint32_t excluded = op == AlgorithmTypes::VERIFY ? BlockAllowancesSet(block, true) : 0;
    BlockNumTranslate(block, phys, dieBlock, die);
    OwnPagesAtLogical(img, block, dieBlock, die);
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));

    // A block that no DUT has a place for on the device enters no die:
    // its pages pass through the ring unused.
    bool entered = false;
    for (uint32_t d = 0; d < dies && res == ALG_RES_OK; ++d) {
      if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
      entered = true;
      api->GangDataReg().Read();
      api->SM_SetSwitchMask(2, 0);
      CompareMaskSet(m_BBMarkCompMask);
      s.needed += m_PageBytes;
      TW_Refill(s, "assert failed: nNumPages_MS > 0");

      bool k = false;
      // A page the machine works on whose result is still to be read.
      bool pending = false;
      uint32_t pendingPage = 0;
      for (uint32_t p = 0; p < m_PagesPerBlock; ++p) {
        if (p + 1 < m_PagesPerBlock) {
          s.needed += m_PageBytes;
          TW_Refill(s, "assert failed: nNumPages_MS > 0");
        }
        const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
        if (n != m_PageWords) Raise(ALG_ERR_PARAMETER, __LINE__, "TW des not support  partial page yet\n");

        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[kDuts] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(block, p, mode, data, img);
        if (mode == BadBlockMgr::DATA_MODE_COMMON && !data[0]) {
          // Left out on every socket: the page passes through the ring
          // unused. The machine's last page is collected here, so that the
          // ring never holds more pages ahead of it than on a started page.
          if (pending) {
            pending = false;
            if (TW_PageResult(op, block, pendingPage, false)) res = failCode;
          }
          s.ringOffset += m_PageBytes;
          if (res != ALG_RES_OK) break;
          continue;
        }
        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
          // The machine takes the page from the stream: the scheme must
          // point at the page's own place in the slice.
          const uint64_t at = uint64_t{m_PageBytes} * (p + uint64_t{block} * m_PagesPerBlock) - sliceOffset;
          if (data[0] != img.beg_data_p + at) {
            plat::DebugPrintf("This special BBM might can't run with TW\n");
            Raise(ALG_ERR_PARAMETER, __LINE__, "buf_p != data_pp[0]");
          }
        } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
          ImagePageInfo pseudo;
          CreatePseudoImagePageInfo(pseudo, static_cast<int>(block), static_cast<int>(p));
          BadBlockMgr::DATA_MODE_E mode2 = BadBlockMgr::DATA_MODE_COMMON;
          unsigned char* data2[kDuts] = {nullptr, nullptr, nullptr, nullptr};
          m_bb_mgr_p->PageDataGet(block, p, mode2, data2, pseudo);
          DestroyPseudoImagePageInfo(pseudo);
        } else {
          Raise(ALG_ERR_PARAMETER, __LINE__, nullptr);
        }

        uint32_t addr[5];
        GenerateDevAddr(dieBlock, p, addr);
        api->SM_SetNandAddr(addr, k);

        if (pending) {
          pending = false;
          if (TW_PageResult(op, block, pendingPage, false)) res = failCode;
        }
        // After a stop answer no further page is started.
        if (res != ALG_RES_OK) break;

        const uint32_t words = n > excluded ? n - excluded : 0;
        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
          api->TW_StartOp(op, words, s.ringOffset, true, newPos, k);
          pending = true;
          pendingPage = p;
        } else {
          res = TW_PerDutPage(op, block, dieBlock, p, data, words);
        }
        s.ringOffset += m_PageBytes;
        k = !k;
        if (res != ALG_RES_OK) break;
      }
      // The machine's last page: its result is read in any case so that the
      // machine is idle before the ring or the bus is used again.
      if (pending) {
        const bool stop = TW_PageResult(op, block, pendingPage, true);
        if (res == ALG_RES_OK && stop) res = failCode;
      }
      api->SM_ResetSwitchMask();
    }
    if (!entered) TW_Drain(s, img, m_PagesPerBlock, false);
  }

  // Catch-up: the rest of the slice passes through the ring so that the
  // stream ends at the slice's end.
  const uint32_t sliceBytes = img.num_sects * blockBytes;
  const uint32_t used = s.ringOffset - s.base;
  if (newPos && used < sliceBytes) {
    // The line names the first block not begun; a block that a failure
    // ended early is finished first, below.
    const uint32_t stopBlock = first + (used + blockBytes - 1) / blockBytes;
    plat::DebugPrintf("StdNand::%s_TW() blk %d to %d - Calc CRC\n", name, static_cast<int>(stopBlock),
                      static_cast<int>(sliceEnd - 1));
    // A run stopped inside a block first finishes that block.
    const uint32_t inBlock = (used % blockBytes) / m_PageBytes;
    if (inBlock) TW_Drain(s, img, m_PagesPerBlock - inBlock, true);
    for (uint32_t b = first + (s.ringOffset - s.base) / blockBytes; b < sliceEnd; ++b) {
      TW_Drain(s, img, m_PagesPerBlock, true);
      if (s.loaded != s.needed)
        Raise(ALG_ERR_ASSERT, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    }
  }

  api->SD_MassStorageWaitDone();
  api->TW_MassStorageSetAddrWrapMode(0);
  api->SD_MassStorageSetNumPages(16);
  api->SM_ResetSwitchMask();
  m_StreamPos = position;

  if (s.sectors) {
    uint64_t status = 1;
    uint64_t next = position + uint64_t{s.sectors} * kSectorBytes;
    uint64_t extra = 0;
    m_flashApi_p->ImageStreamCtrl(2, &status, &next, &extra);
  }

  if (res == ALG_RES_OK) res = ProgStatusCheck();
  if (ResetDevice() && res == ALG_RES_OK) res = ALG_RES_PROGRAM_FAIL;
  return res;
}
