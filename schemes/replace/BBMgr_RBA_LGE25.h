// Scheme 275 "RBALGE25": a fixed map with the user area from block 1 to
// 1983 and a reserved area from block 1984 to the end of the device, from
// which bad user blocks are replaced top down. Logical block b goes to
// physical block b + 1 (or its replacement); logical block 1976 carries the
// bad-block table page and goes to physical block 0. The table page holds a
// signature, the bad count, the next redirect block and {bad, replacement}
// pairs, with a BCH-4 parity per 512-byte sector in the spare area.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgrRBALGE25 : public BadBlockMgr {
 public:
  struct BadBlkInfo {
    uint32_t dwSignature;       // 0x8192A5A7
    uint32_t dwBadBlkCnt;       // listed user blocks plus reserve blocks passed over
    uint32_t dwReDirectBlkIdx;  // next reserve candidate after the last replacement
  };

  static constexpr uint32_t kSignature = 0x8192A5A7u;
  static constexpr uint32_t kRBAStart = 1984;
  static constexpr uint32_t kMapBlock = 1976;

  using BadBlockMgr::BadBlockMgr;

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgrRBALGE25() override;

  // Replacements, the record and the block maps of every socket.
  void MapBlocks();
  // The table page of every socket.
  void BMPBufferGenerate();
  // The BCH-4 spare data of every 512-byte sector of a table page.
  void SetSpareAreaValues(unsigned char* page, unsigned char* spare);
  static uint32_t SwapEndian(uint32_t value);

  uint32_t m_usRBAStart = 0;
  uint32_t m_usRBASize = 0;
  uint32_t m_usUBAStart = 0;
  uint32_t m_usUBALast = 0;
  uint32_t m_usMapBlock = 0;
  BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
  unsigned char* m_tablePage_p[MAX_SOCKET_NUM] = {};  // page bytes of host memory
  uint32_t* dwBlockMap[MAX_SOCKET_NUM] = {};          // D entries of host memory

 private:
  bool Listed(int dut, uint32_t block) const;
};
