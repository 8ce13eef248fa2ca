// Scheme 95 "GBBM v2.2 for SMD Image Format": the version 2.2 form of the
// reserved-block-area layout of scheme 33. Six special blocks follow the
// image's L logical blocks: two reserved blocks, the first and second UPCB
// (the first good blocks from the RBA start), the first and second LPCB
// (the last good blocks of the device). Besides the control pages and the
// block maps (up to four 512-byte sectors) they carry a partition page
// "XSRPARTI" from the numbered partition settings and an EPIA page, in
// layouts for 512-, 1024- and 2048-word pages with the sectors' code in the
// large-page spare quarters.
#pragma once

#include <cstdint>

#include "schemes/gbbm/Gbbm22Scheme.h"

class BBMgr_GBBM22_SMDImageFormat : public Gbbm22Scheme {
 public:
  BBMgr_GBBM22_SMDImageFormat(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                              uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                              FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                              uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                              uint32_t markOffset);

  void Initialize() override;
  // L: the special blocks are not read back.
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_GBBM22_SMDImageFormat() override;

  // Builds every special page per DUT; non-zero stops power-up.
  int PCBBufferGenerate() override;

  // Page types beyond the shared ones, also the page buffers' order in the
  // work space.
  enum : int { kEpiaPage = 5, kUpcb2Page = 6 };
  // Reads "NumOfPartEntry" and the first n numbered partition settings.
  void InitializePartInfo();
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType) override;

  static constexpr uint32_t kEpiaHalf = 252;

  uint32_t m_EPIAID = 0;
  uint32_t m_EPIASize = 0;
  uint8_t m_EPIAInf[2 * kEpiaHalf] = {};
  unsigned char* m_EPIA_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_UPCB2_page_p[MAX_SOCKET_NUM] = {};
  uint32_t m_NumOfPartEntry = 0;

 protected:
  // For a scheme with this behaviour under its own name (messages, raises).
  BBMgr_GBBM22_SMDImageFormat(const char* name, uint32_t dev_blocks, uint32_t img_blocks,
                              uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t mainarea_sz,
                              uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                              uint32_t value5, uint32_t markOffset);

 private:
  // Large-page assembly of four sectors and quarters from page buffers
  // (sector k from src[k] at byte offset at[k]); ecc[k] puts the sector's
  // code into its quarter.
  void Assemble(unsigned char* dst, unsigned char* const src[4], const uint32_t at[4], const bool ecc[4]);
  // Block-map sectors the page layouts hand out whole.
  uint32_t MapSectorsShown() const;
};
