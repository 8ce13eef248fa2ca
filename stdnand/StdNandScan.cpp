// Bad-block scan, image marks, marking and filling bad blocks.
//
// At power-up every block of every socket is examined for the maker's
// bad-block mark and the result lands in a bad-block info array: one byte
// per physical block, bit d set when the block is bad on DUT d. The default
// scan reads the mark pages of each block (pages 0 and 1 unless the device
// flags name the first, second-to-last or last page) at the mark position of
// the spare area and compares the mark word with all ones on all sockets at
// once; a scheme may replace the rule by a table of per-word codes. A scheme
// may also take the scan over: it names the pages and compare data of each
// block (PAGECHECK) or reads a table it keeps on the device (TABLE).
//
// Before a block is scanned its ID is read once more, so a device that
// stopped answering is caught rather than read as a block full of marks.
//
// At the first program of a job the blocks a scheme wants marked bad get
// their mark pages written, bad blocks may be filled with zeros, and image
// pages whose spare area would read as a mark are refused.

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"
#include "stdnand/StdNand.h"

namespace {

// A host buffer that goes back to the host however the scope is left.
class HostBuffer {
 public:
  HostBuffer(FlashProgAPI* host, uint32_t bytes) : host_(host), p_(host ? host->MemAlloc(bytes) : nullptr) {}
  ~HostBuffer() {
    if (p_) host_->MemFree(p_);
  }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  void* get() const { return p_; }
  uint8_t* bytes() const { return static_cast<uint8_t*>(p_); }
  uint16_t* words() const { return static_cast<uint16_t*>(p_); }

