// Scheme 173 "Generic MPF NFC_IMX_ECC & BBT" (and 270, the same object under
// another number): up to 16 QMP partitions in blocks, bad blocks skipped
// inside every partition but the last, which is the table partition and
// keeps its blocks in place. The device's last block holds the bad-block
// table: the image's page 0 of that block is the template, and each DUT's
// bad blocks are patched into it with the i.MX NFC Hamming ECC; the block is
// pre-programmed before the image, on each DUT at the highest good block of
// the table partition. At power-up a table scan reads the tables back from
// devices programmed before.
#pragma once

#include <cstdint>

#include "badblock/BBMgr_Qualcomm.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBMgr_Qualcomm {
 public:
  static constexpr uint32_t kParts = 16;

  BBMgr_GMPF_NFC_IMX_ECC_BBT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  // Buffers, partition settings and checks, selection, maps, mark table.
  void Initialize() override;
  // The DUT's map entry; a logical block past the device raises 552.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The image's page; page 0 of the last block is each DUT's table page.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, the maps and, with debug messages on, the reports.
  bool BadBlocksReadNotify() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  // The table block, before the image.
  int GetNumBlocksPreProg() override;
  uint32_t GetPreProgBlock(int index, uint32_t* physical) override;
  // The table scan over page 0 of the four top blocks.
  int BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  int BB_TableAnalyzeResult(int index, unsigned short** data) override;
  int BB_TableGetNumPages() override;
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;
  ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;

  using BBMgr_Qualcomm::BlockNumTranslate;

  void MapBlocks();
  void PrintPartitionTable(int dut, uint32_t partition);
  void PrintMappedBlocks(int dut);
  bool IsPartitionUsed(uint32_t partition) const;
  // Exchanges the two bytes of every pair.
  void SwapEndianBuff(unsigned char* buffer, uint32_t bytes);
  // Read-back entries (one 16-bit value per bus word) into page bytes: width
  // 16 two bytes per entry as the bus word holds them, width 8 the low byte;
  // width 0 = the bus width, 0 words = one page.
  void Flexmemcpy(unsigned char* dst, const unsigned short* src, uint32_t words, unsigned char width);

  uint32_t m_part_start[kParts];       // first block; 0xFFFFFFFF = unused
  uint32_t m_part_end[kParts];         // last block, inclusive
  uint32_t m_part_len[kParts];         // blocks programmed from the start
  uint32_t m_part_span[kParts];        // end - start + 1
  uint32_t m_part_bad_cnt[4][kParts];  // per DUT: listed bad blocks in [start, end]
  uint32_t* m_blk_map[4];              // per DUT: physical block per logical block
  unsigned short* m_bb_mark_tbl;       // special bad-block mark table, 64 codes
  unsigned char* m_bbt_page[4];        // per DUT: the table page
  int m_bbt_found_idx;                 // index of the last table page found in the scan; -1 none
  unsigned char* m_bbt_info;           // per block: bit d = bad on DUT d by the tables read back
  uint32_t m_bbt_found_blk[4];         // per DUT: block its table was found in this scan; 0 none

  static uint32_t max_partitions;  // partitions in use: 1 to max_partitions
  static uint32_t alg_debug;       // "Debug Messages in Eventlog"

 private:
  void BuildMarkTable();
  void ReadDebugLevel();
  uint32_t TableQuarter() const { return m_mainarea_sz_bytes / 4; }
};
