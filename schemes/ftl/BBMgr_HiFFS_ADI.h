// Scheme 163 "ADI With HiFFS System": the image keeps its block order; an
// 8-block boot area at the device start skips its bad blocks; each DUT's
// other bad blocks are replaced from the top of a reserved area at the
// device's end, whose lowest good blocks hold the copies ("HiFFS Version",
// default 2) of the map that tells the target which block replaces which.
// A copy is one or more map pages of 120 entries, each with a line and
// column code of its first 512 bytes and a code of its spare bytes.
//
// The map copies follow the image's blocks (logical blocks from the image's
// block count less the reserved area), so that they land on the copies'
// blocks whatever the image size.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_ADI_HiFFS : public BadBlockMgr {
 public:
  BBMgr_ADI_HiFFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);

  // Settings, tables and buffers, the boot padding deselected and the map
  // blocks selected.
  void Initialize() override;
  // Boot blocks on the boot map, map copies on their blocks, replaced bad
  // blocks on their replacements.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The image blocks before the reserved area plus the map copies.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Main words plus the spare words (always on map blocks).
  uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
  // The image's pages, and the map pages on the map copies.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, the boot-area check, then the boot map and the map.
  bool BadBlocksReadNotify() override;
  // Nothing.
  void NewImageDataNotify() override;
  ~BBMgr_ADI_HiFFS() override;

  // The map table and the replacements of every DUT; true when a host
  // answered stop.
  virtual bool BMPBufferGenerate();

  void BootLoaderBlockMapGenerate();
  // Spare bytes 0-15 of a map page.
  void SetSpareAreaValues(const unsigned char* page, unsigned char* spare);
  // Inverted line and column code of 512 bytes, packed by the bus width.
  void MakeECC(const unsigned char* data, unsigned char* ecc);
  // Three code bytes of six spare bytes.
  static void ECC_SpareGen(const unsigned char* bytes, unsigned char* ecc);
  // width 2: each 16-bit pair exchanged; width 4: each 4-byte group reversed.
  static void SwapEndianBuff(unsigned char* buffer, uint32_t bytes, uint32_t width);

  static constexpr uint32_t kEntriesPerPage = 120;
  static constexpr uint32_t kFree = 0x00FFFFFFu;
  static constexpr uint32_t kBad = 0x00FFFFF9u;
  static constexpr uint32_t kMapBlock = 0x00FFFFFCu;

  uint32_t m_rbaStart;
  uint32_t m_rbaSize;
  uint32_t m_imageBlkCnt;
  uint32_t m_pageBytes;
  uint32_t m_rbaEntries;
  uint32_t* m_rbaTable[MAX_SOCKET_NUM];
  unsigned char* m_blankPage;
  unsigned char* m_mapPage[MAX_SOCKET_NUM];
  uint32_t* m_bootMap[MAX_SOCKET_NUM];
  uint32_t* m_mapBlkList[MAX_SOCKET_NUM];
  uint32_t m_bootBlocks;
  uint32_t m_bootCodeBlocks;
  uint32_t m_mapBlocks;

 private:
  uint32_t PagesPerCopy() const { return (m_rbaEntries + kEntriesPerPage - 1) / kEntriesPerPage; }
  bool Report(int dut);
};
