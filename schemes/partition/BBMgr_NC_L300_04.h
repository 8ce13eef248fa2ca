// Scheme 182 "NComputing L300 0.4": the QMP v2.1 settings with another map.
// Partition 0 is mapped one to one (image block n on device block n - O),
// its bad blocks left unmapped; the other partitions skip every listed bad
// block their walk meets. A DUT whose block 7 is bad is failed.
#pragma once

#include <cstdint>

#include "schemes/partition/Qmp21PartitionScheme.h"

class BBMgr_NC_L300_04 : public Qmp21PartitionScheme {
 public:
  BBMgr_NC_L300_04(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                   unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                   uint32_t value4, uint32_t value5, uint32_t markOffset);

  void MapBlocks() override;
  ~BBMgr_NC_L300_04() override;

 private:
  void MapFirstPartition(int dut);
};
