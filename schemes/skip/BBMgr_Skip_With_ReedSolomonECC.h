// Scheme 242 "Skip With ReedSolomonECC": the skip layout of Skip Bad Blocks
// over one logical block more than scheme 1, pages straight from the image.
// It computes no ECC; it keeps the members of the re-mark scheme it was
// derived from, unused.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
 public:
  BBMgr_Skip_With_ReedSolomonECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset);
  void Initialize() override;
  // min(image blocks, device blocks - limit) + 1; read covers the same.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_Skip_With_ReedSolomonECC() override;

  void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) override;
  using BBMgr_Skip::BlockNumTranslate;
  // Exchanges the two bytes of each pair below length.
  virtual void SwapBuff(unsigned char* buffer, uint32_t length);

  uint16_t m_mark_blk = 0;                          // the last logical block
  uint8_t m_bSetBBTable = 0;                        // 1: the last page carries the list
  uint32_t m_mark_pos = 0;                          // "BB: mark position"
  unsigned char* m_list_page[MAX_SOCKET_NUM] = {};  // per DUT one page, host memory
};
