// Scheme 112 "AMAX GBBM v2.2": scheme 95's layout, with every special page
// rebuilt from the current bad-block lists whenever a pass asks for page 0
// of logical block 0.
#pragma once

#include <cstdint>

#include "schemes/gbbm/BBMgr_GBBM22_SMDImageFormat.h"

class BBMgr_GBBM22_AMAX : public BBMgr_GBBM22_SMDImageFormat {
 public:
  BBMgr_GBBM22_AMAX(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset);

  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
};
