// Scheme 238 "MTK Android Nand Writer 6516": the skip layout of Skip Bad
// Blocks plus one logical block behind the image, the re-mark block, which
// always goes to the device's last block. Its pages 0, 1, ppb - 4 and ppb - 2
// carry the MARK text with a zero bad-block mark byte in the spare area at
// word "BB: mark position"; its last page carries the socket's bad blocks
// as 32-bit big-endian words followed by zeros; its other pages are 0xFF.
// Erase goes block by block through the scheme, so the re-mark block is
// erased with the image.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_MTK6516 : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  // "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!" and its zero byte.
  static const char MARK[41];

  void Initialize() override;
  // min(image blocks, device blocks - limit) + 1; read covers the same.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool NeedBBMStyleErase() override;
  ~BBMgr_MTK6516() override;

  void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) override;
  using BBMgr_Skip::BlockNumTranslate;
  // Exchanges the two bytes of each pair below length.
  virtual void SwapBuff(unsigned char* buffer, uint32_t length);

  uint16_t m_mark_blk = 0;                          // the last logical block
  uint8_t m_bSetBBTable = 0;                        // 1: the last page carries the list
  uint32_t m_mark_pos = 0;                          // "BB: mark position"
  unsigned char* m_list_page[MAX_SOCKET_NUM] = {};  // per DUT one page, host memory
};
