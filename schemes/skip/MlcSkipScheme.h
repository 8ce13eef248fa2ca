// Common ground of the MLC skip schemes: the image on the good blocks of
// each DUT as Skip Bad Blocks lays it, with a run of pages of logical block 0
// (plus its last two pages, 126 and 127) left unprogrammed so that their
// erased state survives. Each scheme names its first and last kept page;
// MLC3 replaces the page rule with its own.
#pragma once

#include "badblock/BadBlockMgr.h"

class MlcSkipScheme : public BadBlockMgr {
 public:
  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the device blocks less the limit.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The image's page; the kept-erased pages of block 0 are handed out null.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The page's place in the slice, as the default.
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;

  // The skip translation on every DUT; a result past the device raises 40
  // with the scheme's file name.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);

 protected:
  MlcSkipScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                uint32_t markOffset, const char* file, uint32_t kept_first, uint32_t kept_last);

 private:
  bool KeptErased(uint32_t block, uint32_t page) const;

  const char* m_file;
  uint32_t m_kept_first;
  uint32_t m_kept_last;
};
