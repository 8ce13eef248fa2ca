// Ground of the schemes that keep an NR relocation table: the image one to
// one with each listed bad block on its replacement from the reserve, and
// each DUT's table written into the last page of block 0. A scheme gives
// the file name and source lines its raises carry, reads its settings
// through the steps below and puts its own code into the table page.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class NrRelocScheme : public BadBlockMgr {
 public:
  // The file name and source lines of a scheme's raises.
  struct RaiseLines {
    const char* file;
    uint16_t spare;       // not a large-page device
    uint16_t missingR;    // the reserve size setting is missing
    uint16_t rRange;      // the reserve is larger than the device
    uint16_t noSpace;     // the table does not fit the main area
    uint16_t allocReloc;  // refused replacement array
    uint16_t allocPage;   // refused table page
    uint16_t pageRange;   // page request outside the image
    uint16_t translate;   // translation past the device's end
    uint16_t width;       // non-zero: a bus word of neither 1 nor 2 bytes raises here
    bool printFound;      // the replacement pass prints what it finds
  };

  NrRelocScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                uint32_t markOffset, const RaiseLines& lines);

  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the device blocks below the reserve.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The image page; the table page per DUT (with the scheme's code when
  // the table page gets a fresh ECC); with "force FF" the other pages of
  // the table area stay erased.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image position of the page (the table page reads back into block
  // 0's last page).
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check, then every DUT's replacements and table page.
  bool BadBlocksReadNotify() override;

  // One to one, each listed bad block on its replacement; start unused.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);

  uint32_t m_reserved_blks = 16;                     // R: reserved blocks at the top of the device
  uint32_t m_next_reserved_blk;                      // N: replacements are taken downward from N - 1
  uint32_t m_rba_start = 0;                          // S: bottom end of an upward reserve
  uint8_t m_reserve_downward = 1;                    // 0: replacements are taken upward from S
  uint8_t m_update_ecc = 0;                          // 1: the table page gets a fresh spare-area ECC
  uint8_t m_force_ff_tables = 0;                     // 1: the other pages of the table area stay erased
  uint32_t* m_reloc_blks[MAX_SOCKET_NUM] = {};       // per DUT, R replacement blocks (host memory)
  unsigned char* m_table_page[MAX_SOCKET_NUM] = {};  // per DUT, the table page (host memory)

 protected:
  // Raises 'Only Large page devices' unless ok.
  void LargePageCheck(bool ok);
  // Reads R from the named setting (raising when it is missing, larger
  // than the device or too large for the table page) and prints it.
  void ReserveRead(const char* setting);
  // The settings of the Monahans schemes: R (16 unless set), "Spare area",
  // the scheme's own ECC settings, "force FF" and N.
  void MonSettingsRead();
  virtual void EccSettingsRead() {}
  // Deselects the reserve and takes the table buffers.
  void TablesTake();
  void TablesFree();

  // The scheme's code of a table page that gets a fresh ECC.
  virtual void TableCodePut(unsigned char* page) = 0;
  // The six-byte line/column code of each sector in spare bytes 40 + 6s.
  void MonahansCodePut(unsigned char* page);

  const RaiseLines m_lines;
};
