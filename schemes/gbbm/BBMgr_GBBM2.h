// Scheme 33 "Samsung GBBM2": whole-device image with a reserved block area
// at the device end, two partitions (locked and unlocked area) and three
// special blocks in the RBA holding the partition-control pages and block
// maps: UPCB#1 and UPCB#2 the first good blocks from the RBA start, the LPCB
// the last good block of the device. Logical blocks 0 .. L - 1 are the image
// (L = image blocks - UBA start - RBA blocks), L .. L + 2 the special blocks.
#pragma once

#include <cstdint>

#include "schemes/gbbm/GbbmScheme.h"

class BBMgr_GBBM2 : public GbbmScheme {
 public:
  BBMgr_GBBM2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
              uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
              uint32_t markOffset);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // L + 3.
  uint32_t NumBlocksProgGet() override;
  // L: the special blocks are not read back.
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_GBBM2() override;

  // Builds the control, map and spare contents per DUT; non-zero stops power-up.
  int PCBBufferGenerate() override;
  // Chooses the special blocks and the replacement blocks per DUT; non-zero
  // stops power-up.
  int CalculateReplacementBlks() override;

  // Page types of the spare layouts.
  enum PageType { kUpcbPage = 0, kLpcbPage = 1, kUnlockedMapPage = 2, kLockedMapPage = 3 };
  // Small page (512 main words): address, FE FF FF, the sector's code, 00 00.
  void SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) override;
  // Large page: FE at spare byte 5.
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType) override;

  static const char* const m_OS_startblk_str;  // "OS: Start block"
  static const char* const m_OS_numblks_str;   // "OS: Number of blocks"

  uint32_t m_LPCB_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_UPCB1_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_UPCB2_blk[MAX_SOCKET_NUM] = {};

 protected:
  // For a scheme built on this one: its source name (raises, destructor
  // line) and whether a 512-word page on a 16-bit bus gets the small spare.
  BBMgr_GBBM2(const char* name, bool smallSpareAnyWidth, uint32_t dev_blocks, uint32_t img_blocks,
              uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
              FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
              uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);
  // Settings read after the area settings and before the area checks.
  virtual void ExtraSettingsRead() {}
  // The image's own page of a special block's page 0, into dst.
  void ImagePageCopy(unsigned char* dst, uint32_t block, uint32_t page, ImagePageInfo& info);
  // Large layout: sectors 0 and 1 from src's first sector, quarters 0 and 1
  // from its spare; the rest of dst is left as it is.
  void LargeHalfPut(unsigned char* dst, const unsigned char* src);
  // Large layout page 1: a map page and its empty second half.
  void LargeMapPut(unsigned char* dst, const unsigned char* map);
  void PerDut(DATA_MODE_E& mode, unsigned char* data[4], unsigned char* const pages[4]);
  void AllDuts(DATA_MODE_E& mode, unsigned char* data[4], unsigned char* page);
  // The small spare on a 16-bit bus only for a scheme that asks for it.
  void WideSmallSpareSet(unsigned char* page, unsigned char* spare, int pageType) override;

 private:
  unsigned char* Alloc();
  bool m_smallSpareAnyWidth;
};
