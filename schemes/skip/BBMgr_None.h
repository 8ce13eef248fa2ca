// Scheme 0 "None": the image goes one to one onto the device; bad blocks
// are neither skipped nor held against a socket.
#pragma once

#include "badblock/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
 public:
  BBMgr_None(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
             uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
             uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
             uint32_t markOffset);

  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_None() override;
};