 private:
  FlashProgAPI* host_;
  void* p_;
};

// A plain mark at most this many words from the factory mark is read in
// the same pass as the factory word; farther apart, the factory word gets a
// read of its own.
constexpr uint32_t kFactoryWalkWords = 8;

bool IsJudgedCode(uint16_t c) {
  return c >= 1 && c <= 6;
}

// The part of a bus word a code examines, as a compare mask (bits set are
// not compared). An 8-bit bus has one byte, bits 7..0, for every byte code.
uint16_t CodeMask(uint16_t code, bool byteBus) {
  if (code == 3 || code == 4) return 0xFF00;
  if (code == 5 || code == 6) return byteBus ? 0xFF00 : 0x00FF;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mark pages
// ---------------------------------------------------------------------------

int StdNand::GetBBMarkPages(int) {
  // Worked out once; the device flags do not change.
  static int pages = -1;
  if (pages < 0) {
    const uint32_t bits = (m_devParms_p->algFlags >> 4) & 0x7u;
    pages = 0;
    for (uint32_t b = bits; b; b >>= 1) pages += static_cast<int>(b & 1u);
    if (pages == 0) pages = 2;
  }
  return pages;
}

int StdNand::GetRealBBMarkPage(int block, int index) {
  const uint32_t flags = m_devParms_p->algFlags;
  const bool first = flags & 0x40u;
  const bool secondLast = flags & 0x20u;
  const bool last = flags & 0x10u;
  if (!first && !secondLast && !last) return index;
  if (first && index == 0) return 0;
  if (last && index == GetBBMarkPages(block) - 1) return static_cast<int>(m_PagesPerBlock) - 1;
  if (secondLast) return static_cast<int>(m_PagesPerBlock) - 2;
  return index;
}

// ---------------------------------------------------------------------------
// Special mark table
// ---------------------------------------------------------------------------

uint16_t StdNand::SpecialBBmarkCompare(const uint16_t* table, MarkWordProbe* probe) {
  const uint16_t keptMask = CompareMaskGet();
  bool invert = false;
  uint32_t v = 0;
  if (HostSetting("Bad Block Flag Type", &v) && v != 0) {
    uint32_t flag = 0;
    if (!HostSetting("Special BB flag", &flag))
      Raise(ALG_ERR_INTERNAL, __LINE__, "Cannot find Special BB mark");
    CompareDataSet(static_cast<uint16_t>(flag));
    invert = true;
  }

  // With inversion a socket is flagged where the word equals the flag value.
  auto judge = [&](size_t i, uint16_t code) -> uint16_t {
    CompareMaskSet(CodeMask(code, m_DataWidth == 8));
    const uint16_t mis = GangRead();
    if (probe && i == probe->at) {
      probe->bits = static_cast<uint16_t>(mis & 0x0F);
      probe->seen = true;
    }
    return static_cast<uint16_t>((invert ? ~mis : mis) & 0x0F);
  };
  // A word that is read and not judged; the probed word is compared here.
  auto pass = [&](size_t i) {
    if (probe && i == probe->at) {
      const uint16_t mask = CompareMaskGet();
      CompareMaskSet(probe->mask);
      probe->bits = static_cast<uint16_t>(GangRead() & 0x0F);
      probe->seen = true;
      CompareMaskSet(mask);
    } else {
      GangRead();
    }
  };
  auto finish = [&](uint16_t result) -> uint16_t {
    CompareMaskSet(keptMask);
    CompareDataSet(0xFFFF);
    return result;
  };

  size_t i = 0;
  // Words before the first judged code are read and not judged.
  while (table[i] != MARKCODE_END && !IsJudgedCode(table[i])) {
    pass(i);
    ++i;
  }
  // A table without a judged code forms no verdict: the block counts as good.
  if (table[i] == MARKCODE_END) return finish(0);

  uint16_t result = judge(i, table[i]);
  if ((table[i] & 1u) && result == 0) return finish(0);
  for (++i; table[i] != MARKCODE_END; ++i) {
    const uint16_t code = table[i];
    if (!IsJudgedCode(code)) {
      pass(i);
      continue;
    }
    const uint16_t bits = judge(i, code);
    if (code & 1u) {
      result &= bits;
    } else {
      result |= bits;
    }
    if (invert) {
      uint16_t active = 0;
      for (int d = 0; d < kDuts; ++d)
        if (m_flashApi_p->SocketStateGet(kDuts - d) == 1) active |= static_cast<uint16_t>(1u << d);
      result &= active;
    }
    if ((code & 1u) && result == 0) return finish(0);
  }
  return finish(result);
}

// ---------------------------------------------------------------------------
// The scan
// ---------------------------------------------------------------------------

bool StdNand::ScanBlockIdCheck(uint32_t block, uint32_t& marksFound) {
  // Right after a found mark the device is known to answer; devices that
  // need the double ID command skip the next check once.
  if ((m_devParms_p->algFlags & 0x2u) && marksFound > 0) {
    marksFound = 0;
    return true;
  }
  if (m_SafetyIdCheckOff) return true;
  IdReadCmd();
  uint16_t expected = m_devParms_p->mfgId;
  uint16_t mis = static_cast<uint16_t>(GangCompare(expected) & 0x0F);
  if (mis == 0) {
    expected = m_devParms_p->devId;
    mis = static_cast<uint16_t>(GangCompare(expected) & 0x0F);
  }
  if (mis == 0) return true;
  char line[160];
  std::snprintf(line, sizeof line, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                static_cast<int>(block));
  AppendSockets(line, sizeof line, mis);
  EvtLog(line);
  return MisCompare(AlgorithmTypes::IDCHECK, static_cast<uint8_t>(mis), 0, expected) != 0;
}

bool StdNand::ScanPageRead(uint32_t block, const uint32_t* dieBlock, uint32_t page, bool table) {
  const int32_t polls = static_cast<int32_t>(m_read_timeout);
  if (TwoCycleRead()) {
    if (BlkAddSet(nandcmd::kReadMain, false, block, dieBlock, page, polls, false) != 0) {
      plat::DebugPrintf(
          table ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                  "m_read_timeout) != 0\n"
                : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                  "m_read_timeout) != 0\n");
      return false;
    }
    CmdCycle(nandcmd::kReadConfirm);
    if (BusyWait(polls, AlgorithmTypes::READ, DeviceAddrCompute(block, page), true) != 0) {
      plat::DebugPrintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
      return false;
    }
    CmdCycle(nandcmd::kReadMain);
    plat::CpuSpin(10);
    return true;
  }
  if (BlkAddSet(nandcmd::kReadMain, true, block, dieBlock, page, polls, false) != 0) {
    plat::DebugPrintf(
        table ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) "
                "!= 0\n"
              : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, "
                "m_read_timeout) != 0\n");
    return false;
  }
  return true;
}

bool StdNand::ScanTable() {
  const uint32_t bytes = m_PageWords * 2;
  HostBuffer b0(m_flashApi_p, bytes), b1(m_flashApi_p, bytes), b2(m_flashApi_p, bytes),
      b3(m_flashApi_p, bytes);
  if (!b0.get() || !b1.get() || !b2.get() || !b3.get())
    Raise(ALG_ERR_PARAMETER, __LINE__, "No enough memory allocated\n");
  uint16_t* buffers[kDuts] = {b0.words(), b1.words(), b2.words(), b3.words()};
  plat::Reg16 readBack[kDuts];
  for (int d = 0; d < kDuts; ++d) readBack[d] = plat::Reg16(m_flashApi_p->HWRegAddrGet(13 + d));

  const uint32_t limit = m_PagesPerBlock * m_DevBlocks;
  const int tablePages = m_bb_mgr_p->BB_TableGetNumPages();
  uint32_t marks = 0;
  for (int i = 0; static_cast<uint32_t>(i) < limit && i < tablePages; ++i) {
    int block = 0;
    int page = 0;
    m_bb_mgr_p->BB_TableQueryPage(i, block, page);
    uint32_t dieBlock[kDuts];
    uint32_t die[kDuts];
    BlockNumTranslate(static_cast<uint32_t>(block), nullptr, dieBlock, die);
    SwitchToDie(die[0], nullptr);
    if (!m_SafetyIdCheckOff && !ScanBlockIdCheck(static_cast<uint32_t>(block), marks)) return false;
    SwitchToDie(die[0], nullptr);
    if (!ScanPageRead(static_cast<uint32_t>(block), dieBlock, static_cast<uint32_t>(page), true))
      return false;
    for (uint32_t w = 0; w < m_PageWords; ++w) {
      m_nandApi_p->SetDataPins(0xFFFF, true);
      GangRead();
      for (int d = 0; d < kDuts; ++d) buffers[d][w] = readBack[d].Read();
    }
    if (m_bb_mgr_p->BB_TableAnalyzeResult(i, buffers) == 0) break;
  }
  return true;
}

bool StdNand::ScanPageCheck() {
  const uint32_t bytes = m_PageWords * 2;
  HostBuffer data(m_flashApi_p, bytes);
  if (!data.get()) Raise(ALG_ERR_PARAMETER, __LINE__, "NO enough memory for pcompdata\n");
  HostBuffer mask(m_flashApi_p, bytes);
  if (!mask.get()) Raise(ALG_ERR_PARAMETER, __LINE__, "NO enough memory for pcompmask\n");
  HostBuffer result(m_flashApi_p, bytes);
  if (!result.get()) Raise(ALG_ERR_PARAMETER, __LINE__, "NO enough memory for pcompresult\n");
  std::memset(data.get(), 0xFF, bytes);
  std::memset(mask.get(), 0, bytes);

  uint32_t marks = 0;
  bool ok = true;
  bool scanOk = true;
  const uint32_t dies = DieCount();
  for (uint32_t i = 0; i < dies && ok; ++i) {
    SwitchToDie(i, nullptr);
    for (uint32_t block = m_DieInfo_p[i].firstBlock;
         block <= m_DieInfo_p[i].lastBlock && block < m_DevBlocks && ok; ++block) {
      if (m_devParms_p->accessFlags & 0x20000u) CEPulse();
      if (!ScanBlockIdCheck(block, marks)) {
        ok = false;
        scanOk = false;
        break;
      }
      uint32_t dieBlock[kDuts];
      BlockNumTranslate(block, nullptr, dieBlock, nullptr);
      const int pages = m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(block));
      for (int j = 0; ok && static_cast<uint32_t>(j) < m_PagesPerBlock && j < pages; ++j) {
        int page = 0;
        m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(block), page, data.words(), mask.words());
        if (!ScanPageRead(block, dieBlock, static_cast<uint32_t>(page), false)) {
          scanOk = false;
          break;
        }
        for (uint32_t k = 0; k < m_PageWords; ++k) {
          CompareMaskSet(mask.words()[k]);
          CompareDataSet(data.words()[k]);
          m_nandApi_p->SetDataPins(0xFFFF, true);
          result.words()[k] = GangRead();
        }
        const uint32_t r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(block), result.words());
        if (r & 0xFFu) ++marks;
        if (((r >> 8) & 0xFFu) & ActiveDuts()) ok = false;
      }
    }
  }
  return scanOk;
}

