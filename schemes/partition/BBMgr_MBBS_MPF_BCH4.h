// Scheme 249 "Multi bad block scheme multi partition style" with a
// bad-block table for the target's boot loader and operating system:
//  - partitions 0 .. "ALG_MBBS: BBS 0 partition" hold boot-loader images in
//    groups of "MBBS BCH4: Blocks Group for U-Boot" blocks: good blocks are
//    written 1:1, bad ones left out, a group without a good block fails the
//    socket;
//  - later partitions are skipped onto their good blocks;
//  - the two top logical blocks carry the table (2 bits per block, 11 good,
//    00 bad), signature "Bbt0" on the top one and "1tbB" below it, a version
//    byte, and a 4-bit BCH code over each 512-byte sector stored next to its
//    sector; they are placed on the first two good blocks at or below "BB-Table
//    location". The table is read back at power-up and written again with the
//    version increased.
// Large-page devices only (2048 main bytes per page).
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_MBBS_MPF_BCH4 : public QmpPartitionScheme {
 public:
  BBMgr_MBBS_MPF_BCH4(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  // Table pages for the two top logical blocks (page 0; the other pages are
  // written nowhere), the image page with the unmapped rule elsewhere.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, then the maps and the new tables.
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override;
  int BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  int BB_TableAnalyzeResult(int index, unsigned short** data) override;
  int BB_TableGetNumPages() override;
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;
  ~BBMgr_MBBS_MPF_BCH4() override;

  void MapBlocks();
  // Boot-loader groups over partitions first .. last.
  void MapBlocks_Branch1(int dut, uint32_t first, uint32_t last);
  // Skip placement over the used partitions from first to 15.
  void MapBlocks_Branch2(int dut, uint32_t first);
  // The two table blocks onto the first good blocks from the location down.
  void MapBlocks_BBT(int dut, uint32_t count);
  // The logical block carries image data of a used partition.
  bool InImage(uint32_t logical) const;
  // Version and, where no table was found, the bad blocks of this power-up.
  void CreateBBT();
  // Between the logical form (sectors, then their parity) and the device
  // form (each sector followed by its parity).
  void ConvertLogicPageToPhysicalPage(unsigned char* dst, const unsigned char* src);
  void ConvertPhysicalPageToLogicPage(unsigned char* dst, const unsigned char* src);

  static const char m_sTableMagic[2][5];  // "Bbt0", "1tbB"
  static const unsigned char m_saBBMark[4];

  // Offsets in the table page.
  static constexpr uint32_t kParityAt = 2048;
  static constexpr uint32_t kMagicAt = 2104;
  static constexpr uint32_t kVersionAt = 2108;

  uint32_t m_bbs_part[1];             // last boot-loader partition
  unsigned char* m_bad_flag_p[4];     // per DUT: 1 = the block is listed bad
  uint32_t m_bbt_location;            // highest block that may hold a table
  uint32_t m_bbt_reserved;            // blocks searched from the location down
  uint32_t m_uboot_group;             // blocks per boot-loader group
  uint32_t m_bbt_init_version;        // version written when resetting
  unsigned char m_bbt_reset_version;  // 1: write m_bbt_init_version
  unsigned char* m_bbt_logic_p[4];    // per DUT: table page, logical form
  unsigned char* m_bbt_phys_p[4];     // per DUT: table page, device form
  unsigned char m_BBTExist;           // bit d: table found on DUT d, or DUT d inactive
  uint32_t m_part_gap[kParts];        // blocks deselected in front of partition i

 private:
  bool SocketActive(int dut);
};
