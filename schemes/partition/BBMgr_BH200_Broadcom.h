// Scheme 86 "BroadCom XOR Remapping": the QMP partition layout, except that
// a partition starting inside the low 512 MiB of the device's main-area
// address space is placed through an address XOR with 0x1FC00000 (the
// 4 MiB pieces of the low 512 MiB in reverse order, each keeping its inner
// order), after a start offset that aligns the device's end with the end of
// that space. Bad blocks are translated back the same way, so a logical
// block is skipped exactly when the block it would land on is bad. No
// special bad-block mark table.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_BH200_Broadcom : public QmpPartitionScheme {
 public:
  BBMgr_BH200_Broadcom(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                       unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                       uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  // The base check; then the bad blocks translated and sorted, and the maps.
  bool BadBlocksReadNotify() override;
  ~BBMgr_BH200_Broadcom() override;

  void MapBlocksXor();

  uint32_t m_part_gap[kParts];
  uint32_t m_dwStartOffset;  // byte offset added before the XOR
  uint32_t* m_remap_bad[4];  // per DUT: bad blocks as logical numbers, ascending

 private:
  uint32_t BlockBytes() const { return m_mainarea_sz_bytes * m_pages_per_blk; }
  void StartOffsetSet();
};
