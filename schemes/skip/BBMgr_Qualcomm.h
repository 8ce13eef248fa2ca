// Scheme 6 "Qualcomm MSM6100 style": behaves exactly as Skip Bad Blocks; it
// is the base class of the partition, file-system and SoC schemes that skip
// bad blocks in the same way.
#pragma once

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
 public:
  BBMgr_Qualcomm(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  void NewImageDataNotify() override;
  ~BBMgr_Qualcomm() override;
};
