// Scheme 172 "XSR with ADI solution": the version 2.2 reserved-block-area
// layout (six special blocks, control pages, block maps, "XSRPARTI"
// partition page) for targets with a boot loader at the device start. The
// boot area is blocks 0-7: the boot loader's B blocks skip bad blocks
// there, the rest of the area is padding; the locked area runs from block 8
// to the unlocked start, the unlocked area up to the RBA. The partitions
// come from the numbered "Partition %d ..." settings, read until the first
// missing one; large pages carry the scheme's own line/column code in each
// page's spare. The image must end where the RBA starts (logical blocks
// L .. L + 5 after the image are the special blocks R .. R + 5).
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"
#include "schemes/replace/XsrPartitionList.h"

class BBMgr_ADI_XSR : public BadBlockMgr {
 public:
  static constexpr uint32_t kMaxPartitions = xsr::kMaxPartitions;
  static constexpr uint32_t kBootAreaBlocks = 8;
  static constexpr uint32_t kSpecialBlocks = 6;

  // Page types of the spare layouts.
  enum PageType {
    kUpcbPage = 0,
    kPartitionPage = 1,
    kLpcbPage = 2,
    kUnlockedMapPage = 3,
    kLockedMapPage = 4,
    kEmptyMapPage = 5,
  };

  BBMgr_ADI_XSR(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                uint32_t markOffset);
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
  ~BBMgr_ADI_XSR() override;

  // Builds every special page per DUT; non-zero stops power-up.
  virtual int PCBBufferGenerate();
  // Chooses the six special blocks and the replacements per DUT; non-zero
  // stops power-up.
  virtual int CalculateReplacementBlks();

  // The numbered partition settings, until the first missing one.
  void InitializePartInfo();
  // Small page, 8-bit bus: address, FE FF FF, the sector's code, 00 00 by
  // page type; the partition page keeps an erased spare.
  void SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType);
  // Large page: FE at byte 5, the scheme's code of the first 512 bytes at
  // bytes 8-10.
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType);
  // The scheme's inverted line/column code of 512 bytes, packed by bus width.
  void GetECC(const unsigned char* data, unsigned char* ecc);
  static uint16_t SwapEndian(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
  // Exchanges the two bytes of every 16-bit word of n bytes.
  static void SwapEndianBuff(unsigned char* buf, uint32_t n);

  uint8_t m_ucDataWidth = 0;
  uint32_t m_usRBAStartNo = 0;    // R
  uint32_t m_usRBABlkAmount = 0;  // C
  uint32_t m_ImageBlkAmount = 0;  // L
  uint32_t m_UnlockedAreaStartBlk = 0;
  uint32_t m_dwBootLoaderBlks = 0;  // B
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
  unsigned char* m_EmptyMap_page_p = nullptr;
  uint32_t m_PartID[kMaxPartitions] = {};
  uint32_t m_PartAttribute[kMaxPartitions] = {};
  uint32_t m_PartStart[kMaxPartitions] = {};
  uint32_t m_PartLength[kMaxPartitions] = {};
  uint8_t m_partition_num = 0;
  // kMaxPartitions entries of ID, Attribute, Start, Length.
  uint32_t* m_PartTable = nullptr;

 private:
  // Spare area by main size and bus width, then the 16-bit exchange.
  void PageFinish(unsigned char* page, int pageType);
  unsigned char* Alloc();
};
