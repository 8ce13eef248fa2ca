// Common ground of the QMP v2.1 schemes: an open number of partitions
// ("QMP Max Partitions", settings "QMP Partition %d Start/End/Length"
// numbered from 0, all mandatory) and an image that may begin with whole
// blocks that are not programmed ("QMP Data Offset", in bus words). Start
// and End are device blocks; image block n of a partition lands on device
// block n - O (O = the offset in blocks), shifted past the partition's bad
// blocks. Blocks outside the image ranges [Start + O, Start + O + Length)
// are deselected. The maps follow the unmapped rule of PartitionMap.h.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Qualcomm.h"

class Qmp21PartitionScheme : public BBMgr_Qualcomm {
 public:
  Qmp21PartitionScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                       unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                       uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Settings, checks, deselection, the maps and, once, the mark table.
  void Initialize() override;
  // physical[d] = the map entry of DUT d.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  // The image's page, left out on every DUT that has no block for it.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image's place, or null when a switched-on DUT has no block for it.
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check; when it lets the power-up go on, the maps are rebuilt.
  bool BadBlocksReadNotify() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  // Frees the partition arrays, returns the maps and the mark table.
  ~Qmp21PartitionScheme() override;

  // Rebuilds the four maps from the DUTs' bad-block lists.
  virtual void MapBlocks() = 0;
  // True when the 0-based partition is in use.
  bool IsPartitionUsed(uint32_t index) const;

  uint32_t* m_part_start;              // [P] first device block; 0xFFFFFFFF = unused
  uint32_t* m_part_end;                // [P] last device block, inclusive
  uint32_t* m_part_len;                // [P] image blocks of the partition
  uint32_t* m_part_size;               // [P] end - start + 1
  uint32_t* m_part_bad_cnt[4];         // per DUT [P]: listed bad blocks in [start, end]
  unsigned short* m_special_bbmark_p;  // 64-entry mark table, host memory
  uint32_t* m_blk_map[4];              // per DUT: physical block per logical block
  uint32_t m_max_parts;                // "QMP Max Partitions"
  uint32_t m_data_offset;              // "QMP Data Offset", bus words
  uint32_t m_data_offset_blks;         // the offset in blocks

 protected:
  // Walks partition j on one DUT: logical blocks from Start on, a physical
  // counter from Start - O. searchAll = false skips the runs of listed bad
  // blocks from Start on (ascending list); true skips every listed block the
  // counter meets, below Start too. The walk covers [Start, End] and, when
  // the partition's image runs past End because of the offset, the rest of
  // its image blocks. An entry set by an earlier partition is kept.
  void WalkPartition(int dut, uint32_t j, bool searchAll);
  // The logical blocks [first, last] of partition j's walk (false: none).
  bool WalkRange(uint32_t j, uint32_t& first, uint32_t& last) const;
  // Image blocks of partition j on the DUT whose block lies outside
  // [Start, End] are unmapped; true when there was one.
  bool UnmapOutside(int dut, uint32_t j);
  // The event-log line and the READ failure of a DUT short of blocks.
  void ReportShort(uint32_t j, int dut);
  // True when block is among the DUT's listed bad blocks.
  bool Listed(int dut, uint32_t block) const;

  const char* m_file_name;  // source file named in raises
  // 16-bit bus: the mark at "BB Mark position" / 2 (true) or at the
  // position itself (false).
  bool m_mark_word_index;

 private:
  void FreePartitionArrays();
  void BuildMarkTable();
};
