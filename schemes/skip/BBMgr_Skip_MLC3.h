// Scheme 139 "Skip bad blocks MLC3": the image on the good blocks of each
// DUT as Skip Bad Blocks lays it; during a program operation no page whose
// data is all 0xFF is programmed, in any block, so that the erased state of
// those pages survives. Verify still compares them with their 0xFF data.
#pragma once

#include "schemes/skip/MlcSkipScheme.h"

class BBMgr_Skip_MLC3 : public MlcSkipScheme {
 public:
  BBMgr_Skip_MLC3(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);

  // The image's page; in a program operation an all-0xFF page is handed out null.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_Skip_MLC3() override;

  unsigned char* m_ff_page;  // one page of 0xFF, main and spare, from the heap
};