bool StdNand::ScanMarkRead(const uint32_t* dieBlock, uint32_t page, uint16_t column) {
  const bool twoCycle = TwoCycleRead();
  if (twoCycle) {
    SendCmdAddr(nandcmd::kReadMain, dieBlock, page, column, false);
    CmdCycle(nandcmd::kReadConfirm);
  } else {
    SendCmdAddr(nandcmd::kReadSpare, dieBlock, page, column, false);
  }
  const uint32_t addr = DeviceAddrCompute(dieBlock[0], page) + column;
  if (BusyWait(static_cast<int32_t>(m_read_timeout), AlgorithmTypes::READ, addr, true) == 1) return false;
  plat::CpuSpin(10);
  if (twoCycle) {
    CmdCycle(nandcmd::kReadMain);
    if (m_devParms_p->accessFlags & 0x10u) CmdCycle(nandcmd::kReadConfirm);
  } else {
    CmdCycle(nandcmd::kReadSpare);
  }
  return true;
}

int StdNand::ScanDefault(uint8_t* info, uint32_t b0, uint32_t byteOrder, bool& failed) {
  CELow();
  uint32_t marks = 0;
  const uint32_t dies = DieCount();
  const bool twoCycle = TwoCycleRead();
  uint32_t flagType = 0;
  const bool flagValueMarks = HostSetting("Bad Block Flag Type", &flagType) && flagType != 0;
  for (uint32_t i = 0; i < dies; ++i) {
    SwitchToDie(i, nullptr);
    const NandDieInfo& die = m_DieInfo_p[i];
    for (uint32_t b = die.firstBlock; b <= die.lastBlock && b < m_DevBlocks; ++b) {
      if (!ScanBlockIdCheck(b, marks)) {
        CompareMaskSet(m_DefaultBBMarkCompMask);
        m_flashApi_p->HWCheckEnable(1);
        return 1;
      }
      uint32_t dieBlock[kDuts];
      BlockNumTranslate(b, nullptr, dieBlock, nullptr);
      uint8_t bits = 0;
      const int markPages = GetBBMarkPages(static_cast<int>(b));
      for (int j = 0; j < markPages; ++j) {
        const uint32_t page = static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(b), j));
        // A scheme that announces a table but holds none (its host memory was
        // refused) is scanned the default way rather than through a null table.
        const bool special = m_bb_mgr_p->HasSpecialBBmark() != 0 && m_bb_mgr_p->GetSpecialBBmark() != nullptr;
        uint16_t mask = m_BBMarkCompMask;
        if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = (byteOrder & 0xFFu) ? 0xFF00 : 0x00FF;

        // The device's factory mark (where the device definition or the
        // user's mark settings put it) counts whatever the scheme judges: a
        // scheme's mark table or mark position, made for devices that mark
        // elsewhere or in several places at once, would otherwise pass a
        // block this device marked bad. A table that judges the factory word
        // itself keeps its say over which part of the word is the mark; a
        // user's flag value ("Bad Block Flag Type") is a marking rule of its
        // own and is left alone. The word is compared as the read passes
        // it (the table walk, or a plain mark a few words away), else read
        // on its own; a plain read of every bit of that word needs nothing.
        MarkWordProbe factory{m_FactoryMarkOffset,
                              (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) ? mask : m_FactoryMarkMask, 0,
                              false};
        const bool plain = !special && !(m_DataWidth == 16 && m_MainSize < 1024);
        const bool factoryNeeded = !flagValueMarks && (special || b0 != m_FactoryMarkOffset ||
                                                       (mask & static_cast<uint16_t>(~factory.mask)) != 0);
        const uint32_t gap = b0 > factory.at ? b0 - factory.at : factory.at - b0;
        const bool walkToFactory = plain && factoryNeeded && b0 != factory.at && gap <= kFactoryWalkWords;
        const uint32_t first = special ? 0 : (walkToFactory && factory.at < b0 ? factory.at : b0);
        const uint16_t column = static_cast<uint16_t>(first + (twoCycle ? m_MainSize : 0));
        if (m_devParms_p->resetFlags & 0x40u) {
          CEPulse();
          CmdCycle(nandcmd::kReset);
          if (BusyWait(static_cast<int32_t>(m_reset_timeout), AlgorithmTypes::READ, 0, true) == 1) {
            CompareMaskSet(m_DefaultBBMarkCompMask);
            m_flashApi_p->HWCheckEnable(1);
            return 1;
          }
        }
        if (!ScanMarkRead(dieBlock, page, column)) {
          failed = true;
          break;
        }

        CompareMaskSet(mask);
        CompareDataSet(0xFFFF);
        m_nandApi_p->SetDataPins(0xFFFF, true);
        uint16_t c = 0;
        if (special) {
          c = SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark(), factoryNeeded ? &factory : nullptr);
        } else if (!plain) {
          c = SpecialBBmarkCompare(default_BBmark_16bitsmallpage);
        } else if (walkToFactory) {
          // Consecutive words from the lower of the two positions on.
          const uint32_t last = b0 > factory.at ? b0 : factory.at;
          for (uint32_t k = first; k <= last; ++k) {
            if (k == factory.at) {
              CompareMaskSet(factory.mask);
              factory.bits = static_cast<uint16_t>(GangRead() & 0x0F);
              factory.seen = true;
            } else if (k == b0) {
              CompareMaskSet(mask);
              c = GangRead();
            } else {
              GangRead();
            }
          }
        } else {
          c = GangRead();
        }
        c &= 0x0F;
        CompareMaskSet(m_DefaultBBMarkCompMask);

        if (factory.seen) {
          c = static_cast<uint16_t>(c | factory.bits);
        } else if (factoryNeeded) {
          if (special) {
            // Past the point where the walk stopped: its code there, if
            // any, names the part of the word to compare.
            const uint16_t* t = m_bb_mgr_p->GetSpecialBBmark();
            for (uint32_t k = 0; t[k] != MARKCODE_END; ++k) {
              if (k != factory.at) continue;
              if (IsJudgedCode(t[k])) factory.mask = CodeMask(t[k], m_DataWidth == 8);
              break;
            }
          }
          const uint16_t at = static_cast<uint16_t>(factory.at + (twoCycle ? m_MainSize : 0));
          if (!ScanMarkRead(dieBlock, page, at)) {
            failed = true;
            break;
          }
          CompareMaskSet(factory.mask);
          CompareDataSet(0xFFFF);
          m_nandApi_p->SetDataPins(0xFFFF, true);
          c = static_cast<uint16_t>((c | GangRead()) & 0x0F);
          CompareMaskSet(m_DefaultBBMarkCompMask);
        }

        if (c) {
          ++marks;
          for (int d = 0; d < kDuts; ++d) {
            if (!(c & (1u << d))) continue;
            uint16_t value = m_DutDataReg_p[d].Read();
            if (m_DataWidth == 8) value &= 0xFF;
            if (value != 0)
              plat::DebugPrintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n",
                                value, static_cast<int>(b), static_cast<int>(page), d + 1);
          }
          bits = static_cast<uint8_t>(bits | c);
        }
      }
      if (m_Fill00InitialBB && bits) {
        HostBuffer zeros(m_flashApi_p, m_PageBytes);
        if (!zeros.get()) Raise(ALG_ERR_PARAMETER, __LINE__, "No enough memory for the zero page");
        std::memset(zeros.get(), 0, m_PageBytes);
        uint32_t same[kDuts] = {b, b, b, b};
        for (int d = 0; d < kDuts; ++d) {
          if (!(bits & (1u << d))) continue;
          for (int j = 0; j < markPages; ++j)
            PageProgramDut(d, b, same, static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(b), j)),
                           zeros.bytes(), m_PageWords);
        }
      }
      info[b] = bits;
    }
    SetDutsState(0xFF);
  }
  return 0;
}

