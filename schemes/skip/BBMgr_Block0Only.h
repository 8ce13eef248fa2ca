// Scheme 209 "Block 0 Only": Skip Bad Blocks over the whole device, with only
// block 0 selected for programming; the device's last block keeps the
// selection the host gave it.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
 public:
  BBMgr_Block0OnlyType(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                       unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                       uint32_t value4, uint32_t value5, uint32_t markOffset);
  void Initialize() override;
  uint32_t NumBlocksProgGet() override;
  ~BBMgr_Block0OnlyType() override;
};
