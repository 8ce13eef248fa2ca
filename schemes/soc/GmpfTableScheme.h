// Common ground of schemes 220 and 234: up to 16 QMP partitions in blocks,
// bad blocks skipped inside every partition but the last; unless "BBT
// Enabled" says the image holds them, each DUT's Linux-style primary
// ("Bbt0", last device block) and mirror ("1tbB", second-last) table pages
// are built here with a sector code the scheme supplies, and the primary
// table block moves to the last partition's highest good block, which is
// pre-programmed before the image. At power-up a table scan reads the tables
// back from devices programmed before.
#pragma once

#include <cstdint>

#include "schemes/soc/GmpfTableBase.h"

class GmpfTableScheme : public GmpfTableBase {
 public:
  static constexpr uint32_t kMaxCodeBytes = 9;

  // What tells the schemes apart besides their sector code.
  struct Traits {
    const char* file;       // file name in raises
    const char* prefix;     // head of the table scan lines
    const char* builtName;  // name in the built-on line
    uint32_t codeBytes;     // sector code bytes, at spare bytes 7 on
    // Sector 0's code of an empty table page, primary and mirror.
    const unsigned char* emptyCode[2];
    // The table page line is written also when the image holds the tables.
    bool logImageTablePage;
  };

  GmpfTableScheme(const Traits& traits, uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                  uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                  unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                  uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  // The image's page; page 0 of the last two blocks each DUT's table page.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, the maps, the partition and mapped-block lines.
  bool BadBlocksReadNotify() override;
  // The primary table block, before the image.
  int GetNumBlocksPreProg() override;
  uint32_t GetPreProgBlock(int index, uint32_t* physical) override;
  // The table scan: page 0 of the four top blocks.
  int BB_TableAnalyzeResult(int index, unsigned short** data) override;

  void MapBlocks();
  void PrintPartitionTable(int dut, uint32_t partition);
  void PrintMappedBlocks(int dut);

  uint32_t m_max_partitions = 0;  // partitions up to the last in use
  uint32_t m_bbt_enabled = 0;     // non-zero: the table pages come from the image
  uint32_t m_debug_level = 1;     // "Debug Messages in Eventlog"

 protected:
  // The codeBytes code of the 512 data bytes (and, as the code takes them,
  // spare bytes) of the sector at page + offset into ecc.
  virtual void SectorEcc(const unsigned char* page, unsigned char* ecc, uint32_t offset) = 0;

 private:
  // The label and the code bytes in one event-log line.
  void LogCode(const char* label, const unsigned char* code);
  // Sector s's code into the page, and the bytes written (debug lines).
  void SectorCode(unsigned char* page, uint32_t sector, unsigned char* code);

  const Traits& m_traits;
};
