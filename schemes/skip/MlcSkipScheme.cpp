#include "schemes/skip/MlcSkipScheme.h"

MlcSkipScheme::MlcSkipScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset, const char* file, uint32_t kept_first, uint32_t kept_last)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_file(file),
      m_kept_first(kept_first),
      m_kept_last(kept_last) {}

bool MlcSkipScheme::KeptErased(uint32_t block, uint32_t page) const {
  return block == 0 && ((page >= m_kept_first && page <= m_kept_last) || page == 126 || page == 127);
}

void MlcSkipScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

uint32_t MlcSkipScheme::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t MlcSkipScheme::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void MlcSkipScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (KeptErased(block, page)) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
  }
}

void MlcSkipScheme::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                    ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
  BasePageDataGet(block, page, mode, ptrs, info);
  data = ptrs[0];
}

void MlcSkipScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) {
  SkipTranslateAll(logical, physical, start, __LINE__, m_file);
}
