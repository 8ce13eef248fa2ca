// Scheme 227 "Skip_SG_BBT": the image on the good blocks of each DUT with the
// skip translation, and a bad-block table written twice: BBT0 on the DUT's
// highest good block, BBT1 on the next good block below it. Each copy is a
// header page and a block-map page (two bits per block, 11 good, 00 bad),
// every 256 main bytes protected by a 16-bit parity code in the spare area.
// The tables are built per DUT at every power-up in the host's work space;
// the algorithm's bad-block mark moves to offset 48.
#pragma once

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_SG_BBT : public BBMgr_Skip {
 public:
  BBMgr_SG_BBT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
               uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
               uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
               uint32_t markOffset);

  // Maps, selection of the two top blocks, the work space.
  void Initialize() override;
  // The DUT's map entry: 0xFFFFFFFF for an unmapped logical block.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Pages 0 and 1 of the two top logical blocks from the tables, else the image's.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // Base, then presets the table pages.
  void NewDevicesNotify() override;
  // Base, then maps and tables.
  bool BadBlocksReadNotify() override;
  ~BBMgr_SG_BBT() override;

  using BBMgr_Skip::BlockNumTranslate;

  // The 16-bit parity code of 256 bytes written beside each unit of a table page.
  static uint16_t NAND_m_Ecc1Calculate(const unsigned char* data);
  // The two table pages of one copy (each main and spare, pageBytes), also
  // written by the partition variant: the header ("BBT", the copy, 02h, the
  // bad-block count) and the two-bit block map of the list, with the codes
  // of their 256-byte units in the spare.
  static void TablePagesFill(unsigned char* header, unsigned char* map, int copy, const BadBlkTable* list,
                             uint32_t cnt, uint32_t mainBytes, uint32_t pageBytes);

  uint32_t m_main_bytes;                // main bytes per page
  uint32_t m_spare_bytes;               // spare bytes per page
  uint32_t m_page_bytes;                // main plus spare bytes
  uint32_t* m_blk_map[MAX_SOCKET_NUM];  // per DUT: physical block of each logical block
  unsigned char* m_bbt_p;               // the host work space holding every DUT's table pages

 private:
  // Table page of a DUT: copy 0 or 1, page 0 (header) or 1 (block map).
  unsigned char* TablePage(int dut, int copy, int page) const;
  void BuildTables(int dut);
};
