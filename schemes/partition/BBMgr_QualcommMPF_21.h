// Scheme 115 "Qualcomm Multiple Partition v2.1" (also registered as 266 "QMP
// v2.1 Enhance"): the QMP partition layout with an open number of
// partitions numbered from 0 and an image data offset of whole blocks. On
// every DUT the image blocks of a partition go, in order, onto its good
// blocks from Start on; a DUT with more bad blocks in a partition than
// spare blocks is failed.
#pragma once

#include <cstdint>

#include "schemes/partition/Qmp21PartitionScheme.h"

class BBMgr_QualcommMPF_21 : public Qmp21PartitionScheme {
 public:
  BBMgr_QualcommMPF_21(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                       unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                       uint32_t value4, uint32_t value5, uint32_t markOffset);

  void MapBlocks() override;
  ~BBMgr_QualcommMPF_21() override;
};
