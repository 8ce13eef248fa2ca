// Common ground of the schemes that read the 16 QMP partitions ("QMP
// Partition 1 Start" .. "QMP Partition 16 Length", in blocks, all 48
// mandatory, -1 in Start, End and Length of an unused partition): the
// settings, the per-DUT maps rebuilt at every power-up, the translation
// and the unmapped rule of PartitionMap.h. Partition index i (0..15) stands
// for the settings of partition i + 1; event-log lines name a partition by
// its index.
#pragma once

#include <cstdint>

#include "schemes/partition/PartitionMap.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class QmpPartitionScheme : public BBMgr_Qualcomm {
 public:
  static constexpr uint32_t kParts = 16;

  QmpPartitionScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  // physical[d] = the map entry of DUT d; no range check beyond the map.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // Every logical block of the device is walked; the host's selection
  // decides which are programmed.
  uint32_t NumBlocksProgGet() override;
  // The image's page, left out on every DUT that has no block for it.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image's place, or null when a switched-on DUT has no block for it.
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check; when it lets the power-up go on, the maps are rebuilt.
  bool BadBlocksReadNotify() override;
  unsigned short* GetSpecialBBmark() override;
  // Returns the maps and the mark table to the host.
  ~QmpPartitionScheme() override;

  // Rebuilds the four maps from the DUTs' bad-block lists.
  void MapBlocks();
  // True when partition index (0-based) is in use.
  bool IsPartitionUsed(uint32_t index) const;

  uint32_t m_part_start[kParts];          // first device block; 0xFFFFFFFF = unused
  uint32_t m_part_end[kParts];            // last device block, inclusive
  uint32_t m_part_len[kParts];            // image blocks from the start
  uint32_t m_part_size[kParts];           // end - start + 1
  uint32_t m_part_bad_cnt[4][kParts];     // per DUT: listed bad blocks in [start, end]
  unsigned short* m_special_bbmark_p;     // special bad-block mark table, host memory
  uint32_t* m_blk_map[4];                 // per DUT: physical block per logical block
  const char* m_part_len_name[kParts];    // "QMP Partition n Length"
  const char* m_part_start_name[kParts];  // "QMP Partition n Start"
  const char* m_part_end_name[kParts];    // "QMP Partition n End"

 protected:
  // Fills the name tables and reads Start, End and Length of every
  // partition; raises 553 for a missing setting or an end beyond the device.
  void ReadPartitionSettings();
  // Raises 553 for a partition in use that reaches past the device (an End
  // at or past the block count, Start + Length past it), naming it and its
  // values; called at the end of Initialize, after the scheme's own checks.
  void CheckPartitionsOnDevice();
  // The partitions as MapBlocks walks them.
  partmap::Layout MapLayout();

  // Source file named in raises, and the event-log format of a partition
  // that runs out of good blocks on a DUT.
  const char* m_file_name;
  const char* m_short_fmt;
};
