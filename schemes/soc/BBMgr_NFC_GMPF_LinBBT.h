// Scheme 160 "Multi-Partition w NFC an BBT": up to 16 QMP partitions in
// blocks, each mapped onto its own good blocks per DUT, and every programmed
// block from the last partition in use upward carries in page 0 the DUT's
// Linux-style bad-block table page (primary, "Bbt0") in the i.MX NFC layout
// with its Reed-Solomon sector ECC. With only one partition start in use no
// table page is written.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_NFC_GMPF_LinBBT : public BBMgr_Qualcomm {
 public:
  static constexpr uint32_t kParts = 16;

  BBMgr_NFC_GMPF_LinBBT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                        uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                        FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                        uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Partition settings and checks, selection of the image ranges, buffers.
  void Initialize() override;
  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  // The image's page; page 0 of the table blocks is the DUT's table page.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image's place, or null when a switched-on DUT has no block for it.
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check, then every DUT's table page and the maps.
  bool BadBlocksReadNotify() override;
  int FillBadBlocksWithZeros() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_NFC_GMPF_LinBBT() override;

  // The DUT's map entry; a block of the device past its end raises 40. An
  // unmapped entry (0xFFFFFFFF) passes: that DUT is left out.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) override;

  // Rebuilds the four maps from the DUTs' bad-block lists.
  void MapBlocks();

  uint32_t m_part_start[kParts];       // first block; 0xFFFFFFFF = unused
  uint32_t m_part_end[kParts];         // last block, inclusive
  uint32_t m_part_len[kParts];         // blocks programmed from the start
  uint32_t m_part_span[kParts];        // end - start + 1
  uint32_t m_part_bad_cnt[4][kParts];  // per DUT: listed bad blocks in [start, end]
  uint32_t* m_blk_map[4];              // per DUT: physical block per logical block
  unsigned short* m_bb_mark_tbl;       // special bad-block mark table, 64 codes
  uint32_t m_bbt_first_blk;            // first logical block whose page 0 is the table page
  unsigned char* m_bbt_page[4];        // per DUT: the table page
};
