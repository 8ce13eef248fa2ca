// Scheme 217 "Qualcomm Multiple Partition style" (a second registration of
// that display name): the QMP partition layout whose special bad-block mark
// table has a length fixed by the page size.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_Skip_MPF_OMAP : public QmpPartitionScheme {
 public:
  BBMgr_Skip_MPF_OMAP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  int HasSpecialBBmark() override;
  ~BBMgr_Skip_MPF_OMAP() override;

  uint32_t m_part_gap[kParts];
};
