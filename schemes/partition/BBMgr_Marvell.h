// Scheme 105 "Marvell File System": the QMP partition layout with a short
// special bad-block mark table of its own. The host's selection behind a
// used partition 16 is kept, and the selection is never committed.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_Marvell : public QmpPartitionScheme {
 public:
  BBMgr_Marvell(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                uint32_t markOffset);

  void Initialize() override;
  int HasSpecialBBmark() override;
  ~BBMgr_Marvell() override;

  uint32_t m_part_gap[kParts];
};
