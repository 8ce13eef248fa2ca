// Scheme 215 "Skip with Partition V21 style": the 28-partition layout of scheme
// 66, with a special range of blocks ("SWP: Special Range Start Block" to
// "SWP: Special Range End Block", an even number of blocks) that is laid out
// in pairs: inside a partition that holds the whole range, two logical blocks
// go onto two adjacent good blocks, and a pair with a bad block is skipped
// whole.
#pragma once

#include <cstdint>

#include "schemes/partition/SmpPartitionScheme.h"

class BBMgr_SkipMPF_V21 : public SmpPartitionScheme {
 public:
  BBMgr_SkipMPF_V21(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  int HasSpecialBBmark() override;
  ~BBMgr_SkipMPF_V21() override;

  // The paired mapping.
  void MapBlocks() override;

  uint32_t m_special_start;  // first block of the paired range
  uint32_t m_special_end;    // last block of the paired range
};
