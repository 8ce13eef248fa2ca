// Scheme 251 "Skip BCH24-EC": Skip Bad Blocks under its own number. It
// computes no ECC.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
 public:
  BBMgr_Skip_BCH24EC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
  ~BBMgr_Skip_BCH24EC() override;
};
