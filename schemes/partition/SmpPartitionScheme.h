// Common ground of the schemes that read the SMP partitions ("SMP Partition
// Number", then "SMP Partition n Start", "End" and "Length" for n = 1 up to
// the number, in pages): the settings turned into blocks, the deselection of
// each partition's reserve and of the blocks between partitions, the
// special bad-block mark table, the per-DUT maps rebuilt at every power-up
// and the unmapped rule of PartitionMap.h.
//
// A partition covers the blocks Start / ppb .. End / ppb; its image blocks
// are Length / ppb rounded up, the rest of it is its reserve.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"
#include "schemes/partition/PartitionMap.h"

class SmpPartitionScheme : public BBMgr_Skip {
 public:
  // Partition slots of the largest family member.
  static constexpr uint32_t kMaxParts = 28;

  SmpPartitionScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  // The image's page, left out on every DUT that has no block for it.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image's place, or null when a switched-on DUT has no block for it.
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check; when it lets the power-up go on, the maps are rebuilt
  // and the answer is 0.
  bool BadBlocksReadNotify() override;
  unsigned short* GetSpecialBBmark() override;
  ~SmpPartitionScheme() override;

  // Rebuilds the four maps from the DUTs' bad-block lists.
  virtual void MapBlocks();

  uint32_t m_part_start[kMaxParts];       // first block of each partition
  uint32_t m_part_end[kMaxParts];         // last block, inclusive
  uint32_t m_part_len[kMaxParts];         // image blocks
  uint32_t m_part_size[kMaxParts];        // end - start + 1
  uint32_t m_part_bad_cnt[4][kMaxParts];  // per DUT: listed bad blocks in each partition
  uint32_t m_part_cnt;                    // partitions in use
  unsigned short* m_special_bbmark_p;     // 64 entries, host memory
  uint32_t m_part_reserve[kMaxParts];     // reserve blocks at the end of each partition
  uint32_t* m_blk_map[4];                 // per DUT: physical block per logical block

 protected:
  // Reads the number and the partitions (pages turned into blocks); raises
  // 553 for a missing setting, an end beyond the device or more partitions
  // than the scheme has slots.
  void ReadPartitions();
  // Deselects the reserve of each partition from the last down to index
  // first.
  void DeselectReserves(uint32_t first);
  // Deselects every block before, between and after the partitions.
  void DeselectGaps();
  // Builds the mark table from "Special BB Mark Valid", "Bad Block Marker
  // Offset" and "Bad Block Mark Masks", once.
  void BuildMarkTable();
  // Everything of the template's Initialize after the base's: settings,
  // deselection, commit, maps and mark table.
  void InitializeTemplate();
  // The partitions as MapBlocks walks them, with this scheme's message and
  // file; the paired form adds its range.
  partmap::Layout MapLayout();

  uint32_t m_slots;         // partition slots of this scheme (28 or 16)
  const char* m_file_name;  // source file named in raises
};
