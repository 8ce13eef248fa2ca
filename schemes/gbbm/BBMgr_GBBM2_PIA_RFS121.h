// Scheme 77 "Samsung GBBM2.2 For PIA File": the six special blocks,
// replacement rules and "XSRPARTI" partition page of scheme 95, with the
// partition list read until the first partition whose settings are
// missing, Start and Length optionally given in bytes, single-sector block
// maps, no EPIA or second UPCB page, a large-page spare with its own code,
// heap page buffers, and the special blocks read back as well.
#pragma once

#include <cstdint>

#include "schemes/gbbm/Gbbm22Scheme.h"
#include "schemes/replace/XsrPartitionList.h"

class BBMgr_GBBM2_PIA_RFS121 : public Gbbm22Scheme {
 public:
  BBMgr_GBBM2_PIA_RFS121(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  // L + 6: the special blocks are read back too.
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_GBBM2_PIA_RFS121() override;

  // Builds the five special pages per DUT; non-zero stops power-up.
  int PCBBufferGenerate() override;
  // Reads the numbered partition settings until the first missing one.
  void InitializePartInfo();
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, int pageType) override;
  // Large-page spare bytes 8-11 over 512 bytes: the inverted line/column
  // code, then 0xF0 for an even and 0xA0 for an odd number of one bits.
  void GetECC(const unsigned char* data, unsigned char* out);

  // Partition entries written to the partition page.
  uint8_t m_partition_num = 0;
  // Partitions whose four settings were all found.
  uint32_t m_PartCount = 0;

 private:
  xsr::PartitionValues Values();
};
