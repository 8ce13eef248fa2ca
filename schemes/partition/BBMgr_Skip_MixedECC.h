// Scheme 259 "Skip with mixed ECC": the QMP partition layout of scheme 26
// (16 partitions in blocks, per-DUT maps, skipping inside each partition)
// for a device with an on-chip ECC: blocks below the first block of partition
// 2 are programmed with the on-chip ECC off, the rest with it on. The mark
// table is built but not offered: the algorithm judges the marks by its own
// rule.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_Skip_MixedECC : public QmpPartitionScheme {
 public:
  BBMgr_Skip_MixedECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Settings, deselection outside the image ranges, the maps and, once, the
  // mark table.
  void Initialize() override;
  // The layout's page, one buffer for all DUTs.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // No special mark table for the algorithm.
  unsigned short* GetSpecialBBmark() override;
  // 0 (off) below partition 2's first block, 15 (on) from there; off
  // everywhere when partition 2 is unused.
  int QueryExpOnChipECCState(int block) override;
  ~BBMgr_Skip_MixedECC() override;

  uint32_t m_part_gap[kParts];
};
