// Scheme 262 "Samsung GBBM2 XSR" (layout in BBMgr_Samsung_GBBM2_XSR.h, the
// control and map pages and the replacement rules in GbbmLayout.h).
//
// Partition page (main area, numbers little-endian): "PARTI" and three 00
// bytes, the version 00 10 01 00, the entry count, then per partition
// {ID, Attribute, Start, Length}; the rest of the main area 00.
//
// Small page, 8-bit bus: UPCB#1 holds the UPCB page in pages 0-1 and the
// unlocked-area map from page 4; the LPCB holds the LPCB page in pages 0-1,
// the partition page in pages 2-3 and the locked-area map from page 4.
// Small page, 16-bit bus: page 0 the control page, page 1 blank (UPCB#1) or
// the partition page (LPCB), pages 2-3 the map. Large page: page 0 the
// control page in sectors 0-1 (UPCB#1: a marker in sectors 2-3; LPCB: the
// partition page there), page 1 the map and an empty map.
#include "schemes/replace/BBMgr_Samsung_GBBM2_XSR.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming512.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/gbbm/GbbmLayout.h"
#include "schemes/replace/XsrPartitionList.h"

BB_REGISTER_SCHEME(BBMgr_Samsung_GBBM2_XSR, 262, "Samsung GBBM2 XSR", "BBMgr_Samsung_GBBM2_XSR");

namespace {

const char kFile[] = "BBMgr_Samsung_GBBM2_XSR";

constexpr uint32_t kSpecialBlocks = 3;
constexpr uint32_t kMapEntriesMax = 127;
constexpr uint32_t kPartVersion = 0x00011000u;

}  // namespace

BBMgr_Samsung_GBBM2_XSR::BBMgr_Samsung_GBBM2_XSR(uint32_t dev_blocks, uint32_t img_blocks,
                                                 uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                 uint32_t mainarea_sz, uint32_t spare_sz,
                                                 FlashProgAPI* flashapi_p, unsigned char data_width,
                                                 uint32_t value1, uint32_t value2, uint32_t value3,
                                                 uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_GBBM2(kFile, false, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                  flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
}

void BBMgr_Samsung_GBBM2_XSR::InitializePartInfo() {
  const uint32_t count =
      xsr::PartitionsRead(this, m_api_p, m_name, {m_PartID, m_PartAttribute, m_PartStart, m_PartLength});
  for (uint32_t i = 0; i < count; ++i) {
    plat::DebugPrintf(
        "m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
        "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
        static_cast<int>(i), m_PartID[i], m_PartAttribute[i], m_PartStart[i], m_PartLength[i]);
  }
  // One entry for the partition at the device start and one for every
  // partition that starts elsewhere, but never more than were read.
  m_partition_num = static_cast<uint8_t>(xsr::PageEntryCount(m_PartStart, count));
  plat::DebugPrintf("m_partition_num = %d\n", m_partition_num);
}

void BBMgr_Samsung_GBBM2_XSR::Initialize() {
  plat::DebugPrintf("OK1\n");
  InitializePartInfo();
  plat::DebugPrintf("OK1\n");

  SpecialsReserve(kSpecialBlocks);
  auto alloc = [this] {
    unsigned char* p = new unsigned char[m_PageBytes];
    memset(p, 0xFF, m_PageBytes);
    return p;
  };
  if (m_BlankPage_p == nullptr) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      m_UPCB_page_p[d] = alloc();
      m_PartInfo_page_p[d] = alloc();
      m_LPCB_page_p[d] = alloc();
      m_UnlockedMap_page_p[d] = alloc();
      m_LockedMap_page_p[d] = alloc();
      m_LargePage_p[d] = alloc();
    }
    m_PartTable = new PartEntry[kMaxPartitions]();
    m_BlankPage_p = alloc();
  }

  AreaSettingsRead();
  UnlockedStartLog();
  AreasCheckAndSize();
  BlocksEnable(NumBlocksReadGet(), NumBlocksProgGet());
}

void BBMgr_Samsung_GBBM2_XSR::SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) {
  const uint32_t spareBytes = m_spare_sz * m_dev_word_size;
  const uint32_t base = m_usRBAStartNo * m_pages_per_blk;
  switch (pageType) {
    case kXsrUpcbPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, base);
      break;
    case kXsrLpcbPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, (m_dev_blocks - 1) * m_pages_per_blk);
      break;
    case kXsrUnlockedMapPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, base + 2);
      break;
    case kXsrLockedMapPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, false, 0);
      break;
    default:  // the partition page keeps an erased spare
      break;
  }
}

