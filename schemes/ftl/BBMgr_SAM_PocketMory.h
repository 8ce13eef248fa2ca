// Scheme 111 "Samsung PocketMory Filesystem": the device in 1, 2 or 4 banks,
// each in seven partitions placed from the job settings. Per socket and
// bank a VFL context records the bank's bad blocks and is written into the
// first good block of partition 5; bad blocks of partitions 4 and 7 are
// mapped onto reserve blocks of partition 6, partition 3 is laid out in
// pairs of good blocks, the TOC (partition 2's first block) goes to the
// partition's first good block, and the pages the scheme builds carry a
// spare area with a BCH-type code per 512 bytes.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
 public:
  BBMgr_SAMSUNG_Pocketmory(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                           FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                           uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                           uint32_t markOffset);

  // The 28 settings, the banks, the gaps deselected, the buffers.
  void Initialize() override;
  // The DUT's map entry.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The image blocks.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Bank status and VFL context pages per DUT; all-0xFF image pages left
  // out.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, the banks' system blocks, then the contexts and maps.
  bool BadBlocksReadNotify() override;
  ~BBMgr_SAMSUNG_Pocketmory() override;

  void MakeVFLCxtLs(int dut, uint32_t bank);
  void MapBlocks();
  // Spare bytes of a built page; kind 0 bank status, 1 VFL context.
  void MakeSpareData(const unsigned char* page, unsigned char* spare, int kind);
  // Seven code bytes of 512 bytes.
  static void enc_reg(const unsigned char* data, unsigned char* ecc);
  // One step of the code register: the register after one message bit.
  static uint64_t enc_mult(uint64_t reg, uint32_t bit);
  // 1 when the block is not in the DUT's list, 0 when it is.
  int CheckInitialBad(uint32_t block, int dut) const;

  static constexpr uint32_t kParts = 7;
  static constexpr uint32_t kCxtBytes = 2012;
  static constexpr uint32_t kListEntries = 800;
  static constexpr uint32_t kStatusPage = 126;

  uint32_t m_dwPad[kParts];
  uint32_t* m_blockMap[MAX_SOCKET_NUM];
  unsigned char* m_dutPageBuf[MAX_SOCKET_NUM];
  unsigned char* m_blankPageBuf;
  uint32_t m_dwStart[kParts];
  uint32_t m_dwEnd[kParts];
  uint32_t m_dwLength[kParts];
  uint32_t m_dwOption[kParts];
  unsigned char* m_vflCxt[MAX_SOCKET_NUM][4];
  uint32_t m_bankStart[4];
  uint32_t m_bankOffset[4];
  uint32_t m_dwTotBankNum;
  const char* m_names[4 * kParts];

 private:
  uint32_t Divisor() const { return (m_dwOption[0] & 0x000F0000u) != 0 ? 2 : 1; }
  uint32_t BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }
  // Last block of a partition within a bank (an end of -1: the bank's last).
  uint32_t EndOf(uint32_t p) const;
  void SetMap(int dut, uint64_t logical, uint64_t physical);
  bool Report(int dut);

  uint32_t m_listCount[MAX_SOCKET_NUM][4];  // P4 and P7 bad blocks listed in each context
};
