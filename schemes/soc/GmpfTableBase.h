// Common ground of the generic MPF NFC table schemes (173/270, 220, 234,
// 252): the 16 QMP partitions, the per-DUT block maps, the table page
// buffers and the table scan over page 0 of the device's four top blocks.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Qualcomm.h"

class GmpfTableBase : public BBMgr_Qualcomm {
 public:
  static constexpr uint32_t kParts = 16;

  // file: the scheme's file name in raises.
  GmpfTableBase(const char* file, uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                uint32_t value5, uint32_t markOffset);
  // Frees the maps, table pages, mark table and read-back table; the scheme
  // writes its own destructor line first.
  ~GmpfTableBase() override;

  // The DUT's map entry; a logical block past the device raises 552.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  // The table scan over page 0 of the four top blocks.
  int BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  int BB_TableGetNumPages() override;
  // The blocks the tables read back mark bad; a DUT without a table among
  // DUTs with one fails.
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;

  using BBMgr_Qualcomm::BlockNumTranslate;

  bool IsPartitionUsed(uint32_t partition) const;
  // Exchanges the two bytes of every pair.
  void SwapEndianBuff(unsigned char* buffer, uint32_t bytes);
  // Read-back entries (one 16-bit value per bus word) into page bytes: width
  // 16 two bytes per entry as the bus word holds them, width 8 the low byte;
  // width 0 = the bus width, 0 words = one page.
  void Flexmemcpy(unsigned char* dst, const unsigned short* src, uint32_t words, unsigned char width);

  uint32_t m_part_start[kParts] = {};       // first block; 0xFFFFFFFF = unused
  uint32_t m_part_end[kParts] = {};         // last block, inclusive
  uint32_t m_part_len[kParts] = {};         // blocks programmed
  uint32_t m_part_span[kParts] = {};        // end - start + 1
  uint32_t m_part_bad_cnt[4][kParts] = {};  // per DUT: listed bad blocks in [start, end]
  uint32_t* m_blk_map[4] = {};              // per DUT: physical block per logical block
  unsigned short* m_bb_mark_tbl = nullptr;  // special bad-block mark table, 64 codes
  unsigned char* m_bbt_page[4] = {};        // per DUT: the table page
  int m_bbt_found_idx = -1;                 // last table page found in the scan; -1 none
  unsigned char* m_bbt_info = nullptr;      // per block: bit d = bad on DUT d by the tables read back
  uint32_t m_bbt_found_blk[4] = {};         // per DUT: block its table was found in; 0 none
  char m_msg[160] = {};                     // text of the event-log lines

 protected:
  static constexpr int kTablePages = 4;

  void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The mark table from "Special BB Mark Valid", "Bad Block Marker Offset"
  // and "Bad Block Mark Masks"; without memory for it it raises when
  // raiseIfNoMemory says so, else stays without one.
  void BuildMarkTable(bool raiseIfNoMemory);
  // The 16 partitions' Start, End and Length settings, each used one checked
  // against the device and the one before it; lengthFault is the message of
  // a Length beyond the partition.
  void ReadPartitions(const char* lengthFault);
  // The skip walk of one partition over the DUT's ascending bad-block list
  // (cnt entries): each logical block of [start, end] onto the next good
  // block; one whose good blocks ran out stays unmapped. True when an image
  // block (below start + Length) stayed unmapped.
  bool SkipWalk(uint32_t* map, const BadBlkTable* list, uint32_t cnt, uint32_t partition);

  const char* m_file;
};
