// Scheme 140 "BBM_ReadBack": for jobs that read a device into an image. A
// window of device blocks is read without skipping bad blocks, either into
// the same image positions or moved to the start of the image; bad blocks
// are left out unless asked to be read, and the bad-block marks may be
// judged by one configured spare position and code. No socket is ever failed
// for bad blocks.
#pragma once

#include "badblock/BadBlockMgr.h"

class BBMgr_ReadBack : public BadBlockMgr {
 public:
  BBMgr_ReadBack(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);

  // Tells the operator what it will do, reads the window settings.
  void Initialize() override;
  // The window's device block (bad blocks on a DUT give 0 unless read).
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // What read would store, for all DUTs: program and verify see the same.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image position of the logical block; null outside the window and
  // for a block listed bad on any DUT (unless bad blocks are read).
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // False: no socket is failed and the lists are not cut back.
  bool BadBlocksReadNotify() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_ReadBack() override;

  bool m_rb_read_bad;                  // bad blocks are read like the others
  bool m_rb_move;                      // the window moves to the start of the image
  uint32_t m_rb_from;                  // first device block of the window
  uint32_t m_rb_total;                 // blocks of the window
  bool m_rb_default_style;             // the algorithm's own mark check applies
  unsigned short* m_special_bbmark_p;  // special mark table (host memory)

 private:
  // True when DUT d's list holds the block number.
  bool Listed(int dut, uint32_t block) const;
};
