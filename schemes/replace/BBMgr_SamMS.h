// Scheme 16 "Samsung Windows CE style": bad blocks replaced top down from
// just below the socket's table block, the highest good block of the
// device. The table block's pages 1 onward hold the BFFI table, one 16-bit
// slot per device block (its replacement, or 0xFFFF) after a bad count,
// whose full pages carry image page 0's spare area with a 3-byte code; the
// image is programmed shifted by one page, its page 0 going to page 0 of the
// table block. The bad-block mark is at spare offset 2.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_SamMS : public BadBlockMgr {
 public:
  BBMgr_SamMS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
              uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
              uint32_t markOffset);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_SamMS() override;

  // Address of block j's slot in a BFFI buffer.
  unsigned char* GetPointerToBlockInBBFI(unsigned char* table, uint32_t block) const;
  // The logical block placed on the table block: the last one programmed.
  uint32_t TableLogical() { return NumBlocksProgGet() - 1; }

  struct DutTable {
    uint32_t m_tableBlk;      // the socket's table block
    uint32_t m_badCount;      // the count written into slot 0
    unsigned char* m_bffi_p;  // m_bffiBytes of host memory
  };
  DutTable m_dut[MAX_SOCKET_NUM] = {};
  unsigned char* m_imgPage0_p = nullptr;  // image page 0, main and spare
  unsigned char* m_nextPage_p = nullptr;  // a page read straight from the image
  unsigned char* m_spare0_p = nullptr;    // image page 0's spare area
  uint32_t m_bffiBytes = 0;               // (N - 1) x page bytes
  uint32_t m_spareBytes = 0;              // spare bytes per page

 private:
  bool Listed(int dut, uint32_t block) const;
  void FailSocket(int dut, bool& stop);
  // 16-bit slots per page: main, then spare.
  uint32_t MainSlots() const { return m_mainarea_sz_bytes / 2; }
  uint32_t SpareSlots() const { return m_spare_sz_bytes / 2; }
};
