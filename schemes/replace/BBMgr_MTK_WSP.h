// Scheme 148 "WSP NAND Training": a full-size image laid one to one over the
// user area, whose bad blocks are replaced upward from the start of a
// reserve of T blocks; the image's last two logical blocks go to the two
// highest good blocks of each socket. In those two blocks page 0 carries the
// next free reserve block (bytes 12-13, low byte first), page 3 a bit mask of
// the user area's good blocks and pages 4 onward the list of bad user-area
// blocks; pages of more than 512 bus words get an 11 + 11 bit parity code per
// 256-byte chunk in the spare area.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_MTK_WSP : public BadBlockMgr {
 public:
  BBMgr_MTK_WSP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                uint32_t markOffset);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
  uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  ~BBMgr_MTK_WSP() override;

  // Table blocks, replacements, bit mask and list of every socket; true when
  // a socket-failure report was answered with stop.
  virtual bool CalculateReplacementBlks();

  // The parity code of the first eight 256-byte chunks of main into spare.
  void UpdateECCLargeBlk(const unsigned char* main, unsigned char* spare);
  // Parity of the bits of a 2048-bit chunk whose position has (ecc1) or has
  // not (ecc2) the bit of value n set.
  static uint32_t calculate_ecc1(const unsigned char* chunk, uint32_t n);
  static uint32_t calculate_ecc2(const unsigned char* chunk, uint32_t n);
  static uint32_t SwapEndian(uint32_t v);
  static uint16_t SwapWord(uint16_t v);
  static void SwapEndianBuff(unsigned char* buffer, uint32_t bytes);

  uint32_t m_usBBTSize = 0;                         // T: reserve blocks, bad blocks allowed, list bytes
  uint32_t m_usBitMaskSize = 0;                     // K: bit mask bytes
  uint32_t m_usRBASize = 0;                         // T + 2
  uint32_t m_usRBAStart = 0;                        // D - (T + 2)
  uint32_t m_usUBAStart = 0;                        // 0
  uint32_t m_usUserBlks = 0;                        // U: logical user blocks
  unsigned char* m_BBTList_p[MAX_SOCKET_NUM] = {};  // T bytes per socket
  unsigned char* m_BitMask_p[MAX_SOCKET_NUM] = {};  // K bytes per socket
  unsigned char* m_PageBuf_p[MAX_SOCKET_NUM] = {};  // one page per socket
  uint32_t m_usNextFreeBlk[MAX_SOCKET_NUM] = {};    // next reserve block to hand out
  uint32_t m_TableBlk[MAX_SOCKET_NUM][2] = {};      // highest and next lower good block
  uint32_t m_PageBytes = 0;                         // main + spare bytes

 private:
  bool Listed(int dut, uint32_t block) const;
  uint32_t ListPages() const;
};
