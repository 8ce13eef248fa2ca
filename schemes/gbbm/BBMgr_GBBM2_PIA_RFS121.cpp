// Scheme 77 "Samsung GBBM2.2 For PIA File" (see the header; control and
// map formats in GbbmLayout.h).
//
// Placements of the special blocks L .. L + 5: small pages as scheme 95
// (first UPCB: UPCB page, blank, unlocked map; first LPCB: LPCB page,
// partition page, locked map). Large pages (1024 or 2048 words): page 0 of
// the first UPCB the UPCB page in sectors 0-1; of the first LPCB the LPCB
// page in sectors 0-1 and the partition page in sectors 2-3; page 1 the
// area's map in sectors 0-1 and an empty map in sectors 2-3.
#include "schemes/gbbm/BBMgr_GBBM2_PIA_RFS121.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming512.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/replace/XsrPartitionList.h"

BB_REGISTER_SCHEME(BBMgr_GBBM2_PIA_RFS121, 77, "Samsung GBBM2.2 For PIA File", "BBMgr_GBBM2_PIA_RFS121");

namespace {

const char kFile[] = "BBMgr_GBBM2_PIA_RFS121";

constexpr uint32_t kListMax = 127;

}  // namespace

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(uint32_t dev_blocks, uint32_t img_blocks,
                                               uint32_t pages_per_blk, uint32_t blk_bad_max,
                                               uint32_t mainarea_sz, uint32_t spare_sz,
                                               FlashProgAPI* flashapi_p, unsigned char data_width,
                                               uint32_t value1, uint32_t value2, uint32_t value3,
                                               uint32_t value4, uint32_t value5, uint32_t markOffset)
    : Gbbm22Scheme(kFile, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                   flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

void BBMgr_GBBM2_PIA_RFS121::InitializePartInfo() {
  // The first partition with a missing setting ends the list.
  m_PartCount = xsr::PartitionsRead(this, m_api_p, kFile, Values());
  m_partition_num = static_cast<uint8_t>(xsr::PageEntryCount(m_PartStart, m_PartCount));
  plat::DebugPrintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

xsr::PartitionValues BBMgr_GBBM2_PIA_RFS121::Values() {
  return {m_PartID, m_PartAttribute, m_PartStart, m_PartLength};
}

void BBMgr_GBBM2_PIA_RFS121::Initialize() {
  InitializePartInfo();
  SpecialsReserve(kSpecialBlocks);
  if (m_BlankPage_p == nullptr) {
    auto alloc = [this] {
      unsigned char* p = new unsigned char[m_PageBytes];
      memset(p, 0xFF, m_PageBytes);
      return p;
    };
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      m_UPCB_page_p[d] = alloc();
      m_PartInfo_page_p[d] = alloc();
      m_LPCB_page_p[d] = alloc();
      m_UnlockedMap_page_p[d] = alloc();
      m_LockedMap_page_p[d] = alloc();
      m_LargePage_p[d] = alloc();
    }
    m_BlankPage_p = alloc();
    m_PartTable = new uint32_t[kPartMax * 4];
    memset(m_PartTable, 0xFF, kPartMax * 4 * sizeof(uint32_t));
  }
  AreaSettingsRead();
  UnlockedStartLog();
  AreasCheckAndSize();

  // The six special blocks are filled by the scheme: select them for
  // program and erase by their logical numbers L .. L + 5. The block numbers
  // from the RBA start name the same logical blocks only when the UBA starts
  // at 0 and the image is the device's size; otherwise they would leave
  // special blocks, among them the first UPCB, unprogrammed.
  BlocksEnable(m_ImageBlkAmount, m_ImageBlkAmount + kSpecialBlocks);
}

uint32_t BBMgr_GBBM2_PIA_RFS121::NumBlocksReadGet() {
  return m_ImageBlkAmount + kSpecialBlocks;
}

void BBMgr_GBBM2_PIA_RFS121::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                         unsigned char* data[4], ImagePageInfo& info) {
  uint32_t k = 0;
  if (!SpecialPage(block, page, mode, data, info, k)) return;
  mode = DATA_MODE_PER_DUT;
  if (m_mainarea_sz == 512) return SmallPageDataGet(k, page, mode, data);
  if (m_mainarea_sz == 1024 || m_mainarea_sz == 2048) {
    if ((k != 2 && k != 4) || page >= 2) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_BlankPage_p;
      return;
    }
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* dst = m_LargePage_p[d];
      memset(dst, 0xFF, m_PageBytes);
      if (page == 0) {
        unsigned char* first = k == 2 ? m_UPCB_page_p[d] : m_LPCB_page_p[d];
        unsigned char* second = k == 2 ? m_BlankPage_p : m_PartInfo_page_p[d];
        for (uint32_t q = 0; q < 4; ++q) {
          unsigned char* src = q < 2 ? first : second;
          gbbm::SectorPut(dst, mainBytes, m_PageBytes, q, src, src + mainBytes);
        }
      } else {
        unsigned char* map = k == 2 ? m_UnlockedMap_page_p[d] : m_LockedMap_page_p[d];
        unsigned char empty[gbbm::kSectorBytes];
        memset(empty, 0xFF, sizeof empty);
        memcpy(empty, map, 4);
        for (uint32_t q = 0; q < 4; ++q) {
          gbbm::SectorPut(dst, mainBytes, m_PageBytes, q, q < 2 ? map : empty, map + mainBytes);
        }
      }
      data[d] = dst;
    }
    return;
  }
  PageSizeRaise();
}

