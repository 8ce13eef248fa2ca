// Scheme 218 "HYUNDAI": a whole-device image laid one to one onto the
// device, with a reserve of 20 blocks per 1024 device blocks just below the
// two last blocks. Every bad block of the user area gets a replacement
// handed out from the top of the reserve downward, and page 0 of each of
// the two last blocks receives, per socket, a table page listing the
// {bad block, replacement} pairs (signature 81 7E, a 16-bit count and
// 16-bit numbers low byte first), with the inverted 24-bit line and column
// parity of its first 512 bytes at spare bytes 6-8. Maps and table pages
// are rebuilt at every power-up.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgrHYUNDAI : public BadBlockMgr {
 public:
  // Per socket: the table header and the entry array being built.
  struct BadBlkInfo {
    uint16_t signature;        // 0x817E: bytes 81 7E
    uint16_t dwBadBlkCnt;      // replacements handed out plus candidates passed over
    unsigned char* entries_p;  // valid only while BMPBufferGenerate runs
  };

  using BadBlockMgr::BadBlockMgr;

  void Initialize() override;
  // Entry `logical` of each DUT's map.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Page 0 of the two table blocks: the DUT's table page; else the image.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgrHYUNDAI() override;

  // Replacements, counts and maps of all four sockets; true when a
  // socket-failure report was answered "stop".
  bool MapBlocks();
  // The four table pages.
  void BMPBufferGenerate();
  // The parity of the page's bytes 0-511 into bytes 6-8 of the spare image.
  void SetSpareAreaValues(const unsigned char* page, unsigned char* spare);
  // Inverted line and column parity of 512 bytes, three bytes.
  static void Calculate_ECC(const unsigned char* data, unsigned char* ecc);
  static uint16_t SwapEndian(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
  static uint32_t SwapEndian1(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }

  // The DUT's list entry of a block, or null when the block is not listed.
  BadBlkTable* Listed(int dut, uint32_t block) const;

  uint32_t m_usRBAStart = 0;  // first block of the reserve
  uint32_t m_usRBASize = 0;   // blocks of the reserve
  uint32_t m_usUBAStart = 0;  // first block of the user area
  unsigned char* m_tablePage_p[MAX_SOCKET_NUM] = {};
  BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
  uint32_t* dwBlockMap[MAX_SOCKET_NUM] = {};  // per DUT, one physical block per logical block
  uint32_t m_dwBBTBlock[2] = {};              // the two logical table blocks
};
