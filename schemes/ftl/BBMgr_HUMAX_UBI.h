// Scheme 250 "HUMAX UBI Style": the image carries its own partition table in
// its first block (never programmed). Each partition's data blocks go, with
// bad blocks skipped, onto its own physical range. A UBI partition also
// gets its blank eraseblocks (physical size less data size) as logical
// blocks behind the data of all partitions; every empty eraseblock of a UBI
// partition, in its data or among the blank blocks, receives an
// erase-counter header page in page 0 with a CRC-32 and a BCH code in the
// spare area, and nothing in its other pages.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_HUMAXUBI : public BBMgr_Qualcomm {
 public:
  static constexpr uint32_t kMaxParts = 15;

  struct PartEntry {
    uint32_t LStart;  // first logical block of the data, header block not counted
    uint32_t LSize;   // data blocks in the image
    uint32_t PStart;  // first physical block
    uint32_t PSize;   // physical blocks
  };
  struct BlankRange {
    uint32_t start;  // first blank logical block
    uint32_t end;    // behind the last one
  };

  BBMgr_HUMAXUBI(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);

  // Reads the image header, sets the selection, builds the header pages.
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  // Image pages, with the header page in page 0 of empty UBI eraseblocks.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_HUMAXUBI() override;

  void MapBlocks();
  // The spare code of a header page: per 512-byte sector of the main area
  // 7 bytes at spare offset 9 + 16s.
  void CalculateSpareData(unsigned char* page, unsigned char* spare);
  // 7 code bytes over 521 message bytes.
  static void CalculateECC(const unsigned char* message, unsigned char* ecc);
  static uint32_t SwapEndian(uint32_t value);
  static void SwapEndianBuff(unsigned char* buffer, uint32_t n);
  static void SwapBuff(unsigned char* buffer, uint32_t n);

  uint32_t* m_dwBlockMap[4];            // per DUT: physical block per logical block
  unsigned char* m_ec_page[kMaxParts];  // per UBI partition: its header page
  unsigned char* m_blank_page;          // one erased page, the blank reference
  PartEntry m_part_tbl[kMaxParts];
  BlankRange m_Blank_info[kMaxParts];
  uint32_t m_num_partitions;     // as the image header gives it
  uint32_t m_tot_img_blks;       // T: behind the last blank block
  uint32_t m_tot_real_img_blks;  // T_r: behind the last data block
  unsigned char IsUBIFS[kMaxParts];
  uint32_t blankdatacheck;   // 1: the current block is empty and got the header page
  uint32_t currentblocknum;  // the block blankdatacheck refers to
  uint32_t m_hdr_blks;       // image header blocks in front of the partitions

 private:
  void ReadImage(uint64_t offset, void* buffer, uint32_t bytes);
  void BuildEcPage(uint32_t i);
  void* AllocPage(uint32_t bytes);
  bool IsUbi(uint32_t i) const { return IsUBIFS[i] == 1; }
  bool Listed(int dut, uint32_t block) const;
  bool Unmapped(int dut, uint32_t logical) const;

  // Table entries in use: those in front of the first one without data.
  uint32_t m_used_parts;
};
