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

#include "schemes/gbbm/Gbbm22Scheme.h"
#include "schemes/replace/XsrPartitionList.h"

class BBMgr_ADI_XSR : public Gbbm22Scheme {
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

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // L + 6: the special blocks are read back too.
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_ADI_XSR() override;

  // Builds every special page per DUT; non-zero stops power-up.
  int PCBBufferGenerate() override;
  // Chooses the six special blocks and the replacements per DUT; non-zero
  // stops power-up.
  int CalculateReplacementBlks() override;

  // The numbered partition settings, until the first missing one.
  void InitializePartInfo();
  // Small page, 8-bit bus: address, FE FF FF, the sector's code, 00 00 by
  // page type; the partition page keeps an erased spare.
  void SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) override;
  // Large page: FE at byte 5, the scheme's code of the first 512 bytes at
  // bytes 8-10.
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType) override;
  // The scheme's inverted line/column code of 512 bytes, packed by bus width.
  void GetECC(const unsigned char* data, unsigned char* ecc);
  static uint16_t SwapEndian(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

  uint32_t m_dwBootLoaderBlks = 0;  // B
  unsigned char* m_EmptyMap_page_p = nullptr;
  uint8_t m_partition_num = 0;

 private:
  unsigned char* Alloc();
};
