// Scheme 66 "Skip with Partition style": up to 28 partitions given in pages; on every
// DUT the blocks of a partition are placed in order on its good blocks, its
// reserve at the end and every block outside the partitions deselected. A DUT
// with more bad blocks in a partition than reserve blocks is failed. Builds
// the special bad-block mark table of the mark settings.
#pragma once

#include <cstdint>

#include "schemes/partition/SmpPartitionScheme.h"

class BBMgr_SkipMPF : public SmpPartitionScheme {
 public:
  BBMgr_SkipMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                uint32_t markOffset);

  void Initialize() override;
  int HasSpecialBBmark() override;
  ~BBMgr_SkipMPF() override;
};
