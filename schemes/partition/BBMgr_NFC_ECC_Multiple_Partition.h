// Scheme 129 "NFC MPF": the Generic Multiple Partition layout with a second
// bad-block mark position of its own table, and bad blocks filled with
// zeros by the first program of a job.
#pragma once

#include <cstdint>

#include "schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
 public:
  BBMgr_NFC_ECC_Multiple_Parition(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                  uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                  FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                  uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                  uint32_t markOffset);

  int FillBadBlocksWithZeros() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_NFC_ECC_Multiple_Parition() override;

  // Its own special bad-block mark table, 64 entries from the heap.
  unsigned short* m_nfc_bbmark_p;
};
