// Scheme 172 "XSR with ADI solution" (layout in BBMgr_ADI_XSR.h, the
// control and map page formats in GbbmLayout.h).
//
// Partition page (main area, numbers little-endian): "XSRPARTI", the
// version 00 00 01 00, the entry count, then per partition {ID, Attribute,
// Start, Length}; the rest 0xFF.
//
// Small pages as the version 2.2 layout: the first UPCB holds the UPCB page
// and the unlocked-area map, the first LPCB the LPCB page, the partition
// page and the locked-area map. Large pages (1024 or 2048 main words) are
// assembled from two pages A/Z: sectors 0-1 and spare quarters 0-1 from A,
// sectors 2-3 and quarters 2-3 from Z; page 0 of the first UPCB is
// UPCB/blank, of the first LPCB LPCB/partition; page 1 the map and the
// empty map.
#include "schemes/replace/BBMgr_ADI_XSR.h"

#include <cstdio>
#include <cstring>

#include "ecc/LineColumnParity.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/gbbm/GbbmLayout.h"
#include "schemes/replace/XsrPartitionList.h"

BB_REGISTER_SCHEME(BBMgr_ADI_XSR, 172, "XSR with ADI solution", "BBMgr_ADI_XSR");

namespace {

const char kFile[] = "BBMgr_ADI_XSR";

constexpr uint32_t kMapEntriesMax = 127;
constexpr uint32_t kPartVersion = 0x00010000u;
const char kPartSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
const uint8_t kMapHead[4] = {0xFE, 0xFC, 0x01, 0x00};

}  // namespace

BBMgr_ADI_XSR::BBMgr_ADI_XSR(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset)
    : Gbbm22Scheme(kFile, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                   flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {}

unsigned char* BBMgr_ADI_XSR::Alloc() {
  unsigned char* p = new unsigned char[m_PageBytes];
  memset(p, 0xFF, m_PageBytes);
  return p;
}

void BBMgr_ADI_XSR::InitializePartInfo() {
  const uint32_t count =
      xsr::PartitionsRead(this, m_api_p, kFile, {m_PartID, m_PartAttribute, m_PartStart, m_PartLength});
  m_partition_num = static_cast<uint8_t>(count);
  plat::DebugPrintf("m_partition_num = %d\n", m_partition_num);
}

void BBMgr_ADI_XSR::Initialize() {
  char line[112];
  plat::DebugPrintf("BBMgr_ADI_XSR::Initialize\n");
  InitializePartInfo();

  const uint32_t rbaCount = SpecialsReserve(kSpecialBlocks);
  if (m_BlankPage_p == nullptr) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      m_UPCB_page_p[d] = Alloc();
      m_PartInfo_page_p[d] = Alloc();
      m_LPCB_page_p[d] = Alloc();
      m_UnlockedMap_page_p[d] = Alloc();
      m_LockedMap_page_p[d] = Alloc();
      m_LargePage_p[d] = Alloc();
    }
    m_BlankPage_p = Alloc();
    m_EmptyMap_page_p = Alloc();
    m_PartTable = new uint32_t[4 * kMaxPartitions]();
  }

  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, kFile);
  SFValueGetPrivate("BootCode SizeBlock", &m_dwBootLoaderBlks, __LINE__, kFile);
  snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
           static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount),
           static_cast<int>(m_dwBootLoaderBlks));
  m_api_p->EvtLogWrite(line);
  UnlockedStartLog();
  m_ImageBlkAmount = m_img_blocks - m_usRBABlkAmount;

  const char* msg = nullptr;
  if (m_usRBABlkAmount != rbaCount) {
    msg = "RBA block number does not match";
  } else if (m_img_blocks > m_dev_blocks) {
    msg = "Image blks exceed device blks";
  } else if (uint64_t{m_usRBAStartNo} + m_usRBABlkAmount > m_dev_blocks) {
    msg = "RBA area exceeds device size.";
  } else if (m_UnlockedAreaStartBlk < kBootAreaBlocks) {
    msg = "Start of second partition is below UBA start";
  } else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo) {
    msg = "Start of second partition overlaps with RBA area";
  } else if (m_dwBootLoaderBlks >= kBootAreaBlocks) {
    msg = "bootloader block size overlaps with XSR area";
  } else if (uint64_t{m_usRBAStartNo} + m_usRBABlkAmount != m_img_blocks) {
    // The special pages follow the image's last block, while the special
    // blocks are the RBA's first: both only agree when the image ends at
    // the RBA start.
    msg = "Image blks do not end at the RBA start";
  }
  if (msg != nullptr) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, msg);
    return;
  }

  for (uint32_t b = m_dwBootLoaderBlks; b < kBootAreaBlocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t b = m_usRBAStartNo; b < m_usRBAStartNo + kSpecialBlocks; ++b)
    m_api_p->SectorEnableSet(1, b, 1);
  for (uint32_t b = m_usRBAStartNo + kSpecialBlocks; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();
}

