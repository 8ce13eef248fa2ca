// The shared steps of the reserved-block-area schemes (see GbbmScheme.h).
#include "schemes/gbbm/GbbmScheme.h"

#include <cstdio>
#include <cstring>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

GbbmScheme::GbbmScheme(const char* name, uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                       uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_ucDataWidth(data_width),
      m_name(name) {}

uint32_t GbbmScheme::NumWordsProgPerPageGet(uint32_t block, uint32_t page) {
  (void)page;
  if (m_spare_prog == 0 && block < m_ImageBlkAmount) return m_mainarea_sz;
  return m_mainarea_sz + m_spare_sz;
}

uint32_t GbbmScheme::NumWordsReadPerPageGet(uint32_t block, uint32_t page) {
  (void)block;
  (void)page;
  return m_mainarea_sz + (m_spare_prog == 1 ? m_spare_sz : 0);
}

bool GbbmScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate() != 0;
}

void GbbmScheme::NewImageDataNotify() {}

uint32_t GbbmScheme::SpecialsReserve(uint32_t specials) {
  SFValueGetPrivate("Unlocked area: Start block", &m_UnlockedAreaStartBlk, __LINE__, m_name);
  uint32_t rbaCount = 0;
  SFValueGetPrivate(m_spec_func_RBA_size, &rbaCount, __LINE__, m_name);
  gbbm::RbaCountCheck(m_api_p, m_name, rbaCount, specials, m_dev_blocks);
  // The special blocks come out of the RBA.
  m_blk_bad_max = rbaCount - specials;
  BadBlockMgr::Initialize();
  m_PageBytes = (m_mainarea_sz + m_spare_sz) * m_dev_word_size;
  return rbaCount;
}

void GbbmScheme::AreaSettingsRead() {
  char line[96];
  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, m_name);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, m_name);
  snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
           static_cast<int>(m_usRBABlkAmount));
  m_api_p->EvtLogWrite(line);
  SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, m_name);
  snprintf(line, sizeof line, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
  m_api_p->EvtLogWrite(line);
}

void GbbmScheme::UnlockedStartLog() {
  char line[96];
  snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
  m_api_p->EvtLogWrite(line);
}

gbbm::Areas GbbmScheme::AreasGet() const {
  gbbm::Areas a;
  a.rbaStart = m_usRBAStartNo;
  a.rbaCount = m_usRBABlkAmount;
  a.ubaStart = m_usUBAStartNo;
  a.unlockedStart = m_UnlockedAreaStartBlk;
  return a;
}

void GbbmScheme::AreasCheckAndSize() {
  gbbm::AreasCheck(m_api_p, m_name, m_dev_blocks, m_img_blocks, AreasGet());
  m_ImageBlkAmount = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;
}

void GbbmScheme::BlocksEnable(uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i) {
    m_api_p->SectorEnableSet(1, i, 1);
    m_api_p->SectorEnableSet(0, i, 1);
  }
  m_api_p->SectorEnableCommit();
}

void GbbmScheme::ImageBlockTranslate(uint32_t logical, uint32_t physical[4]) {
  const uint32_t p = gbbm::ImageBlock(logical, AreasGet());
  if (p >= m_dev_blocks) {
    return Raise(ALG_ERR_PARAMETER, __LINE__, m_name, "effective block number exceeds device size");
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    physical[d] = gbbm::Replaced(m_bad_blk_list[d], m_bad_blk_cnt[d], p);
}

int GbbmScheme::ReplacementsChoose(uint32_t nUp, uint32_t* const up[], uint32_t nDown,
                                   uint32_t* const down[]) {
  const gbbm::Areas a = AreasGet();
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      char line[96];
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(m_bad_blk_cnt[d]), d + 1);
      if (DutUnusable(d, line)) result = 1;
      continue;
    }
    uint32_t upBlocks[8];
    uint32_t downBlocks[8];
    if (!gbbm::ReplacementsAssign(m_bad_blk_list[d], m_bad_blk_cnt[d], a, m_dev_blocks, nUp, upBlocks, nDown,
                                  downBlocks)) {
      Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "RBA table overflow");
      return 1;
    }
    for (uint32_t i = 0; i < nUp; ++i) up[i][d] = upBlocks[i];
    for (uint32_t i = 0; i < nDown; ++i) down[i][d] = downBlocks[i];
    ReplacementsChosen(d);
  }
  return result;
}

