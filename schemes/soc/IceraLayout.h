// Common ground of the ICERA modem layouts. Blocks 0 to H - 1 are header
// copies (page 0 a header record with the boot-code copies' physical blocks
// and a checksum, page 1 the DUT's bad-block bitmap, both with a code per
// 528-byte chunk in the spare area); then C boot-code copies of B blocks,
// skipped over bad blocks from H, with spare blocks up to the file-system
// start F; then up to five file-system partitions, each skipped from its own
// start with a bad-block reserve behind its data. The bitmap pages are read
// back as the table scan of a device programmed before. A scheme adds the
// chunk code of its pages and the check of the pages read back.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class IceraLayout : public BadBlockMgr {
 public:
  static constexpr int kFsPartitions = 5;

  // Source file and lines named in the scheme's raises.
  struct RaiseSites {
    const char* file;
    uint16_t headerAllowance;
    uint16_t overlap;
    uint16_t fsStart;
    uint16_t imageSize;
    uint16_t ubaInRba;
    uint16_t infoBuffer;
  };

  IceraLayout(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
              uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
              uint32_t markOffset, const RaiseSites& sites);
  // Settings, partitions and their reserves, page buffers and the selection.
  void Initialize() override;
  // Identity below H, skip from H below F, then skip from the start of the
  // block's partition (F when it lies in none).
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // L: the smaller of the image blocks and the device blocks less the allowance.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, then the header, boot and partition allowances per DUT.
  bool BadBlocksReadNotify() override;
  // 1 when bad header blocks are tolerated.
  bool BBMDisturbBlankCheck() override;
  // Table scan over the header copies' bitmap pages.
  int BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  int BB_TableGetNumPages() override;
  // Once every copy is read: a DUT whose failed copies do not exceed the
  // tolerated bad header blocks keeps the bitmaps of the copies that
  // checked. Each other DUT is reported failing by itself (socket failure
  // READ, with its reason in the event log) while any DUT's table checks;
  // with "bad block detection" 2 or more any such DUT instead sends the
  // whole scan back to the bad-block marks (result 0), as does a scan in
  // which no DUT's table checks.
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;
  // Returns the page buffers and the bad-block info to the host.
  ~IceraLayout() override;

  // Index of the partition in use that holds the block; -1 when none does.
  int FindFSPartition(uint32_t block);
  static uint32_t CalculateChecksumI4(const unsigned char* data, int32_t len);

  int32_t m_last_table_page = -1;             // last header copy read back in this scan
  unsigned char* m_BadBlockInfo_p = nullptr;  // one byte per block, bit d = bad on DUT d
  uint32_t m_dwNumHeaderCpy = 4;              // H
  uint32_t m_dwMaxBBallowedWithinHeaderArea = 0;
  uint32_t m_dwBootCodeBlocks = 1;      // B
  uint32_t m_dwBootCodeCopies = 4;      // C
  uint32_t m_dwImageFSStartBlock = 16;  // F
  uint32_t m_fs_part_start[kFsPartitions] = {};
  uint32_t m_fs_part_blocks[kFsPartitions] = {};
  int32_t m_fs_part_bb_max[kFsPartitions] = {};
  uint32_t m_boot_spare_blks = 0;  // F - (H + B * C)
  unsigned char* m_header_page[MAX_SOCKET_NUM] = {};
  unsigned char* m_bitmap_page[MAX_SOCKET_NUM] = {};
  unsigned char* m_work_page[MAX_SOCKET_NUM] = {};
  // Per DUT in this scan: header copies whose bitmap page did not check,
  // how many of those were erased, and the first of them.
  uint32_t m_copies_failed[MAX_SOCKET_NUM] = {};
  uint32_t m_copies_erased[MAX_SOCKET_NUM] = {};
  int32_t m_first_failed_copy[MAX_SOCKET_NUM] = {};

 protected:
  // The work page: a copy of src with its chunk codes, in buffer order.
  virtual void EccPage(int dut, const unsigned char* src) = 0;
  // Writes the fields a scheme adds to the header record (device order),
  // before the checksum is taken.
  virtual void HeaderFieldsAdd(unsigned char* /*record*/, int /*dut*/) {}
  // Physical block of the logical boot-area block on the DUT.
  uint32_t BootBlockPhysical(uint32_t logical, int dut);
  // ORs the bitmap of a page read back from the DUT (bus words in src) into
  // the bad-block info; uses the DUT's work page.
  void BitmapPageMerge(int dut, unsigned char* src);
  // A header copy whose bitmap page (as read, page) did not check on the
  // DUT: counted, one with an erased main area also as such, and left out of the DUT's
  // bad-block info.
  void CopyFailed(int dut, int index, const unsigned char* page);

  const RaiseSites m_sites;

 private:
  bool PartitionInUse(int k);
  void BuildHeader(int dut, const unsigned char* image, uint32_t copy);
  void BuildBitmap(int dut);
};
