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

#include "schemes/soc/GmpfTableBase.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public GmpfTableBase {
 public:
  BBMgr_GMPF_NFC_IMX_ECC_BBT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset);

  // Buffers, partition settings and checks, selection, maps, mark table.
  void Initialize() override;
  // The image's page; page 0 of the last block is each DUT's table page.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, the maps and, with debug messages on, the reports.
  bool BadBlocksReadNotify() override;
  // The table block, before the image.
  int GetNumBlocksPreProg() override;
  uint32_t GetPreProgBlock(int index, uint32_t* physical) override;
  // The table scan over page 0 of the four top blocks.
  int BB_TableAnalyzeResult(int index, unsigned short** data) override;
  ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;

  void MapBlocks();
  void PrintPartitionTable(int dut, uint32_t partition);
  void PrintMappedBlocks(int dut);

  static uint32_t max_partitions;  // partitions in use: 1 to max_partitions
  static uint32_t alg_debug;       // "Debug Messages in Eventlog"

 private:
  void ReadDebugLevel();
  uint32_t TableQuarter() const { return m_mainarea_sz_bytes / 4; }
};
