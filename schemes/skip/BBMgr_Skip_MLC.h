// Scheme 98 "Skip Bad Blocks for MLC": the image on the good blocks of each
// DUT as Skip Bad Blocks lays it, with pages 2 to 5, 126 and 127 of logical
// block 0 left unprogrammed so that their erased state survives.
#pragma once

#include "schemes/skip/MlcSkipScheme.h"

class BBMgr_Skip_MLC : public MlcSkipScheme {
 public:
  BBMgr_Skip_MLC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);
  ~BBMgr_Skip_MLC() override;
};
