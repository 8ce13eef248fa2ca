// Scheme 39 "Skip PalmOne": the image on the good blocks of each DUT as Skip
// Bad Blocks lays it, with page 15 of the first good block replaced by the
// DUT's bad-block list page: a start marker, the entry count, the entries as
// 32-bit words, an end marker and a CRC-32 in the spare area. A DUT with
// more than two bad blocks among blocks 0 to 3 is reported failing.
#pragma once

#include "badblock/BadBlockMgr.h"

class BBMgr_Skip_PalmOne : public BadBlockMgr {
 public:
  BBMgr_Skip_PalmOne(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Markers, buffers, the CRC position, then the base.
  void Initialize() override;
  // The skip translation from block 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Block 0 page 15: the list page of each DUT, rebuilt; else the image's.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base's checks, then the list words whatever they gave.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Skip_PalmOne() override;

  // Copies each DUT's list into the list words and counts early bad blocks.
  void MapBlocks();
  // The list-page CRC (most significant bit first, augmented form).
  static void crc32_init();
  static uint32_t calc_crc(const unsigned char* buffer, uint32_t length);

  unsigned char* m_blk_hi[MAX_SOCKET_NUM];  // high bytes of the listed blocks
  unsigned char* m_blk_lo[MAX_SOCKET_NUM];  // low bytes of the listed blocks
  uint32_t* m_bb_words[MAX_SOCKET_NUM];     // the listed blocks cut to 16 bits
  uint32_t m_magic_start;                   // 0xCEFAADBA, stored most significant byte first
  uint32_t m_magic_end;                     // 0xAFDEFECA, likewise
  unsigned char* m_list_page[MAX_SOCKET_NUM];
  uint32_t m_list_cnt[MAX_SOCKET_NUM];

 private:
  void* HostAlloc(uint32_t bytes, unsigned short line);
  void BuildListPage(int dut);
};
