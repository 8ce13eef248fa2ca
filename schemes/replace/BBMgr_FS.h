// Scheme 11 "File System style": bad blocks replaced by the blocks of a
// reserve of m_blk_bad_max blocks at the top of the device, in list order;
// the replacements are recorded as {bad block, replacement} pairs of 16-bit
// fields in page 0 of block 0 from byte 8, on top of the image's own page.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgrFS : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgrFS() override;

  // Builds the four maps; true when a socket-failure report answered stop.
  bool BMPBufferGenerate();

  uint32_t m_usRBAStartNo = 0;                      // first reserve block, D - X
  uint32_t m_usRBABlkAmount = 0;                    // X
  uint32_t m_mapPageBytes = 0;                      // main + spare bytes
  unsigned char* m_mapPage_p[MAX_SOCKET_NUM] = {};  // the socket's map page
  unsigned char* m_page0_p[MAX_SOCKET_NUM] = {};    // page 0 of block 0 as programmed

 private:
  bool Listed(int dut, uint32_t block) const;
  void PutField(unsigned char* at, uint32_t value) const;
};
