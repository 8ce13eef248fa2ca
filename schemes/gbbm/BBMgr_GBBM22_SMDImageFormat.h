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

#include "badblock/BadBlockMgr.h"

class BBMgr_GBBM22_SMDImageFormat : public BadBlockMgr {
 public:
  BBMgr_GBBM22_SMDImageFormat(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                              uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                              FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                              uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                              uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // L + 6.
  uint32_t NumBlocksProgGet() override;
  // L: the special blocks are not read back.
  uint32_t NumBlocksReadGet() override;
  uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
  uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  ~BBMgr_GBBM22_SMDImageFormat() override;

  // Builds every special page per DUT; non-zero stops power-up.
  virtual int PCBBufferGenerate();
  // Chooses the six special blocks and the replacements per DUT; non-zero
  // stops power-up.
  virtual int CalculateReplacementBlks();

  // Page types, also the page buffers' order in the work space.
  enum PageType {
    kUpcbPage = 0,
    kPartitionPage = 1,
    kUnlockedMapPage = 2,
    kLockedMapPage = 3,
    kLpcbPage = 4,
    kEpiaPage = 5,
    kUpcb2Page = 6,
  };
  // Reads "NumOfPartEntry" and the first n numbered partition settings.
  void InitializePartInfo();
  void SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType);
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType);

  static constexpr uint32_t kPartMax = 31;
  static constexpr uint32_t kEpiaHalf = 252;

  uint8_t m_ucDataWidth = 0;
  uint32_t m_usRBAStartNo = 0;
  uint32_t m_usRBABlkAmount = 0;
  uint32_t m_usUBAStartNo = 0;
  uint32_t m_ImageBlkAmount = 0;
  uint32_t m_UnlockedAreaStartBlk = 0;
  uint32_t m_RsvBlk1[MAX_SOCKET_NUM] = {};
  uint32_t m_RsvBlk2[MAX_SOCKET_NUM] = {};
  uint32_t m_first_UPCB_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_second_UPCB_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_first_LPCB_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_second_LPCB_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_EPIAID = 0;
  uint32_t m_EPIASize = 0;
  uint8_t m_EPIAInf[2 * kEpiaHalf] = {};
  uint32_t m_PageBytes = 0;
  unsigned char* m_UPCB_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_PartInfo_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_UnlockedMap_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_LockedMap_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_LPCB_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_EPIA_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_UPCB2_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_BlankPage_p = nullptr;
  unsigned char* m_LargePage_p[MAX_SOCKET_NUM] = {};
  uint32_t m_PartID[kPartMax] = {};
  uint32_t m_PartAttribute[kPartMax] = {};
  uint32_t m_PartStart[kPartMax] = {};
  uint32_t m_PartLength[kPartMax] = {};
  uint32_t m_NumOfPartEntry = 0;
  // kPartMax entries of ID, Attribute, Start, Length.
  uint32_t* m_PartTable = nullptr;

 protected:
  // For a scheme with this behaviour under its own name (messages, raises).
  BBMgr_GBBM22_SMDImageFormat(const char* name, uint32_t dev_blocks, uint32_t img_blocks,
                              uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t mainarea_sz,
                              uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                              uint32_t value5, uint32_t markOffset);

  const char* m_name;

 private:
  // Spare area by main size and bus width, then the 16-bit exchange when due.
  void PageFinish(unsigned char* page, int pageType);
  // The page a type names for one DUT.
  unsigned char* PageOf(int pageType, int dut);
  // Large-page assembly of four sectors and quarters from page buffers
  // (sector k from src[k] at byte offset at[k]); ecc[k] puts the sector's
  // code into its quarter.
  void Assemble(unsigned char* dst, unsigned char* const src[4], const uint32_t at[4], const bool ecc[4]);
  // Block-map sectors the page layouts hand out whole.
  uint32_t MapSectorsShown() const;
};