void BBMgr_ADI_XSR::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical > NumBlocksProgGet()) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  if (logical < kBootAreaBlocks) {
    // The boot loader skips the bad blocks of the boot area (block 0 is
    // never skipped).
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      const BadBlkTable* list = m_bad_blk_list[d];
      uint32_t p = logical;
      uint32_t last = 0;
      for (;;) {
        uint32_t n = 0;
        for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[d]; ++i) {
          const uint32_t b = list[i].dwBadBlk;
          if (b >= 1 && b >= last && b <= p) ++n;
        }
        if (n == 0) break;
        last = p + 1;
        p += n;
      }
      physical[d] = p;
    }
    return;
  }
  if (logical >= m_usRBAStartNo) {
    if (logical > m_dev_blocks) return;
    const uint32_t k = logical - m_usRBAStartNo;
    if (k >= kSpecialBlocks) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
    }
    const uint32_t* const blocks[kSpecialBlocks] = {m_RsvBlk1,         m_RsvBlk2,        m_first_UPCB_blk,
                                                    m_second_UPCB_blk, m_first_LPCB_blk, m_second_LPCB_blk};
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = blocks[k][d];
    return;
  }
  if (logical >= m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "effective block number exceeds device size");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    physical[d] = gbbm::Replaced(m_bad_blk_list[d], m_bad_blk_cnt[d], logical);
}

uint32_t BBMgr_ADI_XSR::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

bool BBMgr_ADI_XSR::BadBlocksReadNotify() {
  plat::DebugPrintf("BBMgr_ADI_XSR::Initialize\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  const uint32_t padding = kBootAreaBlocks - m_dwBootLoaderBlks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t inBoot = 0;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) inBoot += m_bad_blk_list[d][i].dwBadBlk < kBootAreaBlocks;
    if (inBoot <= padding) continue;
    char line[128];
    snprintf(line, sizeof line,
             "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on "
             "DUT%d \n",
             static_cast<int>(inBoot), SocketNumChange(d + 1));
    if (DutUnusable(d, line)) stop = true;
  }
  if (stop) return true;
  return PCBBufferGenerate() != 0;
}