int StdNand::BadBlockMemUpdate(uint8_t* info) {
  m_ScanFault[0] = '\0';
  m_bb_mgr_p->TableFaultsClear();
  const uint32_t b0 = m_BadBlkmarkOffset;
  const uint32_t byteOrder = m_flashApi_p->JobParamGet(8);
  m_flashApi_p->HWCheckEnable(0);
  plat::CpuSpin(5000);
  if (ResetDevice() != 0) return 1;

  SetChipECC(0);
  m_bb_mgr_p->BB_InitialHandleBBMark();

  bool failed = false;
  bool skipDefault = false;
  if (m_BBDetection != 0) {
    CELow();
    if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE) {
      if (!ScanTable()) failed = true;
    } else if (m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK) {
      if (!ScanPageCheck()) failed = true;
    }
    if (m_BBMarkStyle != BadBlockMgr::BBMARK_DEFAULT) {
      const uint32_t active = ActiveDuts();
      if (active == 0) {
        std::snprintf(m_ScanFault, sizeof m_ScanFault, "No socket left after the bad block %s scan",
                      m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE ? "table" : "page check");
        plat::DebugPrintf("No active sockets left!\n");
        CompareMaskSet(m_DefaultBBMarkCompMask);
        m_flashApi_p->HWCheckEnable(1);
        return 1;
      }
      if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
        plat::DebugPrintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        skipDefault = true;
      } else if (m_BBDetection == 1) {
        ScanFaultSet(active);
        EvtLog("BB mark style As error met\n");
        MisCompare(AlgorithmTypes::BADBLOCK, static_cast<uint8_t>(active), 0, 0);
        CompareMaskSet(m_DefaultBBMarkCompMask);
        m_flashApi_p->HWCheckEnable(1);
        return 1;
      } else {
        EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
        if (ResetDevice() != 0) {
          CompareMaskSet(m_DefaultBBMarkCompMask);
          m_flashApi_p->HWCheckEnable(1);
          return 1;
        }
      }
    }
  }

  if (!skipDefault && ScanDefault(info, b0, byteOrder, failed) != 0) return 1;

  const int reset = ResetDevice();
  CompareMaskSet(m_DefaultBBMarkCompMask);
  m_flashApi_p->HWCheckEnable(1);
  return (reset != 0 || failed) ? 1 : 0;
}

