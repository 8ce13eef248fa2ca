// Scheme 134 "Skip_MX31": the image skips each socket's bad blocks over the
// whole device, and its last four logical blocks carry the DPS block of an
// i.MX31 boot ROM (signature B1 B1 0D 40), taken from the start of image
// block D - 4 and put on the four highest good blocks of every socket. Per
// socket the DPS block gets the physical block of logical block D - X - 4,
// the socket's bad-block count and the physical blocks of its records, and
// sectors 0 to 11 (528 bytes: 512 data, 16 spare) get fresh inverted line
// and column parities. Logical blocks D - X - 4 .. D - 5 are not programmed.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_MX31 : public BBMgr_Skip {
 public:
  BBMgr_Skip_MX31(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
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
  // Pages 0 .. 7 of the last four logical blocks: the DUT's DPS copy.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base, then the image's DPS block into the four DUT copies.
  void NewDevicesNotify() override;
  // The base check, then maps and the patched DPS copies.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Skip_MX31() override;

  // Inverted line/column code of a 512-byte sector: bits 7-0 ~LP9..~LP2,
  // bits 15-8 ~LP17..~LP10, bits 23-16 ~LP1 ~LP0 ~CP5..~CP0.
  uint32_t make_ecc_512byte(const unsigned char* data);
  // Inverted code of 3 bytes: bits 7-0 ~CP5..~CP0 ~LP3 ~LP2, bits 9-8 ~LP1 ~LP0.
  uint32_t make_ecc_3byte(const unsigned char* data);

  static constexpr uint32_t kDpsPages = 8;
  static constexpr uint32_t kDpsBytes = 0x4200;  // 8 pages of 2048 + 64 bytes
  static constexpr uint32_t kSectorBytes = 528;
  static constexpr uint32_t kEccSectors = 12;  // the first three pages

  uint32_t m_mainBytes;
  uint32_t m_spareBytes;
  uint32_t m_pageBytes;                         // P: main + spare bytes
  uint32_t m_blockBytes;                        // P x N
  uint32_t m_copyBytes;                         // one DPS copy: at least 0x4200 bytes, at least eight pages
  uint32_t* m_blockMap_p[MAX_SOCKET_NUM] = {};  // per DUT, D words (host memory)
  uint32_t m_records[16][2] = {};               // per record: the word at R + 4 and its block at R + 8
  unsigned char* m_work_p = nullptr;            // host work space: five DPS copies
};
