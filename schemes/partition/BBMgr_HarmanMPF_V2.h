// Scheme 221 "Harman Multiple Partition V2 style": the layout of scheme 190,
// and from partition 5 on a valid-page count per partition ("QMP Partition
// n validpagecnt"): the pages of a partition's last image block behind that
// count are not programmed.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_HarmanMPF_V2 : public QmpPartitionScheme {
 public:
  BBMgr_HarmanMPF_V2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  // No data for the pages behind the valid-page count of the last image
  // block of partitions 5 and later; every other page as the layout gives.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  int HasSpecialBBmark() override;
  ~BBMgr_HarmanMPF_V2() override;

  uint32_t m_part_gap[kParts];
  uint32_t m_used_parts;           // leading partitions in use, 0..16
  uint32_t m_valid_pages[kParts];  // valid-page counts of partitions 5..m_used_parts

 private:
  char m_valid_name[40];  // "QMP Partition n validpagecnt"
};
