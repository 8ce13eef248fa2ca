// Scheme 219 "QMP with Special BB Mark": the QMP partition layout, with bad
// blocks recognised by bytes of the main area in chosen pages of each block
// (the algorithm's page-check scan).
#pragma once

#include <cstdint>

#include "schemes/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
 public:
  BBMgr_QMP_spBBM(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);

  void Initialize() override;
  int BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_MarkQueryPage(int index, int block, int& page, unsigned short* data, unsigned short* mask) override;
  uint32_t BB_MarkAnalyzePageResult(int index, int block, unsigned short* results) override;
  int BB_MarkGetNumPages(int block) override;
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;
  ~BBMgr_QMP_spBBM() override;

  unsigned char* m_BBTable;   // per block: bit d set = bad on DUT d (page-check scan)
  uint16_t m_bbm_first_page;  // first mark page within a block
  uint16_t m_bbm_pages;       // number of mark pages
  uint16_t m_bbm_main_pos;    // first mark bus word in the main area
  uint16_t m_bbm_main_bytes;  // number of mark bytes

 private:
  // Bus words the mark covers from m_bbm_main_pos.
  uint32_t MarkWords() const;
};