void BBMgr_GBBM2_PIA_RFS121::GetECC(const unsigned char* data, unsigned char* out) {
  EccGen3(data, true);
  memcpy(out, ecc_gen, 3);
  uint32_t ones = 0;
  for (uint32_t i = 0; i < gbbm::kSectorBytes; ++i)
    ones += static_cast<uint32_t>(__builtin_popcount(data[i]));
  out[3] = (ones & 1u) == 0 ? 0xF0 : 0xA0;
}

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare,
                                                       int pageType) {
  if (pageType < kUpcbPage || pageType > kLpcbPage) {
    plat::DebugPrintf("special_block = %d\n", pageType);
    return Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Not a special block.");
  }
  const uint32_t spareBytes = m_spare_sz * m_dev_word_size;
  gbbm::LargeSpareWrite(spare, spareBytes);
  if (spareBytes >= 12) GetECC(page, spare + 8);
}

int BBMgr_GBBM2_PIA_RFS121::PCBBufferGenerate() {
  const uint32_t blockBytes = m_pages_per_blk * m_mainarea_sz_bytes;
  for (uint32_t j = 0; j < m_partition_num && j < kPartMax; ++j) {
    xsr::EntryGet(this, kFile, Values(), j, blockBytes, m_PartTable + 4 * j);
  }
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_UnlockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_LockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_PartInfo_page_p[d], 0xFF, m_PageBytes);
    if (m_bad_blk_cnt[d] > kListMax) {
      if (MapTooSmall(d, m_bad_blk_cnt[d])) result = 1;
      continue;
    }
    PcbPagePut(m_UPCB_page_p[d], gbbm::kUpcbSignature, m_second_UPCB_blk[d], kUpcbPage);
    PartitionPagePut(d, m_partition_num);
    PcbPagePut(m_LPCB_page_p[d], gbbm::kLpcbSignature, m_first_LPCB_blk[d], kLpcbPage);
    MapPagesPut(d, 1, kUnlockedMapPage, kLockedMapPage);
  }
  return result;
}

BBMgr_GBBM2_PIA_RFS121::~BBMgr_GBBM2_PIA_RFS121() {
  plat::DebugPrintf("BBMgr_GBBM2_PIA_RFS121: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_UPCB_page_p[d];
    delete[] m_PartInfo_page_p[d];
    delete[] m_LPCB_page_p[d];
    delete[] m_UnlockedMap_page_p[d];
    delete[] m_LockedMap_page_p[d];
    delete[] m_LargePage_p[d];
  }
  delete[] m_BlankPage_p;
  delete[] m_PartTable;
}
