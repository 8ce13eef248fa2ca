// Scheme 254 "Skip with Check image ECC": Skip Bad Blocks, except that
// logical block 0 always goes to physical block 0 and a bad block 0 does not
// fail the socket. Erase goes block by block through the scheme.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
 public:
  BBMgr_Skip_with_Check_image_ECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                  uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                  FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                  uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                  uint32_t markOffset);
  bool BadBlocksReadNotify() override;
  bool NeedBBMStyleErase() override;
  ~BBMgr_Skip_with_Check_image_ECC() override;

  void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) override;
  using BBMgr_Skip::BlockNumTranslate;
};
