// Scheme 136 "Infinion Multiple Partitions style": the QMP partition layout
// read from "IMP Partition n Start", "IMP Partition n End" and "IMP
// Partition n Length" (n = 1 to 16, all mandatory), with a 55-entry special
// bad-block mark table that is used on pages of more than 512 bus words.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_InfinionMPF : public QmpPartitionScheme {
 public:
  BBMgr_InfinionMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  // 1 when the main area is more than 512 bus words.
  int HasSpecialBBmark() override;
  ~BBMgr_InfinionMPF() override;

  uint32_t m_part_gap[kParts];
};
