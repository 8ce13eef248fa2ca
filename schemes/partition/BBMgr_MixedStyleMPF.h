// Scheme 156 "Mixed style Multiple Partition": up to 16 partitions from the
// numbered QMP partition settings, each with its own bad-block style:
//   0 "None": image block n on the partition's n-th block; its pages are
//     left out on a DUT where that block is bad;
//   1 "skip bb": skipped forwards from the partition's first block;
//   2 "BB map skip": a bad-block table partition placed backwards from the
//     partition's last block, skipping bad blocks;
//   3 "BB map none": a bad-block table partition placed 1:1.
// The table has two bits per block (11 good, 00 bad), a signature in the
// spare bytes and a Reed-Solomon parity over GF(2^10) in every 528-byte
// sector. It is generated per DUT from the scan's lists when programming
// and read back as the bad-block information at power-up (TABLE scan).
//
// An image block that finds no good block inside its own partition on a DUT
// is unmapped there (never placed in the next partition or past the device).
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
 public:
  static constexpr uint32_t kParts = 16;
  static constexpr uint32_t kNoPartition = 16;
  static constexpr uint32_t kSectorBytes = 528;
  static constexpr uint32_t kBlocksPerSector = 2048;

  BBMgr_MixedStyleMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Buffers, settings, data starts, the program selection and the table
  // sizes.
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the device and the image blocks.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The image page, exchanged between block 0 and the BB-map block while
  // programming; left out on DUTs where a 1:1 block is bad; table pages
  // built per DUT.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image's place: read data land in the slice unchanged.
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check, then the allowance of every partition on every DUT.
  bool BadBlocksReadNotify() override;
  // True when a partition in use writes bad blocks 1:1 (style 0 or 3).
  bool BBMDisturbBlankCheck() override;
  // TABLE with a table partition, else DEFAULT.
  int BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  int BB_TableAnalyzeResult(int index, unsigned short** data) override;
  int BB_TableGetNumPages() override;
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;
  ~BBMgr_MixedStyleMPF() override;

  // Backward skip from last: on each DUT, logical moved down by the bad
  // blocks between it and last, to a fixpoint. A DUT whose block would lie
  // below first is unmapped.
  virtual void Skip_Rev(uint32_t logical, uint32_t physical[4], uint32_t last);

  // Partition of a logical block; kNoPartition when none.
  uint32_t FindPartition(uint32_t block) const;
  bool IsPartitionUsed(uint32_t partition) const;
  // First logical block of a partition's image data and the first device
  // block the data is laid from.
  uint32_t DataFirst(uint32_t partition) const;
  uint32_t PlaceFirst(uint32_t partition) const;
  // Builds DUT dut's table page of page index page into buf (data order).
  void BuildTablePage(int dut, uint32_t nominal, uint32_t page, unsigned char* buf);
  // Sectors of 528 bytes in a page.
  uint32_t Sectors() const { return m_pagebuf_sz_bytes / kSectorBytes; }
  // First block of sector s of table page index page.
  uint64_t SectorFirstBlock(uint32_t page, uint32_t s) const {
    return uint64_t{page} * m_mainarea_sz_bytes * 4 + uint64_t{kBlocksPerSector} * s;
  }

  uint32_t m_data_start[kParts];
  uint32_t m_first[kParts];
  uint32_t m_last[kParts];
  uint32_t m_length[kParts];
  uint32_t m_style[kParts];
  uint32_t m_maxbb[kParts];
  unsigned char* m_table_buf[MAX_SOCKET_NUM];
  int32_t m_BBTablepages;
  int32_t m_BBTablepagesPerBlock;
  int32_t m_last_good_page[MAX_SOCKET_NUM];
  unsigned char* m_BadBlockInfo_p;
  uint32_t m_rs_n;
  uint32_t m_rs_k;
  uint32_t m_rs_t;
  uint32_t m_rs_g[9];
  uint32_t m_bbmark_location;
  uint16_t m_bbmarkmask;
  uint32_t m_bbmap_block;
  unsigned char* m_swap_buf;
  bool m_no_padding[kParts];
  int m_disturb;  // -1 until the first BBMDisturbBlankCheck

 private:
  // Block 0 and the BB-map block change places while programming.
  bool Exchanging() const;
  uint32_t Exchanged(uint32_t block) const;
  bool AnyStyle(uint32_t a, uint32_t b) const;
  // Partition and nominal block of a logical block; kNoPartition when none.
  uint32_t Nominal(uint32_t block, uint32_t& partition) const;
};
