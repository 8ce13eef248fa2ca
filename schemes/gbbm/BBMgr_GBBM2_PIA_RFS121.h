// Scheme 77 "Samsung GBBM2.2 For PIA File": the six special blocks,
// replacement rules and "XSRPARTI" partition page of scheme 95, with the
// partition list read until the first partition whose settings are
// missing, Start and Length optionally given in bytes, single-sector block
// maps, no EPIA or second UPCB page, a large-page spare with its own code,
// heap page buffers, and the special blocks read back as well.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_GBBM2_PIA_RFS121 : public BadBlockMgr {
 public:
  BBMgr_GBBM2_PIA_RFS121(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // L + 6.
  uint32_t NumBlocksProgGet() override;
  // L + 6: the special blocks are read back too.
  uint32_t NumBlocksReadGet() override;
  uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
  uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  ~BBMgr_GBBM2_PIA_RFS121() override;

  // Builds the five special pages per DUT; non-zero stops power-up.
  virtual int PCBBufferGenerate();
  // Chooses the six special blocks and the replacements per DUT; non-zero
  // stops power-up.
  virtual int CalculateReplacementBlks();

  enum PageType {
    kUpcbPage = 0,
    kPartitionPage = 1,
    kUnlockedMapPage = 2,
    kLockedMapPage = 3,
    kLpcbPage = 4
  };
  // Reads the numbered partition settings until the first missing one.
  void InitializePartInfo();
  void SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType);
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType);
  // Large-page spare bytes 8-11 over 512 bytes: the inverted line/column
  // code, then 0xF0 for an even and 0xA0 for an odd number of one bits.
  void GetECC(const unsigned char* data, unsigned char* out);

  static constexpr uint32_t kPartMax = 31;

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
  uint32_t m_PageBytes = 0;
  unsigned char* m_UPCB_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_PartInfo_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_LPCB_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_UnlockedMap_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_LockedMap_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_LargePage_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_BlankPage_p = nullptr;
  uint32_t m_PartID[kPartMax] = {};
  uint32_t m_PartAttribute[kPartMax] = {};
  uint32_t m_PartStart[kPartMax] = {};
  uint32_t m_PartLength[kPartMax] = {};
  // Partition entries written to the partition page.
  uint8_t m_partition_num = 0;
  // kPartMax entries of ID, Attribute, Start, Length.
  uint32_t* m_PartTable = nullptr;
  // Partitions whose four settings were all found.
  uint32_t m_PartCount = 0;

 private:
  void PageFinish(unsigned char* page, int pageType);
  unsigned char* PageOf(int pageType, int dut);
};
