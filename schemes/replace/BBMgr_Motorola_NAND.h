// Scheme 174 "Motorola NAND": the image one to one over the user area, bad
// user blocks replaced by good blocks counted upward from just below a
// reserve of m_blk_bad_max blocks at the top of the device. The image
// area's last five logical blocks go to the five highest good blocks of each
// socket: an NFI block and two BBT blocks with the bad-block table (two bits
// per block) and two BBM blocks with the block map (one 16-bit replacement
// index per block). Table pages carry a 3-byte line/column code per 512
// main bytes in the spare area; page 0 of each table block its four-byte
// marker at the end of the page.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Motorola_NAND : public BadBlockMgr {
 public:
  static const char NFI_MARKER[5];
  static const char BBT0_MARKER[5];
  static const char BBT1_MARKER[5];
  static const char BBM0_MARKER[5];
  static const char BBM1_MARKER[5];

  // Codes of the special bad-block mark table.
  enum : unsigned short {
    MARKCODE_SKIP = 0,
    MARKCODE_GOOD_IF_WORD_FF = 1,
    MARKCODE_GOOD_IF_LOW_BYTE_FF = 3,
    MARKCODE_GOOD_IF_FIRST_BYTE_FF = 5,
    MARKCODE_END = 15,
  };
  static constexpr uint32_t kMarkEntries = 64;

  BBMgr_Motorola_NAND(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_Motorola_NAND() override;

  // BBT, BBM and replacements of every socket.
  virtual void MapTableGenerate();
  // The (index + 1)-th good block of the DUT counted upward from D - X - 5.
  virtual uint32_t FindReplacement(uint32_t block, uint32_t index, int dut);
  // Clears the block's two bits in a socket's BBT pages.
  virtual void UPDATE_BBT(uint32_t block, unsigned char* bbt);
  // Writes the block's replacement index into a socket's BBM pages.
  virtual void UPDATE_BBM(uint32_t block, unsigned char* bbm, uint32_t replacement);
  // The marker of table block k (0 NFI .. 4 BBM1) and spare byte 1 of page 0.
  virtual void InsertTableMarker(uint32_t tableIndex, unsigned char* page);

  // Line/column code of 512 bytes read as 256 16-bit words: type 1 low
  // byte first, type 2 high byte first.
  static void ECC_Hamming_3BYTE(const unsigned char* data, unsigned char* ecc, int type);

  // The (k + 1)-th highest block the DUT does not list.
  uint32_t HighGoodBlock(int dut, uint32_t k) const;
  uint32_t BbmPages() const { return m_BBMPages; }

  unsigned char* m_BlankPage_p = nullptr;  // one all-0xFF page
  uint32_t m_BBTPages = 0;                 // ceil(D / (4 x main bytes))
  uint32_t m_BBMPages = 0;                 // Q
  unsigned short m_MarkerLen = 4;
  uint32_t m_TopUserBlk = 0;  // D - X - 1
  unsigned char* m_BBT_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_BBM_p[MAX_SOCKET_NUM] = {};
  unsigned short* m_SpecialMark_p = nullptr;  // 64 codes, host memory

 private:
  bool Listed(int dut, uint32_t block) const;
  void AddSpareCode(unsigned char* page);
  uint32_t TableStart() const { return m_img_blocks - m_blk_bad_max - 5; }   // L - 5
  uint32_t ReplaceBase() const { return m_dev_blocks - m_blk_bad_max - 5; }  // D - X - 5
};
