// Scheme 33 "Samsung GBBM2" (layout in BBMgr_GBBM2.h, page formats in
// GbbmLayout.h).
//
// Small page (512 main words): UPCB#1 holds the UPCB page in pages 0-1 and
// the unlocked-area map from page 4; the LPCB holds the LPCB page in pages
// 0-1, the image's own pages 2-3 and the locked-area map from page 4.
// Large page (1024 main words, four 512-byte sectors with 16-byte spare
// quarters): page 0 carries the control page in sectors 0-1, page 1 the map
// in sectors 0-1 and an empty map in sectors 2-3. UPCB#2 stays blank.
#include "schemes/gbbm/BBMgr_GBBM2.h"

#include <cstdio>
#include <cstring>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_GBBM2, 33, "Samsung GBBM2", "BBMgr_GBBM2");

namespace {

const char kFile[] = "BBMgr_GBBM2";

constexpr uint32_t kSpecialBlocks = 3;
constexpr uint32_t kMapEntriesMax = 127;

}  // namespace

const char* const BBMgr_GBBM2::m_OS_startblk_str = "OS: Start block";
const char* const BBMgr_GBBM2::m_OS_numblks_str = "OS: Number of blocks";

BBMgr_GBBM2::BBMgr_GBBM2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_GBBM2(kFile, false, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                  flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {}

BBMgr_GBBM2::BBMgr_GBBM2(const char* name, bool smallSpareAnyWidth, uint32_t dev_blocks, uint32_t img_blocks,
                         uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t mainarea_sz,
                         uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                         uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                         uint32_t markOffset)
    : GbbmScheme(name, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_smallSpareAnyWidth(smallSpareAnyWidth) {}

unsigned char* BBMgr_GBBM2::Alloc() {
  unsigned char* p = new unsigned char[m_PageBytes];
  memset(p, 0xFF, m_PageBytes);
  return p;
}

void BBMgr_GBBM2::Initialize() {
  SpecialsReserve(kSpecialBlocks);
  if (m_BlankPage_p == nullptr) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      m_UPCB_page_p[d] = Alloc();
      m_LPCB_page_p[d] = Alloc();
      m_UnlockedMap_page_p[d] = Alloc();
      m_LockedMap_page_p[d] = Alloc();
      m_LargePage_p[d] = Alloc();
    }
    m_BlankPage_p = Alloc();
  }

  AreaSettingsRead();
  uint32_t unused = 0;
  SFValueGetPrivate(m_OS_startblk_str, &unused, __LINE__, m_name);
  SFValueGetPrivate(m_OS_numblks_str, &unused, __LINE__, m_name);
  UnlockedStartLog();
  ExtraSettingsRead();

  AreasCheckAndSize();

  // The special blocks that are not read back are filled by the scheme:
  // select them for program and erase.
  BlocksEnable(NumBlocksReadGet(), NumBlocksProgGet());
}

void BBMgr_GBBM2::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical > NumBlocksProgGet()) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
  if (logical >= m_ImageBlkAmount) {
    const uint32_t k = logical - m_ImageBlkAmount;
    if (k >= kSpecialBlocks) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
    const uint32_t* blocks = k == 0 ? m_UPCB1_blk : k == 1 ? m_UPCB2_blk : m_LPCB_blk;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = blocks[d];
    return;
  }
  ImageBlockTranslate(logical, physical);
}

uint32_t BBMgr_GBBM2::NumBlocksProgGet() {
  return m_ImageBlkAmount + kSpecialBlocks;
}

uint32_t BBMgr_GBBM2::NumBlocksReadGet() {
  return m_ImageBlkAmount;
}

void BBMgr_GBBM2::PerDut(DATA_MODE_E& mode, unsigned char* data[4], unsigned char* const pages[4]) {
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = pages[d];
}

void BBMgr_GBBM2::AllDuts(DATA_MODE_E& mode, unsigned char* data[4], unsigned char* page) {
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = page;
}

void BBMgr_GBBM2::ImagePageCopy(unsigned char* dst, uint32_t block, uint32_t page, ImagePageInfo& info) {
  DATA_MODE_E m = DATA_MODE_COMMON;
  unsigned char* src[MAX_SOCKET_NUM] = {};
  BasePageDataGet(block, page, m, src, info);
  memcpy(dst, src[0], m_PageBytes);
}

void BBMgr_GBBM2::LargeHalfPut(unsigned char* dst, const unsigned char* src) {
  const unsigned char* spare = src + m_mainarea_sz_bytes;
  gbbm::SectorPut(dst, m_mainarea_sz_bytes, m_PageBytes, 0, src, spare);
  gbbm::SectorPut(dst, m_mainarea_sz_bytes, m_PageBytes, 1, src, spare);
}

