// Scheme 244 "Skip_SG_BBT_MPF": the QMP partition layout (16 partitions in
// blocks, each mapped onto its own good blocks per DUT) and the two-copy
// bad-block table of scheme 227: BBT0 on the DUT's highest good block, BBT1
// on the next good block below it, each a header page and a block-map page
// with a 16-bit parity code per 256 main bytes. The tables are built per DUT
// at every power-up in the host's work space; the algorithm's bad-block mark
// moves to offset 48.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_SG_BBT_MPF : public BBMgr_Skip {
 public:
  static constexpr uint32_t kParts = 16;

  BBMgr_SG_BBT_MPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                   unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                   uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Partition settings, selection of the image ranges and the two top
  // blocks, the maps and the work space.
  void Initialize() override;
  // The DUT's map entry: 0xFFFFFFFF for an unmapped logical block.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Pages 0 and 1 of the two top logical blocks from the tables, every other
  // page the image's.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image's place, or null when a switched-on DUT has no block for it.
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // Base, then presets the table pages.
  void NewDevicesNotify() override;
  // Base, then maps, the two table blocks and the tables.
  bool BadBlocksReadNotify() override;
  ~BBMgr_SG_BBT_MPF() override;

  using BBMgr_Skip::BlockNumTranslate;

  uint32_t m_part_start[kParts];       // first device block; 0xFFFFFFFF = unused
  uint32_t m_part_end[kParts];         // last device block, inclusive
  uint32_t m_part_len[kParts];         // image blocks from the start
  uint32_t m_part_size[kParts];        // end - start + 1
  uint32_t m_part_bad_cnt[4][kParts];  // per DUT: listed bad blocks in [start, end]
  uint32_t m_part_attr[kParts];        // the Attribute settings, kept
  uint32_t* m_blk_map[4];              // per DUT: physical block per logical block
  uint32_t m_top_phys[4];              // per DUT: the table block being placed
  unsigned char* m_bbt_p;              // the host work space holding every DUT's table pages

 private:
  // Table page of a DUT: copy 0 or 1, page 0 (header) or 1 (block map).
  unsigned char* TablePage(int dut, int copy, int page) const;
  void ReadPartitionSettings();
  void SelectImageRanges();
  // The DUT's n-th good block from the top (n = 1 for BBT0); -1 when none.
  int64_t TopGoodBlock(int dut, uint32_t logical) const;
  // Unmaps image blocks that landed on a table block; true when there were any.
  bool FreeTableBlocks(int dut);
  void BuildTables(int dut);
};
