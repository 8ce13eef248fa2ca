// Scheme 28 "Samsung GBBM2_UPCB": scheme 33 for images that carry the
// contents of the three special blocks themselves. The control pages and
// maps are laid over the image's own pages of UPCB#1, UPCB#2 and the LPCB,
// whose data lie either after UPCB#2 or, by the setting "LPCB location in
// image file", in the image's last device block; the special blocks are
// read back too.
#pragma once

#include <cstdint>

#include "schemes/gbbm/BBMgr_GBBM2.h"

class BBMgr_GBBM2_UPCB : public BBMgr_GBBM2 {
 public:
  BBMgr_GBBM2_UPCB(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                   unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                   uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Scheme 33's, then the three special blocks selected for program and
  // erase: their control pages and maps go over the image's pages, also
  // when the image ends before them.
  void Initialize() override;
  // L + 3: the special blocks are read back.
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  ~BBMgr_GBBM2_UPCB() override;

  // One page of the image at any block number: inside the host's slice
  // when it lies there, else fetched from the host into a buffer of the
  // scheme. The same address in all four entries.
  virtual void PageDataGetExtra(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info);

  static const char* const m_LPCB_location_str;  // "LPCB location in image file"

  // 0: the LPCB's data are the block after UPCB#2; 1: the image's last
  // device block.
  uint32_t m_LPCB_Location = 0;
  // The page PageDataGetExtra fetched from the host.
  unsigned char* m_ExtraPage_p = nullptr;

 protected:
  void ExtraSettingsRead() override;
};
