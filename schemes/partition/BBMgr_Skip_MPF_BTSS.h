// Scheme 237 "Skip MPF BTSS": the QMP partition layout (16 partitions in
// blocks, skipped per DUT, only the image ranges and block 0 programmed),
// plus a per-DUT bad-block table written three times into pages 0-2 of
// logical block 0 and a "STAT" page into its page 3. Both pages carry a
// CRC-16 in the main area and a 13-byte BCH parity per 512-byte sector in
// the spare area. The pages are built at every power-up from that power-up's
// lists, in the host's work space.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_MPF_BTTS : public QmpPartitionScheme {
 public:
  BBMgr_MPF_BTTS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);

  // The 64 mandatory settings, the program selection, the work space and
  // the maps.
  void Initialize() override;
  // Block 0 pages 0-2: the DUT's table page; page 3: its STAT page; every
  // other page the image's.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The maps (unless the base check stops the power-up), then always the
  // four DUTs' pages.
  bool BadBlocksReadNotify() override;
  ~BBMgr_MPF_BTTS() override;

  // Geometry of the page formats: four 512-byte sectors and 64 spare bytes.
  static constexpr uint32_t kMainBytes = 2048;
  static constexpr uint32_t kSpareBytes = 64;
  static constexpr uint32_t kSectorBytes = 512;
  // Work space: a table page and a STAT page per DUT, at least 0x4200 bytes.
  static constexpr uint32_t kWorkSpaceMin = 0x4200;
  // Listed blocks the table page has room for.
  static constexpr uint32_t kTableRoom = (kMainBytes - 8) / 2;

  uint32_t m_main_bytes;
  uint32_t m_spare_bytes;
  uint32_t m_page_bytes;
  uint32_t m_block_bytes;
  uint32_t m_part_attr[kParts];          // read and kept; changes nothing
  const char* m_part_attr_name[kParts];  // "QMP Partition n Attribute"
  uint32_t m_workspace_size;
  unsigned char* m_workspace_p;

  // Table page of DUT d in the work space; its STAT page follows it.
  unsigned char* TablePage(int dut) const;
  unsigned char* StatPage(int dut) const;

 private:
  void ReadSettings();
  void SelectForProgramming();
  void BuildPages();
  // 16-bit value big-endian at a work-space offset.
  void PutWordIntoWorkspace(uint16_t value, uint32_t offset);
  void SetWorkSpace_FF();
  static uint16_t CalcCRC(const unsigned char* data, uint32_t length);
  // The BCH parity of the four main-area sectors into the page's spare area.
  void CalcECC(unsigned char* page);
};
