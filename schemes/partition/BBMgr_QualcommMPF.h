// Scheme 26 "Qualcomm Multiple Partition style": a device image laid onto up
// to 16 partitions given in blocks. On every DUT the image blocks of a
// partition go, in order, onto that partition's good blocks; blocks outside
// the partitions' image ranges are deselected so they are not programmed. A
// DUT with more bad blocks in a partition than spare blocks is failed. The
// scheme also builds a special bad-block mark table from three mark settings.
// Schemes 219 and 231 derive from it without changing the layout.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_QualcommMPF : public QmpPartitionScheme {
 public:
  BBMgr_QualcommMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Settings, deselection outside the image ranges, the maps and, once, the
  // mark table.
  void Initialize() override;
  int HasSpecialBBmark() override;
  ~BBMgr_QualcommMPF() override;

  // Blocks deselected in front of partition i (for the first unused
  // partition behind the last used one: the blocks behind that one).
  uint32_t m_part_gap[kParts];

 private:
  void DeselectOutsidePartitions();
  void BuildMarkTable();
};
