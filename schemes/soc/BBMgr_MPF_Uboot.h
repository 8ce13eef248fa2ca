// Scheme 184 "Multiple Partition Uboot": the generic QMP partition layout of
// scheme 116, and the DUT's Linux-style bad-block table in page 0 of the
// device's last block (primary, "Bbt0") and of the block before it (mirror,
// "1tbB"), in the i.MX NFC layout with its Reed-Solomon sector ECC; the other
// pages of both blocks stay erased. At power-up a page check of page 0 finds
// the bad blocks: a block is bad on a DUT when bytes 512, 517 and 2048 all
// differ from 0xFF.
#pragma once

#include <cstdint>

#include "schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
 public:
  BBMgr_MPF_Uboot(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);

  // The generic layout, the table size check, the two table blocks selected.
  void Initialize() override;
  // The last two blocks on themselves, the others by the partition maps.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // Image pages; in the last two blocks the table pages and erased pages.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The maps, then every DUT with a bad block among the last four blocks fails.
  bool BadBlocksReadNotify() override;
  int BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_MarkQueryPage(int index, int block, int& page, unsigned short* data, unsigned short* mask) override;
  uint32_t BB_MarkAnalyzePageResult(int index, int block, unsigned short* results) override;
  int BB_MarkGetNumPages(int block) override;
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;
  ~BBMgr_MPF_Uboot() override;

  using BBMgr_GenericMPF::BlockNumTranslate;

  // An erased page for all DUTs.
  virtual void GetBlankPage(DATA_MODE_E& mode, unsigned char* data[4]);
  // Each DUT's table page, type 1 primary or 2 mirror, in the linear layout.
  virtual void GetBBTable(int type, DATA_MODE_E& mode, unsigned char* data[4]);
  // A linear page (2048 main bytes, then 64 spare bytes): the signature in
  // the spare area and the bit table from the list.
  virtual void GenerateBBTable(int type, unsigned char* page, const BadBlkTable* list, uint32_t count);
  // The ECC of every sector, then the page in the four NFC sectors.
  virtual void InsertECCInPage(unsigned char* page);
  // A sector's 512 main bytes and spare bytes 0-6 into a 519-byte buffer.
  virtual void PopulateSubPageBuffer(int sector, const unsigned char* page, unsigned char* buffer);
  // The nine ECC bytes (ecc[7..15]) at the sector's spare bytes 7-15.
  virtual void CopyECCToPageBuffer(int sector, unsigned char* page, const unsigned char* ecc);
  // Linear page to four 528-byte NFC sectors.
  virtual void RearrangePageBuffer(unsigned char* page);

  unsigned char* m_blank_page;   // one page of 0xFF
  unsigned char* m_bbt_page[4];  // per DUT: the table page being handed out
  unsigned short* m_chk_data;    // page-check compare data, one entry per page byte
  unsigned short* m_chk_mask;    // page-check mask: 0 at the compared positions
  unsigned char* m_bb_info;      // per block: bit d = bad on DUT d
  uint32_t m_layout_bytes;       // bytes of the page buffers, at least 2112
};
