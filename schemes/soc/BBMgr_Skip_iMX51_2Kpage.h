// Scheme 197 "Skip_iMX51_2Kpage": for devices with a 2048-byte main area.
// The image skips each socket's bad blocks over the whole device; up to 16
// partitions from the "SMP Partition" settings (in main-area bytes) decide
// which blocks the host programs; and each socket gets a Linux-style
// bad-block table, the primary ("Bbt0") in page 0 of the last block and the
// mirror ("1tbB") in page 0 of the block before: the two-bit table of at
// most 2048 blocks in bytes 0-511, the signature and 01 FF FF FF in bytes
// 512-519, the i.MX51 BCH code (t = 4) of bytes 0-519 in bytes 520-527 and
// 0xFF behind.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip {
 public:
  static constexpr uint32_t kMaxParts = 16;
  static constexpr uint32_t kTablePageBytes = 2112;
  static constexpr uint32_t kTableBytes = 512;    // the bit table: at most 2048 blocks
  static constexpr uint32_t kCoveredBytes = 520;  // table, signature and version
  static constexpr uint32_t kEccBytes = 8;

  BBMgr_Skip_iMX51_2Kpage(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                          uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                          FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                          uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                          uint32_t markOffset);

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  // Per DUT the map entry; the table blocks stay unassigned, so the
  // algorithm writes them to blocks D - 2 and D - 1 themselves.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The whole device.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Page 0 of block D - 2: the DUT's mirror page; page 0 of block D - 1: its
  // primary page; the image elsewhere.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  // The base check, then maps and both table pages of every DUT.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Skip_iMX51_2Kpage() override;

  // The BCH code of 520 bytes: 8 bytes into out.
  void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* out);
  // Byte and keep-mask of a block's two bits in the bit table.
  void ParseBlockNum(uint32_t block, uint32_t& byteIndex, unsigned char& mask) const;

  // The mirror and primary pages of a DUT.
  unsigned char* MirrorPage(int dut) const { return m_bbtPages_p + size_t{2} * m_slotBytes * dut; }
  unsigned char* PrimaryPage(int dut) const { return MirrorPage(dut) + m_slotBytes; }

  uint32_t m_mainBytes;
  uint32_t m_spareBytes;
  uint32_t m_pageBytes;                         // P: main + spare bytes
  uint32_t m_blockBytes;                        // P x N
  uint32_t* m_blockMap_p[MAX_SOCKET_NUM] = {};  // per DUT, D words (host memory)
  uint32_t m_partCount = 0;
  uint32_t m_partStart[kMaxParts] = {};   // first block
  uint32_t m_partEnd[kMaxParts] = {};     // last block (0xFFFFFFFF from an End of 0xFFFFFFFF)
  uint32_t m_partLength[kMaxParts] = {};  // blocks programmed from the start
  uint32_t m_partBlocks[kMaxParts] = {};  // end - start + 1
  char m_partStartName[kMaxParts][32];
  char m_partEndName[kMaxParts][32];
  char m_partLengthName[kMaxParts][32];
  // Per DUT d, at 2 x slot x d the mirror page, one slot further the primary
  // page; a slot is 2112 bytes, or the whole page when that is longer.
  unsigned char* m_bbtPages_p = nullptr;
  uint32_t m_slotBytes;
};