void BBMgr_GBBM2::LargeMapPut(unsigned char* dst, const unsigned char* map) {
  unsigned char empty[gbbm::kSectorBytes];
  memset(empty, 0xFF, sizeof empty);
  memcpy(empty, map, 4);
  const unsigned char* spare = map + m_mainarea_sz_bytes;
  for (uint32_t k = 0; k < 4; ++k) {
    gbbm::SectorPut(dst, m_mainarea_sz_bytes, m_PageBytes, k, k < 2 ? map : empty, spare);
  }
}

void BBMgr_GBBM2::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  if (block > NumBlocksProgGet() || page >= m_pages_per_blk) {
    return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
  }
  if (block < m_ImageBlkAmount) {
    BasePageDataGet(block, page, mode, data, info);
    return;
  }
  const uint32_t k = block - m_ImageBlkAmount;
  if (k >= kSpecialBlocks) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);

  if (m_mainarea_sz == 512) {
    if (k == 1) {
      AllDuts(mode, data, m_BlankPage_p);
    } else if (page < 2) {
      PerDut(mode, data, k == 0 ? m_UPCB_page_p : m_LPCB_page_p);
    } else if (page < 4) {
      if (k == 0) {
        AllDuts(mode, data, m_BlankPage_p);
      } else {
        BasePageDataGet(block, page, mode, data, info);
      }
    } else {
      PerDut(mode, data, k == 0 ? m_UnlockedMap_page_p : m_LockedMap_page_p);
    }
    return;
  }
  if (m_mainarea_sz == 1024) {
    if (k == 1 || page >= 2) {
      AllDuts(mode, data, m_BlankPage_p);
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* dst = m_LargePage_p[d];
      if (page == 0 && k == 2) {
        ImagePageCopy(dst, block, 0, info);
      } else {
        memset(dst, 0xFF, m_PageBytes);
      }
      if (page == 0) {
        LargeHalfPut(dst, k == 0 ? m_UPCB_page_p[d] : m_LPCB_page_p[d]);
      } else {
        LargeMapPut(dst, k == 0 ? m_UnlockedMap_page_p[d] : m_LockedMap_page_p[d]);
      }
    }
    PerDut(mode, data, m_LargePage_p);
    return;
  }
  if (m_mainarea_sz == 2048) return Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Under development.");
  PageSizeRaise();
}

int BBMgr_GBBM2::CalculateReplacementBlks() {
  uint32_t* const up[2] = {m_UPCB1_blk, m_UPCB2_blk};
  uint32_t* const down[1] = {m_LPCB_blk};
  return ReplacementsChoose(2, up, 1, down);
}

void BBMgr_GBBM2::SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) {
  SmallSpareSet(page, spare, pageType, kUpcbPage, kLpcbPage, kUnlockedMapPage, -1);
}

void BBMgr_GBBM2::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType) {
  (void)page;
  if (pageType < kUpcbPage || pageType > kLockedMapPage) {
    plat::DebugPrintf("special_block = %d\n", pageType);
    Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not a special block.");
  }
  gbbm::LargeSpareWrite(spare, m_spare_sz * m_dev_word_size);
}

void BBMgr_GBBM2::WideSmallSpareSet(unsigned char* page, unsigned char* spare, int pageType) {
  if (m_smallSpareAnyWidth) SetSpareAreaValues(page, spare, pageType);
}

int BBMgr_GBBM2::PCBBufferGenerate() {
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_UnlockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_LockedMap_page_p[d], 0xFF, m_PageBytes);
    if (m_bad_blk_cnt[d] > kMapEntriesMax) {
      if (MapTooSmall(d, m_bad_blk_cnt[d])) result = 1;
      continue;
    }
    PcbPagePut(m_UPCB_page_p[d], gbbm::kUpcbSignature, m_UPCB2_blk[d], kUpcbPage);
    PcbPagePut(m_LPCB_page_p[d], gbbm::kLpcbSignature, m_LPCB_blk[d], kLpcbPage);
    MapPagesPut(d, 1, kUnlockedMapPage, kLockedMapPage);
  }
  return result;
}

BBMgr_GBBM2::~BBMgr_GBBM2() {
  plat::DebugPrintf("%s: dtor\n", m_name);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_UPCB_page_p[d];
    delete[] m_LPCB_page_p[d];
    delete[] m_UnlockedMap_page_p[d];
    delete[] m_LockedMap_page_p[d];
    delete[] m_LargePage_p[d];
  }
  delete[] m_BlankPage_p;
}