void BBMgr_Samsung_GBBM2_XSR::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare,
                                                        int pageType) {
  (void)page;
  if (pageType < kXsrUpcbPage || pageType > kXsrLockedMapPage) {
    plat::DebugPrintf("special_block = %d\n", pageType);
    Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not a special block.");
    return;
  }
  gbbm::LargeSpareWrite(spare, m_spare_sz * m_dev_word_size);
}

void BBMgr_Samsung_GBBM2_XSR::WideSmallSpareSet(unsigned char* page, unsigned char* spare, int pageType) {
  GbbmScheme::WideSmallSpareSet(page, spare, pageType);
}

int BBMgr_Samsung_GBBM2_XSR::PCBBufferGenerate() {
  const uint32_t blockBytes = m_pages_per_blk * m_mainarea_sz * m_dev_word_size;
  for (uint32_t i = 0; i < m_partition_num; ++i) {
    uint32_t v[4];
    xsr::EntryGet(this, m_name, {m_PartID, m_PartAttribute, m_PartStart, m_PartLength}, i, blockBytes, v);
    m_PartTable[i] = {v[0], v[1], v[2], v[3]};
  }

  int result = CalculateReplacementBlks();
  if (result != 0) return result;

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_UnlockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_LockedMap_page_p[d], 0xFF, m_PageBytes);
    unsigned char* part = m_PartInfo_page_p[d];
    memset(part, 0x00, m_mainarea_sz_bytes);
    memset(part + m_mainarea_sz_bytes, 0xFF, m_PageBytes - m_mainarea_sz_bytes);
    const gbbm::Entry* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    if (cnt > kMapEntriesMax) {
      if (MapTooSmall(d, cnt)) result = 1;
      continue;
    }

    PcbPagePut(m_UPCB_page_p[d], gbbm::kUpcbSignature, m_UPCB2_blk[d], kXsrUpcbPage);

    // Up to 31 entries of 16 bytes after the 16-byte head: one sector.
    memcpy(part, "PARTI\0\0\0", 8);
    plat::PutLE32(part + 8, kPartVersion);
    plat::PutLE32(part + 12, m_partition_num);
    for (uint32_t i = 0; i < m_partition_num && 32 + 16 * i <= m_mainarea_sz_bytes; ++i) {
      unsigned char* e = part + 16 + 16 * i;
      plat::PutLE32(e, m_PartTable[i].id);
      plat::PutLE32(e + 4, m_PartTable[i].attribute);
      plat::PutLE32(e + 8, m_PartTable[i].start);
      plat::PutLE32(e + 12, m_PartTable[i].length);
    }
    PageFinish(part, kXsrPartitionPage);

    PcbPagePut(m_LPCB_page_p[d], gbbm::kLpcbSignature, m_LPCB_blk[d], kXsrLpcbPage);

    gbbm::MapPageBuild(m_UnlockedMap_page_p[d], 1, list, cnt, m_UnlockedAreaStartBlk, m_usRBAStartNo,
                       m_usRBAStartNo);
    PageFinish(m_UnlockedMap_page_p[d], kXsrUnlockedMapPage);
    gbbm::MapPageBuild(m_LockedMap_page_p[d], 1, list, cnt, 0, m_UnlockedAreaStartBlk, m_usRBAStartNo);
    m_LockedMap_page_p[d][2] = 0x00;  // the locked-area map's own head: FE FC 00 00
    PageFinish(m_LockedMap_page_p[d], kXsrLockedMapPage);
  }
  return result;
}

unsigned char* BBMgr_Samsung_GBBM2_XSR::WideSmallPage(int dut, const unsigned char* src) {
  unsigned char* dst = m_LargePage_p[dut];
  memcpy(dst, src, m_PageBytes);
  if (m_mainarea_sz_bytes >= 2 * gbbm::kSectorBytes)
    memcpy(dst + gbbm::kSectorBytes, dst, gbbm::kSectorBytes);
  return dst;
}

