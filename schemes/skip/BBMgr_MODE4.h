// Scheme 53 "Techsonic Mode4 style": the image on the good blocks of each
// DUT from the second good block on; the first good block is the list block,
// every page of which carries the DUT's bad-block list page. With the
// setting "device blocks offset" non-zero the image moves further up and no
// list is written.
#pragma once

#include "schemes/skip/TechsonicModeScheme.h"

class BBMgr_MODE4 : public TechsonicModeScheme {
 public:
  BBMgr_MODE4(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
              uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
              uint32_t markOffset);

  // The image blocks the device holds, plus the list block without offset.
  uint32_t NumBlocksProgGet() override;
  ~BBMgr_MODE4() override;
};
