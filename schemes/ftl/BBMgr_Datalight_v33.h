// Scheme 206 "Datalight FlashFX Pro 3.3": the image one to one, each bad
// block below the reserve (the top R blocks) replaced by a reserved block
// from the top down, and a "dBBM5.00" header in the lower of the two highest
// good blocks (the upper kept for the next header), written as logical block
// image blocks - 2. The image's other blocks in the reserve are not
// programmed.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
 public:
  BBMgrDatalight_v33(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;  // image blocks
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  ~BBMgrDatalight_v33() override;

  // Builds every DUT's header; 0.
  virtual int BMPBufferGenerate();

  // The logical block that carries the header.
  uint32_t HeaderLogicalBlock() const { return m_img_blocks - 2; }

  uint32_t m_header_len = 0;                           // 4 * A + 48
  unsigned char* m_header_buf[MAX_SOCKET_NUM] = {};    // per DUT header + one page, heap
  unsigned char* m_page_buf[MAX_SOCKET_NUM] = {};      // per DUT one page, heap
  uint32_t m_ReservedAreaBlocks = 0;                   // A = R + 2
  uint32_t m_serial_no = 0;                            // "Serial Number"
  uint32_t m_HeaderPhyBlock[MAX_SOCKET_NUM] = {};      // per DUT the header's block
  uint32_t m_HeaderPhyBlockNext[MAX_SOCKET_NUM] = {};  // per DUT the block kept for the next header
};
