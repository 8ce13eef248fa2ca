// Scheme 183 "Skip in Partitions with Table": bad blocks are skipped in
// pairs (an even block and the next; a pair holding a bad block is skipped
// whole). The device has a reserved area [0, T), a table partition from T
// and a free area of F blocks at its end. The first eight blocks of the
// table partition carry, patched into the image's pages, each DUT's physical
// places of the data pairs and its counts, with a 13-byte BCH parity per
// 512-byte sector. The page format needs 4096-byte main areas with at least
// 128 spare bytes; other devices are refused.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
 public:
  BBMgr_Skip_Partition_Table(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset);

  // Buffers, maps, the four settings and the deselection of the reserved
  // area; the base last.
  void Initialize() override;
  // physical[d] = the map entry of DUT d.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the device less the free area.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The table pages of logical blocks T .. T + 7, per DUT; elsewhere the
  // image's page.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image's place: read data land in the slice unchanged.
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check, then the maps and the counts.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Skip_Partition_Table() override;

  // Rebuilds the four maps from the DUTs' lists.
  void MapBlocks();
  // The BCH parity of 515 message bytes, bytes exchanged in pairs and the
  // last three reversed, each byte least significant bit first.
  void Ecc_13B_BCH(const unsigned char* data, unsigned char* parity, uint32_t length);
  // value & 0xFFFF little-endian, then two zero bytes.
  static void UpdateInfo(unsigned char* place, uint32_t value);
  static void Swap2BEdian(unsigned char* buffer, uint32_t count);
  static void Swap3BEdian(unsigned char* buffer, uint32_t count);

  // True when the page of the logical block is a table page.
  bool IsTablePage(uint32_t block, uint32_t page) const;
  // True for the even page holding the last group and the free-area list.
  bool IsLastGroupPage(uint32_t block, uint32_t page) const;

  static constexpr uint32_t kMainBytes = 4096;
  static constexpr uint32_t kSpareMin = 128;
  static constexpr uint32_t kTableBlocks = 8;
  static constexpr uint32_t kGroups = 236;  // groups of 16 data blocks covered

  uint32_t* m_blk_map[MAX_SOCKET_NUM];
  unsigned char* m_page_buf[MAX_SOCKET_NUM];
  uint32_t m_dwDevPartitionSt[2];
  uint32_t m_dwDevPartitionLen[2];
  uint32_t m_data_start;   // S: first logical block of the data partition
  uint32_t m_free_blocks;  // F: blocks of the free area at the device end
  uint32_t m_good_cnt[MAX_SOCKET_NUM];
  uint32_t m_bad_pair_cnt[MAX_SOCKET_NUM];
  uint32_t m_free_pairs[MAX_SOCKET_NUM];

 private:
  void BuildTablePage(int dut, uint32_t block, uint32_t page, unsigned char* buf);
  // The pair entry of a logical block on a DUT (unmapped beyond the map).
  uint32_t Pair(int dut, uint64_t logical) const;
  void SectorParity(unsigned char* page, uint32_t sector);
};