void StdNand::ScanFaultSet(uint32_t active) {
  // A scheme that asks for a table scan but names no table page keeps no
  // table on the device: only the mark scans can find its bad blocks.
  if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE && m_bb_mgr_p->BB_TableGetNumPages() <= 0) {
    std::snprintf(
        m_ScanFault, sizeof m_ScanFault,
        "Scheme %u keeps no bad block table on the device: set \"bad block detection\" to 0 or 2, not 1",
        static_cast<unsigned>(m_SchemeNumber));
    return;
  }
  // Each socket, with the scheme's reason when its table scan gave one.
  std::string sockets;
  for (int d = kDuts - 1; d >= 0; --d) {
    if ((active & (1u << d)) == 0) continue;
    sockets += (sockets.empty() ? "Skt" : ", Skt") + std::to_string(kDuts - d);
    const char* reason = m_bb_mgr_p->TableFault(d);
    if (reason != nullptr) sockets += std::string(" (") + reason + ")";
  }
  if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE) {
    std::snprintf(m_ScanFault, sizeof m_ScanFault,
                  "Bad block table does not check on %s: \"bad block detection\" 2 "
                  "scans the bad-block marks instead",
                  sockets.c_str());
  } else {
    std::snprintf(m_ScanFault, sizeof m_ScanFault,
                  "Bad block page check gives no result on %s: \"bad block detection\" 2 scans the bad-block "
                  "marks instead",
                  sockets.c_str());
  }
}

