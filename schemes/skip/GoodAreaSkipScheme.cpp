#include "schemes/skip/GoodAreaSkipScheme.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

GoodAreaSkipScheme::GoodAreaSkipScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset, const char* file)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_file(file) {}

void GoodAreaSkipScheme::Initialize() {
  plat::DebugPrintf("BBMgr_PalmMP::Initialize ()\n");
  BadBlockMgr::Initialize();
  if (m_spare_sz != 64) {
    Raise(ALG_ERR_PARAMETER, __LINE__, m_file, "Only Large page devices supportted by this BBM now");
    return;
  }
  GoodAreaSet();
  if (m_special_bbmark_p != nullptr) return;
  m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(m_spare_sz * 2));
  unsigned short* t = m_special_bbmark_p;
  if (t == nullptr) return;
  for (uint32_t i = 0; i < m_spare_sz; ++i) t[i] = 0;
  if (m_dev_word_size == 1) {
    ByteMarksSet(t);
  } else if (m_dev_word_size == 2) {
    t[0] = 1;
  } else {
    Raise(ALG_ERR_PARAMETER, __LINE__, m_file, "device data width specified niether 16 nor 8!?");
    return;
  }
  t[m_spare_sz - 1] = 15;
}

void GoodAreaSkipScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, m_file);
}

uint32_t GoodAreaSkipScheme::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t GoodAreaSkipScheme::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

int GoodAreaSkipScheme::ReportBadBlock(unsigned short dutMask, uint32_t block) {
  if (!m_is_initialized) {
    Raise(ALG_ERR_ASSERT, __LINE__, m_file, "not intialized");
    return 0;
  }
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((dutMask & (1u << d)) == 0) continue;
    ++m_bad_blk_found[d];
    if (block >= m_good_area_start && block - m_good_area_start < m_good_area_size) {
      plat::DebugPrintf(
          "%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", m_file,
          static_cast<int>(block), static_cast<int>(m_good_area_start),
          static_cast<int>(m_good_area_start + m_good_area_size - 1));
      if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d),
                                    block * 4096u + 2048u, 0) == 0)
        stop = true;
      continue;
    }
    if (m_bad_blk_cnt[d] <= m_blk_bad_max) {
      m_bad_blk_list[d][m_bad_blk_cnt[d]].dwBadBlk = block;
      m_bad_blk_list[d][m_bad_blk_cnt[d]].dwInfo = 0;
      ++m_bad_blk_cnt[d];
    }
  }
  return stop ? 1 : 0;
}

int GoodAreaSkipScheme::HasSpecialBBmark() {
  return 0;
}

unsigned short* GoodAreaSkipScheme::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

GoodAreaSkipScheme::~GoodAreaSkipScheme() {
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}
