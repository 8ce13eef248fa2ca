// The base of the version 2.2 reserved-block-area schemes: six special
// blocks after the image's L logical blocks (two reserved blocks, the first
// and second UPCB from the RBA start, the first and second LPCB from the
// device end), the numbered partition settings and the "XSRPARTI"
// partition page, and the small-page (512-word) placement of the pages.
#pragma once

#include <cstdint>

#include "schemes/gbbm/GbbmScheme.h"

class Gbbm22Scheme : public GbbmScheme {
 public:
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // L + 6.
  uint32_t NumBlocksProgGet() override;
  // Chooses the six special blocks and the replacements per DUT; non-zero
  // stops power-up.
  int CalculateReplacementBlks() override;
  void SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) override;

  // Page types.
  enum PageType {
    kUpcbPage = 0,
    kPartitionPage = 1,
    kUnlockedMapPage = 2,
    kLockedMapPage = 3,
    kLpcbPage = 4,
  };

  static constexpr uint32_t kPartMax = 31;

  uint32_t m_RsvBlk1[MAX_SOCKET_NUM] = {};
  uint32_t m_RsvBlk2[MAX_SOCKET_NUM] = {};
  uint32_t m_first_UPCB_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_second_UPCB_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_first_LPCB_blk[MAX_SOCKET_NUM] = {};
  uint32_t m_second_LPCB_blk[MAX_SOCKET_NUM] = {};
  unsigned char* m_PartInfo_page_p[MAX_SOCKET_NUM] = {};
  uint32_t m_PartID[kPartMax] = {};
  uint32_t m_PartAttribute[kPartMax] = {};
  uint32_t m_PartStart[kPartMax] = {};
  uint32_t m_PartLength[kPartMax] = {};
  // kPartMax entries of ID, Attribute, Start, Length.
  uint32_t* m_PartTable = nullptr;

 protected:
  using GbbmScheme::GbbmScheme;

  static constexpr uint32_t kSpecialBlocks = 6;

  // The four settings of partition k (0-based), "Partition <k+1> ...".
  void PartSettingsRead(uint32_t k);
  // The page a type names for one DUT.
  virtual unsigned char* PageOf(int pageType, int dut);
  // Range checks of a page of the programmed blocks; an image page is
  // answered from the base page source. True with k the special block's
  // index 0..5.
  bool SpecialPage(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info, uint32_t& k);
  // The 512-word placement of the pages in special block k.
  void SmallPageDataGet(uint32_t k, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4]);
  // The partition page of one DUT with the first count entries of the
  // table, finished.
  void PartitionPagePut(int dut, uint32_t count);
  void ReplacementsChosen(int dut) override;
};