void GbbmScheme::WideSmallSpareSet(unsigned char* page, unsigned char* spare, int pageType) {
  (void)page;
  (void)pageType;
  gbbm::WideSmallSpareWrite(spare, m_spare_sz * m_dev_word_size);
}

bool GbbmScheme::SwapDue() {
  return m_dev_word_size == 2 && m_api_p->JobParamGet(8) == 0;
}

void GbbmScheme::SmallSpareSet(unsigned char* page, unsigned char* spare, int pageType, int upcb, int lpcb,
                               int unlockedMap, int erased) {
  const uint32_t spareBytes = m_spare_sz * m_dev_word_size;
  const uint32_t base = m_usRBAStartNo * m_pages_per_blk;
  if (pageType == erased) return;
  if (pageType == upcb) {
    gbbm::SmallSpareWrite(spare, spareBytes, page, true, base);
  } else if (pageType == lpcb) {
    gbbm::SmallSpareWrite(spare, spareBytes, page, true, (m_dev_blocks - 1) * m_pages_per_blk);
  } else if (pageType == unlockedMap) {
    gbbm::SmallSpareWrite(spare, spareBytes, page, true, base + 2);
  } else {
    gbbm::SmallSpareWrite(spare, spareBytes, page, false, 0);
  }
}

void GbbmScheme::PageFinish(unsigned char* page, int pageType) {
  unsigned char* spare = page + m_mainarea_sz_bytes;
  if (m_mainarea_sz == 512) {
    if (m_dev_word_size == 1) {
      SetSpareAreaValues(page, spare, pageType);
    } else {
      WideSmallSpareSet(page, spare, pageType);
    }
  } else if (m_mainarea_sz == 1024 || m_mainarea_sz == 2048) {
    SetSpareAreaValuesLargeDW(page, spare, pageType);
  } else {
    return PageSizeRaise();
  }
  if (SwapDue()) gbbm::SwapWords(page, m_PageBytes);
}

void GbbmScheme::PcbPagePut(unsigned char* page, const char signature[8], uint32_t block, int pageType) {
  // Rebuilt from all 0xFF, so a page exchanged for the bus at an earlier
  // power-up leaves nothing behind.
  memset(page, 0xFF, m_PageBytes);
  gbbm::PcbPageBuild(page, signature, block);
  PageFinish(page, pageType);
}

void GbbmScheme::MapPagesPut(int dut, uint32_t sectors, int unlockedType, int lockedType) {
  const gbbm::Entry* list = m_bad_blk_list[dut];
  const uint32_t cnt = m_bad_blk_cnt[dut];
  gbbm::MapPageBuild(m_UnlockedMap_page_p[dut], sectors, list, cnt, m_UnlockedAreaStartBlk, m_usRBAStartNo,
                     m_usRBAStartNo);
  PageFinish(m_UnlockedMap_page_p[dut], unlockedType);
  gbbm::MapPageBuild(m_LockedMap_page_p[dut], sectors, list, cnt, 0, m_UnlockedAreaStartBlk, m_usRBAStartNo);
  PageFinish(m_LockedMap_page_p[dut], lockedType);
}

bool GbbmScheme::MapTooSmall(int dut, uint32_t count) {
  char line[96];
  snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(count),
           dut + 1);
  return DutUnusable(dut, line);
}

void GbbmScheme::PageSizeRaise() {
  if (m_mainarea_sz == 256) return Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Under development.");
  plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(m_mainarea_sz));
  Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not defined spare area.");
}
