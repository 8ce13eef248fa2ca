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
#include "schemes/gbbm/GbbmLayout.h"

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
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_ucDataWidth(data_width),
      m_name(name),
      m_smallSpareAnyWidth(smallSpareAnyWidth) {}

unsigned char* BBMgr_GBBM2::Alloc() {
  unsigned char* p = new unsigned char[m_PageBytes];
  memset(p, 0xFF, m_PageBytes);
  return p;
}

void BBMgr_GBBM2::Initialize() {
  char line[96];
  SFValueGetPrivate("Unlocked area: Start block", &m_UnlockedAreaStartBlk, __LINE__, m_name);
  uint32_t rbaCount = 0;
  SFValueGetPrivate(m_spec_func_RBA_size, &rbaCount, __LINE__, m_name);
  gbbm::RbaCountCheck(m_api_p, m_name, rbaCount, kSpecialBlocks);
  // The special blocks come out of the RBA.
  m_blk_bad_max = rbaCount - kSpecialBlocks;
  BadBlockMgr::Initialize();

  m_PageBytes = (m_mainarea_sz + m_spare_sz) * m_dev_word_size;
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

  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, m_name);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, m_name);
  snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
           static_cast<int>(m_usRBABlkAmount));
  m_api_p->EvtLogWrite(line);
  SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, m_name);
  snprintf(line, sizeof line, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
  m_api_p->EvtLogWrite(line);
  uint32_t unused = 0;
  SFValueGetPrivate(m_OS_startblk_str, &unused, __LINE__, m_name);
  SFValueGetPrivate(m_OS_numblks_str, &unused, __LINE__, m_name);
  snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
  m_api_p->EvtLogWrite(line);
  ExtraSettingsRead();

  gbbm::Areas a;
  a.rbaStart = m_usRBAStartNo;
  a.rbaCount = m_usRBABlkAmount;
  a.ubaStart = m_usUBAStartNo;
  a.unlockedStart = m_UnlockedAreaStartBlk;
  gbbm::AreasCheck(m_api_p, m_name, m_dev_blocks, m_img_blocks, a);
  m_ImageBlkAmount = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;

  // The special blocks that are not read back are filled by the scheme:
  // select them for program and erase.
  for (uint32_t i = NumBlocksReadGet(); i < NumBlocksProgGet(); ++i) {
    m_api_p->SectorEnableSet(1, i, 1);
    m_api_p->SectorEnableSet(0, i, 1);
  }
  m_api_p->SectorEnableCommit();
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
  gbbm::Areas a;
  a.rbaStart = m_usRBAStartNo;
  a.rbaCount = m_usRBABlkAmount;
  a.ubaStart = m_usUBAStartNo;
  const uint32_t p = gbbm::ImageBlock(logical, a);
  if (p >= m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, m_name, "effective block number exceeds device size");
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    physical[d] = gbbm::Replaced(m_bad_blk_list[d], m_bad_blk_cnt[d], p);
}

uint32_t BBMgr_GBBM2::NumBlocksProgGet() {
  return m_ImageBlkAmount + kSpecialBlocks;
}

uint32_t BBMgr_GBBM2::NumBlocksReadGet() {
  return m_ImageBlkAmount;
}

uint32_t BBMgr_GBBM2::NumWordsProgPerPageGet(uint32_t block, uint32_t page) {
  (void)page;
  if (m_spare_prog == 0 && block < m_ImageBlkAmount) return m_mainarea_sz;
  return m_mainarea_sz + m_spare_sz;
}

uint32_t BBMgr_GBBM2::NumWordsReadPerPageGet(uint32_t block, uint32_t page) {
  (void)block;
  (void)page;
  return m_mainarea_sz + (m_spare_prog == 1 ? m_spare_sz : 0);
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
  if (m_mainarea_sz == 2048 || m_mainarea_sz == 256) {
    return Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Under development.");
  }
  plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(m_mainarea_sz));
  Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not defined spare area.");
}

bool BBMgr_GBBM2::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate() != 0;
}

void BBMgr_GBBM2::NewImageDataNotify() {}

