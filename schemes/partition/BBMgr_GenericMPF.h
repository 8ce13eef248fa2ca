// Scheme 116 "Generic Multiple Partition": the 16 QMP partitions mapped onto
// each DUT's good blocks as the QMP template does, but selected the other way
// round: the whole device is deselected, then exactly the image range
// [Start, Start + Length) of each used partition is selected again. Its
// special bad-block mark table is a short fixed one, used only for pages of
// at most 512 bus words. Schemes 114 and 129 derive from it.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_GenericMPF : public QmpPartitionScheme {
 public:
  BBMgr_GenericMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                   unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                   uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Settings, the selection of the image ranges, the maps and, once, the
  // mark table. The selection is not committed.
  void Initialize() override;
  // 1 for a main area of at most 512 bus words, else 0.
  int HasSpecialBBmark() override;
  ~BBMgr_GenericMPF() override;
};
