// Scheme 84 "Skip with DPS": the skip layout of Skip Bad Blocks for 8-bit
// devices with 2112-byte pages (four sectors of 512 data and 16 spare
// bytes), except that the image's last four logical blocks go to the four
// highest good blocks of each socket, in image order. Page 0 of each of
// these blocks is a boot structure rewritten per socket (32-bit values
// little-endian): bytes 52-55 a block number translated bottom-up, bytes
// 68-71 the socket's bad-block count, a table of 16 block numbers at data
// offset 104 + 48i (behind sector 0's spare from entry 9 on) whose rising
// head is translated bottom-up and whose last entry top-down, and each
// sector's inverted 24-bit line and column parity at sector bytes 518-520.
// Read covers the image without these four blocks. Spare bytes 0 and 53 are
// the bad-block marks.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Skip_DPS : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  void Initialize() override;
  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // n = min(image blocks, device blocks - limit); read covers n - 4.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_Skip_DPS() override;

  // First operation after the base's 42: below n - 4 the skip translation
  // from start, the last four logical blocks to the highest good blocks.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);

  // v moved up past the DUT's bad blocks at or below it, in list order.
  uint32_t BottomUp(int dut, uint32_t v) const;
  // v moved down for every bad block at or above it, from the list's end.
  uint32_t TopDown(int dut, uint32_t v) const;

  unsigned char* m_dps_page[MAX_SOCKET_NUM] = {};  // per DUT one page, host memory
  unsigned short* m_special_bbmark_p = nullptr;    // 56 entries, host memory
};
