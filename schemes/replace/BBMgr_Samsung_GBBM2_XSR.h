// Scheme 262 "Samsung GBBM2 XSR": the GBBM2 layout of scheme 33 (whole-
// device image, reserved block area at the device end, UPCB#1, UPCB#2 and
// the LPCB as the logical blocks L .. L + 2, the same replacement rules,
// control pages and block maps) for targets that also read a partition
// page: the partitions come from the numbered "Partition %d ..." settings,
// read until the first missing one, and a "PARTI" page listing them goes
// into the LPCB. The locked-area map begins FE FC 00 00; a 512-word page on
// a 16-bit bus gets FE at spare bytes 5 and 21 and its first sector twice;
// 1024-word pages carry a line/column code per 512-byte sector in their
// spare quarters.
#pragma once

#include <cstdint>

#include "schemes/gbbm/BBMgr_GBBM2.h"
#include "schemes/replace/XsrPartitionList.h"

class BBMgr_Samsung_GBBM2_XSR : public BBMgr_GBBM2 {
 public:
  static constexpr uint32_t kMaxPartitions = xsr::kMaxPartitions;

  // One entry of the partition page as written.
  struct PartEntry {
    uint32_t id;
    uint32_t attribute;
    uint32_t start;
    uint32_t length;
  };

  // Page types of the spare layouts.
  enum XsrPageType {
    kXsrUpcbPage = 0,
    kXsrPartitionPage = 1,
    kXsrLpcbPage = 2,
    kXsrUnlockedMapPage = 3,
    kXsrLockedMapPage = 4,
  };

  BBMgr_Samsung_GBBM2_XSR(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                          uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                          FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                          uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                          uint32_t markOffset);

  void Initialize() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_Samsung_GBBM2_XSR() override;
  int PCBBufferGenerate() override;

  // The numbered partition settings, until the first missing one.
  void InitializePartInfo();
  // Small page (512 main words, 8-bit bus): as scheme 33 by page type; the
  // partition page gets nothing.
  void SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) override;
  // Large page: FE at spare byte 5 for types 0 to 4.
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType) override;
  // The line/column code of sector k into spare quarter k: bytes 8-11 read
  // e1 e0 (old byte 11) e2.
  void SectorCodePut(unsigned char* page, uint32_t k);

  unsigned char* m_PartInfo_page_p[MAX_SOCKET_NUM] = {};
  uint32_t m_PartID[kMaxPartitions] = {};
  uint32_t m_PartAttribute[kMaxPartitions] = {};
  uint32_t m_PartStart[kMaxPartitions] = {};
  uint32_t m_PartLength[kMaxPartitions] = {};
  uint8_t m_partition_num = 0;
  PartEntry* m_PartTable = nullptr;

 private:
  // The 16-bit bus small spare: FE at bytes 5 and 21.
  void WideSmallSpareSet(unsigned char* page, unsigned char* spare, int pageType) override;
  // 512 main words on a 16-bit bus: the page with its second sector a copy
  // of its first, in the DUT's assembly buffer.
  unsigned char* WideSmallPage(int dut, const unsigned char* src);
  // 1024 main words: the assembled page of special block k, page `page`.
  void LargePageBuild(int dut, uint32_t k, uint32_t page);
};
