// Scheme 23 "Thales Navigation Skip": the skip layout of Skip Bad Blocks
// under its own number; pages come from the image slice as the base hands
// them out.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Thales_Nav_Skip : public BadBlockMgr {
 public:
  BBMgr_Thales_Nav_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                        uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                        FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                        uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_Thales_Nav_Skip() override;
};
