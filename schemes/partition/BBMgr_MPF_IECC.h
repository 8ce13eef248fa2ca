// Scheme 257 "MPF IECC": up to 16 QMP partitions in blocks, each mapped onto
// its own good blocks per DUT, for a device whose on-chip ECC the algorithm
// switches per block: on from the block "Internal ECC Starting Block #"
// upwards, off below it. The partitions are checked for order and size, blocks
// outside every partition keep their own place, and each power-up writes a
// partition report and the place of every bad block to the event log.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_MPF_IECC : public QmpPartitionScheme {
 public:
  BBMgr_MPF_IECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);

  // Settings and their checks, selection of the image ranges, the maps and,
  // once, the 64-entry mark table.
  void Initialize() override;
  // The DUT's map entry; a logical block beyond the device raises 552.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The base check; then the maps and the two event-log reports.
  bool BadBlocksReadNotify() override;
  int HasSpecialBBmark() override;
  // The table scan; its four pages are page 0 of the four top blocks.
  int BB_QueryStyle() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  // 15 (on) from the on-chip ECC's first block upwards, else 0.
  int QueryExpOnChipECCState(int block) override;
  ~BBMgr_MPF_IECC() override;

  uint32_t m_used_parts;      // 1 + the last partition index in use; 0 when none
  uint32_t m_iecc_start_blk;  // first block programmed with the on-chip ECC on
  uint32_t m_dbg_level;       // "Debug Messages in Eventlog"

 private:
  void ReadAndCheckPartitions();
  void SelectImageRanges();
  void BuildMarkTable();
  void MapBlocksWithIdentity();
  void ReportPartitions();
  void ReportMappedBadBlocks();

  char m_msg[128];  // event-log lines
};