int BBMgr_ADI_XSR::CalculateReplacementBlks() {
  const uint32_t last = m_dev_blocks - 1;
  const uint32_t rba = m_usRBAStartNo;
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    if (cnt > m_blk_bad_max) {
      char line[96];
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(cnt), d + 1);
      if (DutUnusable(d, line)) result = 1;
      continue;
    }
    // Four good blocks upward from the RBA start, two downward from the
    // device end; both cursors step over listed blocks and stay in the RBA.
    bool overflow = false;
    uint32_t up[4];
    uint32_t u = rba;
    for (uint32_t& b : up) {
      b = gbbm::GoodUp(list, cnt, u, last);
      overflow |= b == gbbm::kUnmapped;
      u = b + 1;
    }
    uint32_t down[2];
    uint32_t w = last;
    for (uint32_t& b : down) {
      if (overflow) break;
      b = gbbm::GoodDown(list, cnt, w, rba);
      overflow |= b == gbbm::kUnmapped;
      w = b - 1;
    }
    uint32_t upLast = u - 1;
    uint32_t downLast = w + 1;
    for (uint32_t i = 0; i < cnt && !overflow; ++i) {
      const uint32_t b = list[i].dwBadBlk;
      uint32_t r = b;
      if (b < kBootAreaBlocks) {
        r = 0;  // the boot loader skips its bad blocks: no replacement
      } else if (b < m_UnlockedAreaStartBlk) {
        r = gbbm::GoodDown(list, cnt, w, rba);
        overflow |= r == gbbm::kUnmapped;
        downLast = r;
        w = r - 1;
      } else if (b < rba) {
        r = gbbm::GoodUp(list, cnt, u, last);
        overflow |= r == gbbm::kUnmapped;
        upLast = r;
        u = r + 1;
      }
      list[i].dwInfo = r;
    }
    if (overflow || upLast >= downLast) {
      Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "RBA table overflow");
      return 1;
    }
    m_RsvBlk1[d] = up[0];
    m_RsvBlk2[d] = up[1];
    m_first_UPCB_blk[d] = up[2];
    m_second_UPCB_blk[d] = up[3];
    m_first_LPCB_blk[d] = down[0];
    m_second_LPCB_blk[d] = down[1];
    plat::DebugPrintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", d,
                      static_cast<int>(m_first_UPCB_blk[d]), d, static_cast<int>(m_first_LPCB_blk[d]));
  }
  return result;
}

void BBMgr_ADI_XSR::GetECC(const unsigned char* data, unsigned char* ecc) {
  const LineColumnParity p = LineColumnParity::Of(data, gbbm::kSectorBytes, 9);
  uint32_t v;
  if (m_dev_word_size == 1) {
    v = PackBits({p.LP(11), p.LP(10), p.LP(9),  p.LP(8),  p.LP(7),  p.LP(6),  p.LP(5),  p.LP(4),
                  p.CP(1),  p.CP(0),  p.LP(17), p.LP(16), p.LP(15), p.LP(14), p.LP(13), p.LP(12),
                  p.LP(3),  p.LP(2),  p.LP(1),  p.LP(0),  p.CP(5),  p.CP(4),  p.CP(3),  p.CP(2)});
  } else {
    v = PackBits({p.LP(13), p.LP(12), p.LP(11), p.LP(10), p.LP(9),  p.LP(8),  p.LP(7),  p.LP(6),
                  p.CP(3),  p.CP(2),  p.CP(1),  p.CP(0),  p.LP(17), p.LP(16), p.LP(15), p.LP(14),
                  p.LP(5),  p.LP(4),  p.LP(3),  p.LP(2),  p.LP(1),  p.LP(0),  p.CP(5),  p.CP(4)});
  }
  v = ~v;
  ecc[0] = static_cast<unsigned char>(v >> 16);
  ecc[1] = static_cast<unsigned char>(v >> 8);
  ecc[2] = static_cast<unsigned char>(v);
}

void BBMgr_ADI_XSR::SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) {
  SmallSpareSet(page, spare, pageType, kUpcbPage, kLpcbPage, kUnlockedMapPage, kPartitionPage);
}

void BBMgr_ADI_XSR::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int /*pageType*/) {
  const uint32_t spareBytes = m_spare_sz * m_dev_word_size;
  gbbm::LargeSpareWrite(spare, spareBytes);
  unsigned char ecc[3];
  GetECC(page, ecc);
  for (uint32_t k = 0; k < 3 && 8 + k < spareBytes; ++k) spare[8 + k] = ecc[k];
}

