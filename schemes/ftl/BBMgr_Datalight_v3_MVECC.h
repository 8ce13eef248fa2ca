// Scheme 142 "FlashFX Pro 3.0 with MarvelECC": the FlashFX 3.0 layout and
// map pages, with the map filled from the top (bad top blocks, the map
// blocks, then each replacement behind the bad reserved blocks it passes)
// and a 6-byte interleaved line and column code of every 512-byte sector of
// the map pages at spare byte 40 + 6 * sector.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgrDatalight_v3MVECC : public BadBlockMgr {
 public:
  BBMgrDatalight_v3MVECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;  // D + 2
  uint32_t NumBlocksReadGet() override;  // D
  uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
  uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgrDatalight_v3MVECC() override;

  // Builds both map pages of every DUT; non-zero when the host answered stop.
  virtual int BMPBufferGenerate();

  void InsertParityBit(unsigned short& value, int mode, int position);
  void InsertParityBit(uint32_t& value, int mode, int position);

  uint32_t m_rba_start = 0;                           // first reserved block, B - R
  uint32_t m_rba_size = 0;                            // R
  uint32_t m_uba_start = 0;                           // 0
  uint32_t m_data_blks = 0;                           // D
  uint32_t m_page_bytes = 0;                          // main + spare bytes of a page
  unsigned char* m_bmp_page[MAX_SOCKET_NUM][2] = {};  // per DUT and copy, heap
  unsigned char* m_ff_page = nullptr;                 // one page of 0xFF, heap
  unsigned short* m_spec_bbmark = nullptr;            // 9 words of host memory, 16-bit devices
  uint32_t m_last_blk = 0;                            // B - 1
  uint32_t m_bmp_blk[MAX_SOCKET_NUM] = {};            // per DUT the lower map block
};
