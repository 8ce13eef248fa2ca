// Scheme 149 "Skip with Partition style", without boot copies: 16 partitions
// given in pages, laid out as scheme 66 does, but blocks outside the
// partitions keep the host's selection, and no mark table is built.
#pragma once

#include <cstdint>

#include "schemes/partition/SmpPartitionScheme.h"

class BBMgr_SkipMPF_No_OMAP : public SmpPartitionScheme {
 public:
  BBMgr_SkipMPF_No_OMAP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                        uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                        FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                        uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  ~BBMgr_SkipMPF_No_OMAP() override;
};