int BBMgr_ADI_XSR::PCBBufferGenerate() {
  const uint32_t blockBytes = m_pages_per_blk * m_mainarea_sz * m_dev_word_size;
  for (uint32_t i = 0; i < m_partition_num; ++i) {
    xsr::EntryGet(this, kFile, {m_PartID, m_PartAttribute, m_PartStart, m_PartLength}, i, blockBytes,
                  m_PartTable + 4 * i);
  }

  int result = CalculateReplacementBlks();
  if (result != 0) return result;

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_UnlockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_LockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_PartInfo_page_p[d], 0xFF, m_PageBytes);
    const gbbm::Entry* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    if (cnt > kMapEntriesMax) {
      if (MapTooSmall(d, cnt)) result = 1;
      continue;
    }

    PcbPagePut(m_UPCB_page_p[d], gbbm::kUpcbSignature, m_second_UPCB_blk[d], kUpcbPage);

    // Up to 31 entries of 16 bytes after the 16-byte head: one sector.
    unsigned char* p = m_PartInfo_page_p[d];
    memcpy(p, kPartSignature, 8);
    plat::PutLE32(p + 8, kPartVersion);
    plat::PutLE32(p + 12, m_partition_num);
    for (uint32_t i = 0; i < m_partition_num && 32 + 16 * i <= m_mainarea_sz_bytes; ++i) {
      for (uint32_t f = 0; f < 4; ++f) plat::PutLE32(p + 16 + 16 * i + 4 * f, m_PartTable[4 * i + f]);
    }
    PageFinish(p, kPartitionPage);

    PcbPagePut(m_LPCB_page_p[d], gbbm::kLpcbSignature, m_second_LPCB_blk[d], kLpcbPage);

    gbbm::MapPageBuild(m_UnlockedMap_page_p[d], 1, list, cnt, m_UnlockedAreaStartBlk, m_usRBAStartNo,
                       m_usRBAStartNo);
    PageFinish(m_UnlockedMap_page_p[d], kUnlockedMapPage);
    // Listed blocks of the boot area are in no map.
    gbbm::MapPageBuild(m_LockedMap_page_p[d], 1, list, cnt, kBootAreaBlocks, m_UnlockedAreaStartBlk,
                       m_usRBAStartNo);
    PageFinish(m_LockedMap_page_p[d], kLockedMapPage);

    memset(m_EmptyMap_page_p, 0xFF, m_PageBytes);
    memcpy(m_EmptyMap_page_p, kMapHead, sizeof kMapHead);
    PageFinish(m_EmptyMap_page_p, kEmptyMapPage);
  }
  return result;
}

void BBMgr_ADI_XSR::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  uint32_t k = 0;
  if (!SpecialPage(block, page, mode, data, info, k)) return;
  mode = DATA_MODE_PER_DUT;
  if (m_mainarea_sz == 512) return SmallPageDataGet(k, page, mode, data);
  if (m_mainarea_sz == 1024 || m_mainarea_sz == 2048) {
    if ((k != 2 && k != 4) || page >= 2) {
      if (k < 2) mode = DATA_MODE_COMMON;
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_BlankPage_p;
      return;
    }
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      const unsigned char* a = nullptr;
      const unsigned char* z = nullptr;
      if (page == 0) {
        a = k == 2 ? m_UPCB_page_p[d] : m_LPCB_page_p[d];
        z = k == 2 ? m_BlankPage_p : m_PartInfo_page_p[d];
      } else {
        a = k == 2 ? m_UnlockedMap_page_p[d] : m_LockedMap_page_p[d];
        z = m_EmptyMap_page_p;
      }
      unsigned char* dst = m_LargePage_p[d];
      memset(dst, 0xFF, m_PageBytes);
      for (uint32_t s = 0; s < 4; ++s) {
        const unsigned char* src = s < 2 ? a : z;
        gbbm::SectorPut(dst, mainBytes, m_PageBytes, s, src, src + mainBytes);
      }
      data[d] = dst;
    }
    return;
  }
  PageSizeRaise();
}

BBMgr_ADI_XSR::~BBMgr_ADI_XSR() {
  plat::DebugPrintf("BBMgr_ADI_XSR: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (unsigned char** p : {&m_UPCB_page_p[d], &m_PartInfo_page_p[d], &m_LPCB_page_p[d],
                              &m_UnlockedMap_page_p[d], &m_LockedMap_page_p[d], &m_LargePage_p[d]}) {
      delete[] * p;
      *p = nullptr;
    }
  }
  delete[] m_BlankPage_p;
  m_BlankPage_p = nullptr;
  delete[] m_EmptyMap_page_p;
  m_EmptyMap_page_p = nullptr;
  delete[] m_PartTable;
  m_PartTable = nullptr;
}
