// Scheme 177 "Skip_MX51": for devices with 4096 + 224-byte pages. The image
// skips each socket's bad blocks over the whole device; the i.MX51 DPS
// block (signature B1 B1 0D 40, four pages from the start of image block
// D - 4) goes, patched per socket, onto the four highest good blocks of
// every socket; the image's bad-block table page ("BADT", page 0 of the
// block its DPS records point at) gets each socket's list. Both carry the
// i.MX51 BCH code (t = 8) in the 538-byte sector layout: 512 data bytes, 12
// free spare bytes, 14 ECC bytes. A special bad-block mark table is given.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_MX51 : public BBMgr_Skip {
 public:
  BBMgr_Skip_MX51(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  // Per DUT the map entry.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The whole device.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Pages 0 .. 3 of the last four logical blocks: the DUT's DPS copy; page 0
  // of the table block: the DUT's table page; the image elsewhere.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base, then the image's DPS block into the four DUT copies.
  void NewDevicesNotify() override;
  // The base check, then maps and the patched DPS copies.
  bool BadBlocksReadNotify() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_Skip_MX51() override;

  // The BCH code of 524 bytes: 14 bytes into out, followed by two 0x00
  // (out holds 16 bytes).
  void ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* out);

  static constexpr uint32_t kDpsPages = 4;
  static constexpr uint32_t kDpsBytes = 0x4380;  // four pages of 4320 bytes
  static constexpr uint32_t kSectorBytes = 538;
  static constexpr uint32_t kCoveredBytes = 524;
  static constexpr uint32_t kEccBytes = 14;
  static constexpr uint32_t kMarkEntries = 200;

  uint32_t m_mainBytes;
  uint32_t m_spareBytes;
  uint32_t m_pageBytes;                              // P: main + spare bytes
  uint32_t m_blockBytes;                             // P x N
  uint32_t* m_blockMap_p[MAX_SOCKET_NUM] = {};       // per DUT, D words (host memory)
  uint32_t m_records[16][2] = {};                    // per record: the word at R + 4 and its block at R + 8
  unsigned char* m_work_p = nullptr;                 // host work space: five DPS copies
  uint32_t m_badtBlock = 0;                          // logical block whose page 0 is the table page
  unsigned char* m_badtPage_p[MAX_SOCKET_NUM] = {};  // per DUT, P bytes (host memory)
  unsigned short* m_bbMarkTable_p = nullptr;         // 200 codes (host memory)
};
