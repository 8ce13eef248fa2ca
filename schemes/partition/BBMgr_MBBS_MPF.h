// Scheme 243 "Multi bad block scheme multi partition style": up to 16
// partitions ("ALG_MBBS: Partition n Start/Length/Size", n from 0), split
// by the two "ALG_MBBS: BBS n partition" settings into three runs, each
// with its own way of treating bad blocks:
//  - partitions 0 .. BBS 0: fixed placement, every good block holds the
//    image block of its own number, a bad block is left out;
//  - partitions BBS 0 + 1 .. BBS 1: fixed placement in pairs, a pair is
//    written only when both blocks are good;
//  - later partitions: skip placement onto the partition's good blocks.
// Each DUT keeps a map rebuilt at every power-up; a block that has no place
// on a DUT is unmapped there and never reaches the device.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_MBBS_MPF : public QmpPartitionScheme {
 public:
  BBMgr_MBBS_MPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);

  // Partition and BBS settings, deselection of the gaps, maps, flags and,
  // once, the special mark table.
  void Initialize() override;
  // The image page, left out on every DUT that has no block for it.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check; when it lets the power-up go on, the maps are rebuilt.
  bool BadBlocksReadNotify() override;
  int HasSpecialBBmark() override;
  bool BBMDisturbBlankCheck() override;
  ~BBMgr_MBBS_MPF() override;

  void MapBlocks();
  // Fixed placement over partitions first .. last.
  void MapBlocks_Branch1(int dut, uint32_t first, uint32_t last);
  // Fixed placement in pairs over partitions first .. last.
  void MapBlocks_Branch2(int dut, uint32_t first, uint32_t last);
  // Skip placement over the used partitions from first to 15.
  void MapBlocks_Branch3(int dut, uint32_t first);

  // ---- Shared with the BCH-4 variant of this layout ------------------------

  // Reads the 16 partitions (Start, then Length, then Size, each only when
  // the previous one exists); a partition without all three is unused (-1
  // everywhere). Raises 553 for a length above the size and for a
  // partition from index 2 on that starts inside the one before it (or
  // behind an unused one). With debug, one debug line per partition.
  static void ReadPartitions(BadBlockMgr& s, const char* file, uint32_t start[kParts], uint32_t end[kParts],
                             uint32_t len[kParts], uint32_t size[kParts], bool debug);
  // Deselects, from partition 15 down to 0 with one commit per index, the
  // gaps in front of each used partition's image and behind the last one;
  // what stays selected is exactly the image ranges [Start, Start + Length).
  static void DeselectGaps(BadBlockMgr& s, const uint32_t start[kParts], const uint32_t len[kParts],
                           uint32_t gap[kParts]);
  // The skip placement of one used partition on one DUT: the shortage
  // report when its listed bad blocks exceed its spare blocks (mapping goes
  // on), 32 for an end beyond the device or a negative start, then logical
  // blocks Start .. End onto the good blocks from Start; a block with no
  // good block left inside the partition stays unmapped.
  static void SkipPartition(BadBlockMgr& s, int dut, uint32_t index, uint32_t start, uint32_t end,
                            uint32_t len, uint32_t size, uint32_t* map, const char* file);
  // The event-log line of a partition short of blocks and the socket's
  // READ failure report.
  static void ReportShort(BadBlockMgr& s, uint32_t index, int dut);

  uint32_t m_bbs_part[2];          // last partition index of BBS 0 and BBS 1
  unsigned char* m_bad_flag_p[4];  // per DUT: 1 = the block is listed bad
  uint32_t m_part_gap[kParts];     // blocks deselected in front of partition i

 private:
  // True when partition a is used, inside the device, and not above 15.
  bool FixedPartition(uint32_t a) const;
};
