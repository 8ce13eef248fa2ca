// Scheme 263 "Datalight FlashFX Tera": the FlashFX Pro 3.3 design with a
// reserve of B * 20 / 1024 blocks, the header in the upper of the two
// highest good blocks, written as the image's last logical block, and spare
// tags and the inverted 24-bit code of every main sector on the header
// pages.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Datalight_FlashFX_Tera : public BadBlockMgr {
 public:
  BBMgr_Datalight_FlashFX_Tera(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;  // image blocks
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  ~BBMgr_Datalight_FlashFX_Tera() override;

  // Builds every DUT's header; 0.
  virtual int BMPBufferGenerate();

  // The logical block that carries the header.
  uint32_t HeaderLogicalBlock() const { return m_img_blocks - 1; }

  uint32_t m_header_len = 0;
  unsigned char* m_header_buf[MAX_SOCKET_NUM] = {};
  unsigned char* m_page_buf[MAX_SOCKET_NUM] = {};
  uint32_t m_ReservedAreaBlocks = 0;
  uint32_t m_serial_no = 0;
  uint32_t m_HeaderPhyBlock[MAX_SOCKET_NUM] = {};
  uint32_t m_HeaderPhyBlockNext[MAX_SOCKET_NUM] = {};
  uint32_t m_ECCStoreFrom_Byte = 32;  // spare byte of sector 0's code
};