int BBMgr_GBBM2::CalculateReplacementBlks() {
  gbbm::Areas a;
  a.rbaStart = m_usRBAStartNo;
  a.rbaCount = m_usRBABlkAmount;
  a.ubaStart = m_usUBAStartNo;
  a.unlockedStart = m_UnlockedAreaStartBlk;
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      char line[96];
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(m_bad_blk_cnt[d]), d + 1);
      if (DutUnusable(d, line)) result = 1;
      continue;
    }
    uint32_t up[2];
    uint32_t down[1];
    if (!gbbm::ReplacementsAssign(m_bad_blk_list[d], m_bad_blk_cnt[d], a, m_dev_blocks, 2, up, 1, down)) {
      Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "RBA table overflow");
      return 1;
    }
    m_UPCB1_blk[d] = up[0];
    m_UPCB2_blk[d] = up[1];
    m_LPCB_blk[d] = down[0];
  }
  return result;
}

bool BBMgr_GBBM2::SwapDue() {
  return m_dev_word_size == 2 && m_api_p->JobParamGet(8) == 0;
}

void BBMgr_GBBM2::SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) {
  const uint32_t spareBytes = m_spare_sz * m_dev_word_size;
  const uint32_t base = m_usRBAStartNo * m_pages_per_blk;
  switch (pageType) {
    case kUpcbPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, base);
      break;
    case kLpcbPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, (m_dev_blocks - 1) * m_pages_per_blk);
      break;
    case kUnlockedMapPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, base + 2);
      break;
    default:
      gbbm::SmallSpareWrite(spare, spareBytes, page, false, 0);
      break;
  }
}

void BBMgr_GBBM2::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType) {
  (void)page;
  if (pageType < kUpcbPage || pageType > kLockedMapPage) {
    plat::DebugPrintf("special_block = %d\n", pageType);
    Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not a special block.");
  }
  gbbm::LargeSpareWrite(spare, m_spare_sz * m_dev_word_size);
}

void BBMgr_GBBM2::PageFinish(unsigned char* page, int pageType) {
  unsigned char* spare = page + m_mainarea_sz_bytes;
  if (m_mainarea_sz == 512) {
    if (m_dev_word_size == 1 || m_smallSpareAnyWidth) SetSpareAreaValues(page, spare, pageType);
  } else if (m_mainarea_sz == 1024 || m_mainarea_sz == 2048) {
    SetSpareAreaValuesLargeDW(page, spare, pageType);
  } else if (m_mainarea_sz == 256) {
    Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Under development.");
  } else {
    plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(m_mainarea_sz));
    Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not defined spare area.");
  }
  if (SwapDue()) gbbm::SwapWords(page, m_PageBytes);
}

int BBMgr_GBBM2::PCBBufferGenerate() {
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_UnlockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_LockedMap_page_p[d], 0xFF, m_PageBytes);
    const gbbm::Entry* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    if (cnt > kMapEntriesMax) {
      char line[96];
      snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(cnt),
               d + 1);
      if (DutUnusable(d, line)) result = 1;
      continue;
    }
    // Each page is rebuilt from all 0xFF, so a page exchanged for the bus at
    // an earlier power-up leaves nothing behind.
    memset(m_UPCB_page_p[d], 0xFF, m_PageBytes);
    gbbm::PcbPageBuild(m_UPCB_page_p[d], gbbm::kUpcbSignature, m_UPCB2_blk[d]);
    PageFinish(m_UPCB_page_p[d], kUpcbPage);
    memset(m_LPCB_page_p[d], 0xFF, m_PageBytes);
    gbbm::PcbPageBuild(m_LPCB_page_p[d], gbbm::kLpcbSignature, m_LPCB_blk[d]);
    PageFinish(m_LPCB_page_p[d], kLpcbPage);
    gbbm::MapPageBuild(m_UnlockedMap_page_p[d], 1, list, cnt, m_UnlockedAreaStartBlk, m_usRBAStartNo,
                       m_usRBAStartNo);
    PageFinish(m_UnlockedMap_page_p[d], kUnlockedMapPage);
    gbbm::MapPageBuild(m_LockedMap_page_p[d], 1, list, cnt, 0, m_UnlockedAreaStartBlk, m_usRBAStartNo);
    PageFinish(m_LockedMap_page_p[d], kLockedMapPage);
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

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Samsung GBBM2";
static const char* _BBFileName = "BBMgr_GBBM2";
static uint32_t _BBUniqueID = 33;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_GBBM2::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_GBBM2::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_GBBM2>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