void StdNand::AddNewBadBlocksToTable(uint8_t* info) {
  const uint32_t active = ActiveDuts();
  for (int d = 0; d < kDuts; ++d) {
    if (!(active & (1u << d)) || !m_MarkBadList[d]) continue;
    for (int k = 0; k < m_MarkBadCount[d]; ++k) {
      const uint32_t block = m_MarkBadList[d][k];
      if (block < m_DevBlocks) info[block] = static_cast<uint8_t>(info[block] | (1u << d));
    }
  }
}

// ---------------------------------------------------------------------------
// First-program actions
// ---------------------------------------------------------------------------

void StdNand::WriteNewBadBlocks() {
  plat::DebugPrintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
  if (ResetDevice() != 0) Raise(ALG_ERR_PARAMETER, __LINE__, "Unknown error calling ResetDie");
  const uint32_t active = ActiveDuts();
  const uint32_t dies = DieCount();
  const int32_t polls = static_cast<int32_t>(m_devParms_p->progBusyPolls);
  for (int d = 0; d < kDuts; ++d) {
    if (!(active & (1u << d)) || !m_MarkBadList[d]) continue;
    for (int k = 0; k < m_MarkBadCount[d]; ++k) {
      const uint32_t x = m_MarkBadList[d][k];
      if (x >= m_DevBlocks) continue;
      // Already bad before the scheme named it: the maker's mark stays.
      if (m_InfoCopy_p && (m_InfoCopy_p[x] & (1u << d))) continue;
      plat::DebugPrintf("DUT%d-%d, ", d, static_cast<int>(x));
      uint32_t dieBlock[kDuts];
      uint32_t die[kDuts];
      BlockNumTranslate(x, nullptr, dieBlock, die);
      for (uint32_t kd = 0; kd < dies; ++kd) {
        if (!CheckDieExist(kd, die) || !SwitchToDie(kd, die)) continue;
        for (int l = 0; l < m_MarkBadPages; ++l) {
          CEHigh();
          bool disabled[kDuts];
          DisableAllDutsExcept(d, disabled);
          CELow();
          if (BlkAddSet(nandcmd::kProgSetup, false, x, dieBlock, static_cast<uint32_t>(l), polls, false) ==
              0) {
            if (m_DataWidth == 16) {
              m_nandApi_p->DataWriteBuff16(reinterpret_cast<const uint16_t*>(m_PageBuf_p), m_PageWords);
            } else if (m_devParms_p->accessFlags & 0x10u) {
              const uint32_t saved = plat::IntMaskSave();
              m_nandApi_p->DataWriteBuff8(m_PageBuf_p, m_PageWords);
              plat::IntMaskRestore(saved);
            } else {
              m_nandApi_p->DataWriteBuff8(m_PageBuf_p, m_PageWords);
            }
            CmdCycle(nandcmd::kProgConfirm);
            plat::CpuSpin(10);
            BusyWait(polls, AlgorithmTypes::PROGRAM, DeviceAddrCompute(x, static_cast<uint32_t>(l)), true);
          }
          CEHigh();
          EnableDutsExcept(d, disabled);
          CELow();
        }
      }
    }
  }
  plat::DebugPrintf("\n");
  if (ResetDevice() != 0) Raise(ALG_ERR_PARAMETER, __LINE__, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock() {
  HostBuffer zeros(m_flashApi_p, m_PageBytes);
  if (!zeros.get()) Raise(ALG_ERR_PARAMETER, __LINE__, "No enough memory for the zero page");
  std::memset(zeros.get(), 0, m_PageBytes);
  const uint32_t dies = DieCount();
  for (uint32_t i = 0; i < dies; ++i) {
    for (uint32_t block = m_DieInfo_p[i].firstBlock; block <= m_DieInfo_p[i].lastBlock && block < m_DevBlocks;
         ++block) {
      if (m_PrimaryBadBlockInfo_p[block] == 0) continue;
      uint32_t dieBlock[kDuts];
      BlockNumTranslate(block, nullptr, dieBlock, nullptr);
      if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
        // The erase is started and left to run; the program's own busy wait
        // waits for it.
        BlkAddSet(nandcmd::kEraseSetup, false, block, dieBlock, 0, static_cast<int32_t>(m_read_timeout),
                  true);
        CmdCycle(nandcmd::kEraseConfirm);
        plat::CpuSpin(100);
      }
      for (int d = 0; d < kDuts; ++d) {
        if (!IsBlockBad(d, block)) continue;
        for (uint32_t page = 0; page < 2; ++page) {
          PageProgramDut(d, block, dieBlock, page, zeros.bytes(), m_PageWords);
          CEPulse();
        }
      }
    }
  }
}

void StdNand::MarkBadBlock() {
  if (m_MainSize != 2048) {
    Raise(ALG_ERR_INTERNAL, __LINE__, "MarkBadBlock() can only run with large page device!");
    return;
  }
  HostBuffer page(m_flashApi_p, m_PageBytes);
  if (!page.get()) Raise(ALG_ERR_PARAMETER, __LINE__, "No enough memory for the mark page");
  std::memset(page.get(), 0xFF, m_PageBytes);
  // Byte 5 of each 16-byte quarter of the spare area.
  for (uint32_t offset : {2053u, 2069u, 2085u, 2101u})
    if (offset < m_PageBytes) page.bytes()[offset] = 0;
  const uint32_t dies = DieCount();
  for (uint32_t i = 0; i < dies; ++i) {
    for (uint32_t block = m_DieInfo_p[i].firstBlock; block <= m_DieInfo_p[i].lastBlock && block < m_DevBlocks;
         ++block) {
      if (m_PrimaryBadBlockInfo_p[block] == 0) continue;
      uint32_t dieBlock[kDuts];
      BlockNumTranslate(block, nullptr, dieBlock, nullptr);
      for (int d = 0; d < kDuts; ++d) {
        if (!IsBlockBad(d, block)) continue;
        for (uint32_t p = 0; p < m_PagesPerBlock; ++p)
          PageProgramDut(d, block, dieBlock, p, page.bytes(), m_PageWords);
        CELow();
      }
    }
  }
  ResetDevice();
  CELow();
}

// ---------------------------------------------------------------------------
// Image marks
// ---------------------------------------------------------------------------

// The raise of an image page that carries a bad-block mark where the
// device keeps its own: the text names the check and the setting that lifts
// it, since a scheme may lay out its own data there on purpose.
void StdNand::RaiseImageMark(const char* text) {
  char shown[400];
  const size_t n = std::strlen(text);
  const int keep = static_cast<int>(n > 0 && text[n - 1] == '\n' ? n - 1 : n);
  std::snprintf(
      shown, sizeof shown,
      "%.*s (this data goes where the device keeps its bad-block mark; setting \"Check BB Marker In "
      "DataFile\" = 0 lifts the check)\n",
      keep, text);
  Raise(ALG_ERR_PARAMETER, __LINE__, shown);
}

void StdNand::CheckImageBadBlkmark(uint32_t words, uint8_t** data, BadBlockMgr::DATA_MODE_E mode,
                                   uint32_t block, uint32_t page, const uint16_t* table) {
  if (m_ProgFlag || words <= m_MainSize) return;
  const uint32_t wordBytes = m_DataWidth / 8u;
  const uint32_t spareStart = m_MainSize * wordBytes;
  const uint32_t spareWords = words - m_MainSize;  // spare words the page carries
  const int buffers = mode == BadBlockMgr::DATA_MODE_PER_DUT ? kDuts : 1;

  for (int k = 0; k < buffers; ++k) {
    const uint8_t* buf = data[k];
    if (!buf) continue;
    const uint8_t* spare = buf + spareStart;
    auto word = [&](uint32_t i) -> uint16_t {
      return wordBytes == 2 ? plat::BusWord(spare, i) : static_cast<uint16_t>(0xFF00 | spare[i]);
    };

    if (table) {
      bool decided = false;
      bool bad = false;
      bool metBadCode = false;
      uint32_t i = 0;
      while (table[i] != MARKCODE_END && i < spareWords) {
        const uint16_t code = table[i];
        const uint16_t w = word(i);
        ++i;
        const bool wordFF = wordBytes == 2 ? w == 0xFFFF : (w & 0xFF) == 0xFF;
        const bool lowFF = (w & 0x00FF) == 0x00FF;
        const bool highFF = wordBytes == 2 ? (w & 0xFF00) == 0xFF00 : lowFF;
        if (IsJudgedCode(code)) {
          // Codes 1/2 judge the word, 3/4 bits 7..0, 5/6 bits 15..8; odd
          // codes pass a blank part, even codes fail a written one.
          const bool partFF = code <= 2 ? wordFF : (code <= 4 ? lowFF : highFF);
          if (code & 1u) {
            decided = partFF;
          } else {
            metBadCode = true;
            decided = bad = !partFF;
          }
        }
        if (decided) break;
      }
      if (!decided) bad = !metBadCode;
      if (!bad) continue;
      char text[200];
      if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
        std::snprintf(text, sizeof text,
                      "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                      static_cast<int>(block), static_cast<int>(page), kDuts - k, static_cast<int>(i));
      } else {
        std::snprintf(text, sizeof text,
                      "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                      static_cast<int>(block), static_cast<int>(page), static_cast<int>(i));
      }
      EvtLog(text);
      RaiseImageMark(text);
      return;
    }

    bool good = true;
    uint32_t adjusted = 0;
    if (m_DataWidth == 8) {
      if (m_BadBlkmarkOffset < spareWords) good = spare[m_BadBlkmarkOffset] == 0xFF;
    } else if (!m_bUse8BitBadBlockMarking) {
      if (m_BadBlkmarkOffset < spareWords)
        good = (plat::BusWord(spare, m_BadBlkmarkOffset) | m_BBMarkCompMask) == 0xFFFF;
    } else {
      adjusted = 2 * m_BadBlkmarkOffset + (m_flashApi_p->JobParamGet(8) != 0 ? 1 : 0);
      if (adjusted < spareWords * 2) good = spare[adjusted] == 0xFF;
    }
    if (good) continue;
    char reason[96];
    std::snprintf(reason, sizeof reason, "Datafile has invalid bad block mark: blk=%d, page=%d\n",
                  static_cast<int>(block), static_cast<int>(page));
    EvtLog(reason);
    char text[200];
    std::snprintf(
        text, sizeof text,
        "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, m_BadBlkmarkOffset = "
        "%d\n",
        m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
        static_cast<int>(m_BadBlkmarkOffset));
    EvtLog(text);
    // The user sees why (the reason line) and the details behind it.
    char shown[320];
    std::snprintf(shown, sizeof shown, "%.*s; %s", static_cast<int>(std::strlen(reason) - 1), reason, text);
    RaiseImageMark(shown);
    return;
  }
}
