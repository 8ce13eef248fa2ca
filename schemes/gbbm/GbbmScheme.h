// The base of the reserved-block-area schemes: the area settings and their
// checks, the image block translation, the choice of the special and the
// replacement blocks, and the building and finishing of the control and
// block-map pages (formats in GbbmLayout.h). Each scheme places its special
// blocks and pages itself.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"
#include "schemes/gbbm/GbbmLayout.h"

class GbbmScheme : public BadBlockMgr {
 public:
  uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
  uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
  // The base bad-block checks, then the special pages.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;

  // Builds the special pages per DUT; non-zero stops power-up.
  virtual int PCBBufferGenerate() = 0;
  // Chooses the special blocks and the replacement blocks per DUT; non-zero
  // stops power-up.
  virtual int CalculateReplacementBlks() = 0;
  // Small page (512 main words): the spare of a page type.
  virtual void SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) = 0;
  // Large page: the spare of a page type.
  virtual void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType) = 0;

  uint8_t m_ucDataWidth = 0;
  uint32_t m_usRBAStartNo = 0;
  uint32_t m_usRBABlkAmount = 0;
  uint32_t m_usUBAStartNo = 0;
  uint32_t m_ImageBlkAmount = 0;
  uint32_t m_UnlockedAreaStartBlk = 0;
  uint32_t m_PageBytes = 0;
  unsigned char* m_UPCB_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_LPCB_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_UnlockedMap_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_LockedMap_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_BlankPage_p = nullptr;
  unsigned char* m_LargePage_p[MAX_SOCKET_NUM] = {};

 protected:
  // name: the scheme's source name in raises.
  GbbmScheme(const char* name, uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
             unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
             uint32_t value5, uint32_t markOffset);

  // "Unlocked area: Start block", then the RBA count less the special
  // blocks as the bad-block allowance, the base initialisation and the
  // page size in bytes. Returns the RBA count read.
  uint32_t SpecialsReserve(uint32_t specials);
  // The RBA start and size and the UBA start, each logged.
  void AreaSettingsRead();
  void UnlockedStartLog();
  gbbm::Areas AreasGet() const;
  // The area checks, then the image's logical block count L.
  void AreasCheckAndSize();
  // Selects logical blocks [from, to) for program and erase.
  void BlocksEnable(uint32_t from, uint32_t to);
  // An image block (below L) to its replaced physical block on every DUT.
  void ImageBlockTranslate(uint32_t logical, uint32_t physical[4]);
  // Per DUT: fails one whose list exceeds the allowance, else hands out nUp
  // special blocks upward (into up[i][dut]) and nDown downward (into
  // down[i][dut]) and the replacements; raises on an RBA overflow.
  int ReplacementsChoose(uint32_t nUp, uint32_t* const up[], uint32_t nDown, uint32_t* const down[]);
  // Called for each DUT whose special blocks were chosen.
  virtual void ReplacementsChosen(int dut) { (void)dut; }
  // Spare area by main size and bus width, then the 16-bit exchange when due.
  void PageFinish(unsigned char* page, int pageType);
  // The spare of a 512-word page on a 16-bit bus.
  virtual void WideSmallSpareSet(unsigned char* page, unsigned char* spare, int pageType);
  bool SwapDue();
  // The small-page spare of a page type, by the scheme's numbers of its
  // page types: the UPCB page with the RBA start's page address, the LPCB
  // page with the last block's, the unlocked map with the RBA start's + 2,
  // the erased type (-1: none) left as it is, any other without address.
  void SmallSpareSet(unsigned char* page, unsigned char* spare, int pageType, int upcb, int lpcb,
                     int unlockedMap, int erased);
  // A control page from all 0xFF: signature and block, then finished.
  void PcbPagePut(unsigned char* page, const char signature[8], uint32_t block, int pageType);
  // The unlocked and the locked area's maps of one DUT over `sectors`
  // sectors, each finished.
  void MapPagesPut(int dut, uint32_t sectors, int unlockedType, int lockedType);
  // Fails a DUT whose list the maps cannot hold; true when that stops power-up.
  bool MapTooSmall(int dut, uint32_t count);
  // Raises for a main area the layouts do not know (256: under development).
  void PageSizeRaise();

  const char* m_name;
};
