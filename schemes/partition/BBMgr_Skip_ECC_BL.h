// Scheme 261 "Skip ECC BL": the QMP partition layout (16 partitions from
// "QMP Partition 1 Start" .. "QMP Partition 16 Length") with a boot page:
// page 0 of image block 0 is rebuilt per DUT with a table of the physical
// blocks of logical blocks 1 to 32 at bytes 8 to 39 and the SmartMedia ECC
// of each 256-byte piece of the main area in the spare area.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_Skip_ECC_BL : public QmpPartitionScheme {
 public:
  static constexpr uint32_t kTableBytes = 34;
  static constexpr uint32_t kTableOffset = 8;
  static constexpr uint32_t kTableOnPage = 32;

  BBMgr_Skip_ECC_BL(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset);

  // The template's settings, deselection, maps and mark table, then the
  // per-DUT block tables and boot-page buffers.
  void Initialize() override;
  // The image's page; page 0 of block 0 as each DUT's boot page.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, the maps when it lets the power-up go on, and in every
  // case the block tables from the maps as they stand.
  bool BadBlocksReadNotify() override;
  // The mark table is built but not used for the scan.
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_Skip_ECC_BL() override;

  // Rebuilds the block tables from the maps; returns 1.
  int mapblock();

  unsigned char* m_bl_table_p[4];  // per DUT: low bytes of the blocks of logical 1..33
  unsigned char* m_bl_page_p[4];   // per DUT: the boot page being built
  uint32_t m_part_gap[kParts];
};