void BBMgr_Samsung_GBBM2_XSR::SectorCodePut(unsigned char* page, uint32_t k) {
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  const uint32_t q = mainBytes + gbbm::kQuarterBytes * k;
  if (gbbm::kSectorBytes * (k + 1) > mainBytes || q + 12 > m_PageBytes) return;
  // The code is taken over the sector with every 4-byte group b0 b1 b2 b3
  // read as b2 b3 b0 b1.
  unsigned char copy[gbbm::kSectorBytes];
  const unsigned char* sector = page + gbbm::kSectorBytes * k;
  for (uint32_t i = 0; i < gbbm::kSectorBytes; ++i) copy[i] = sector[i ^ 2];
  uint8_t e[3];
  ECC_GenM(e, copy, 0);
  page[q + 10] = page[q + 11];
  page[q + 8] = e[1];
  page[q + 9] = e[0];
  page[q + 11] = e[2];
}

void BBMgr_Samsung_GBBM2_XSR::LargePageBuild(int dut, uint32_t k, uint32_t page) {
  unsigned char* dst = m_LargePage_p[dut];
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  memset(dst, 0xFF, m_PageBytes);
  if (page == 0) {
    LargeHalfPut(dst, k == 0 ? m_UPCB_page_p[dut] : m_LPCB_page_p[dut]);
    if (k == 0) {
      unsigned char sector[gbbm::kSectorBytes];
      unsigned char quarter[gbbm::kQuarterBytes];
      memset(sector, 0xFF, sizeof sector);
      memset(quarter, 0xFF, sizeof quarter);
      const unsigned char marker[4] = {0x01, 0xF8, 0x00, 0x00};
      memcpy(sector + 4, marker, sizeof marker);
      quarter[4] = 0xFE;
      for (uint32_t s = 2; s < 4; ++s) gbbm::SectorPut(dst, mainBytes, m_PageBytes, s, sector, quarter);
    } else {
      const unsigned char* part = m_PartInfo_page_p[dut];
      for (uint32_t s = 2; s < 4; ++s)
        gbbm::SectorPut(dst, mainBytes, m_PageBytes, s, part, part + mainBytes);
    }
  } else {
    LargeMapPut(dst, k == 0 ? m_UnlockedMap_page_p[dut] : m_LockedMap_page_p[dut]);
  }
  for (uint32_t s = 0; s < 4; ++s) SectorCodePut(dst, s);
}

void BBMgr_Samsung_GBBM2_XSR::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  if (block > NumBlocksProgGet() || page >= m_pages_per_blk) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
    return;
  }
  if (block < m_ImageBlkAmount) {
    BasePageDataGet(block, page, mode, data, info);
    return;
  }
  const uint32_t k = block - m_ImageBlkAmount;
  if (k >= kSpecialBlocks) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
    return;
  }
  if (block == 511) plat::DebugPrintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));

  if (m_mainarea_sz == 512) {
    if (k == 1) {
      AllDuts(mode, data, m_BlankPage_p);
      return;
    }
    unsigned char* const* control = k == 0 ? m_UPCB_page_p : m_LPCB_page_p;
    unsigned char* const* map = k == 0 ? m_UnlockedMap_page_p : m_LockedMap_page_p;
    if (m_dev_word_size == 1) {
      if (page < 2) {
        PerDut(mode, data, control);
      } else if (page < 4) {
        if (k == 0) {
          AllDuts(mode, data, m_BlankPage_p);
        } else {
          PerDut(mode, data, m_PartInfo_page_p);
        }
      } else {
        PerDut(mode, data, map);
      }
      return;
    }
    if (page >= 4) {
      mode = DATA_MODE_COMMON;
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_BlankPage_p;
      return;
    }
    if (page == 1 && k == 0) {
      AllDuts(mode, data, m_BlankPage_p);
      return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      const unsigned char* src = page == 0 ? control[d] : page == 1 ? m_PartInfo_page_p[d] : map[d];
      data[d] = WideSmallPage(d, src);
    }
    return;
  }
  if (m_mainarea_sz == 1024) {
    // The blank page's code is all 0xFF: it is handed out as it is.
    if (k == 1 || page >= 2) {
      AllDuts(mode, data, m_BlankPage_p);
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) LargePageBuild(d, k, page);
    PerDut(mode, data, m_LargePage_p);
    return;
  }
  if (m_mainarea_sz == 2048) return Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Under development.");
  PageSizeRaise();
}

BBMgr_Samsung_GBBM2_XSR::~BBMgr_Samsung_GBBM2_XSR() {
  // The base destructor prints the scheme's dtor line and frees its pages.
  for (auto& p : m_PartInfo_page_p) {
    delete[] p;
    p = nullptr;
  }
  delete[] m_PartTable;
  m_PartTable = nullptr;
}
