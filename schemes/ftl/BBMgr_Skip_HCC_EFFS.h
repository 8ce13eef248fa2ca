// Scheme 166 "Skip HCC EFFS": plain bad-block skipping, and on every DUT the
// last page of logical block 0 replaced by the file system's bad-block page:
// signature, CRC, the DUT's bad-block list, and in the spare area a 32-bit
// XOR code over the main area and a tag.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
 public:
  BBMgr_Skip_HCC_EFFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);

  // The base's, then the four page buffers; refuses page sizes the page
  // format does not fit.
  void Initialize() override;
  // The bad-block page for the last page of logical block 0, per DUT.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, then the four pages from the new lists.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Skip_HCC_EFFS() override;

  // XOR of (n + 1) * 0xFFFF over the set bits n of the 2,048 main bytes.
  static uint32_t CalculateECC_SpareArea(const unsigned char* main);

  uint32_t m_page_bytes;          // main + spare bytes of a page
  unsigned char* m_effs_page[4];  // per DUT: the bad-block page

 private:
  void BuildPage(int dut);
};
