// The ground the FlashFX 3.0 schemes share: a reserved area of R blocks at
// the top of the device whose blocks replace the bad blocks below it, and
// two copies of the block-map page, each in page 0 of one of two adjacent
// map blocks. Logical blocks D = image blocks - R and D + 1 are the map
// blocks; the image's last R - 2 blocks are not programmed.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"
#include "schemes/ftl/DatalightBmp.h"

class DatalightV3Scheme : public BadBlockMgr {
 public:
  // file: the scheme's file name given with its raises.
  DatalightV3Scheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset, const char* file);

  // D and D + 1: the DUT's map blocks; below D the block itself, or the
  // replacement recorded in the DUT's list.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;  // D + 2
  uint32_t NumBlocksReadGet() override;  // D
  uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
  uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
  // Below D the image; page 0 of the map blocks the DUT's map page, their
  // other pages 0xFF.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The mark table, only when a 16-bit device was given one.
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~DatalightV3Scheme() override;

  // Replaces the bit at position by a parity bit (mode 1: odd parity over the
  // value); a position outside the value raises 553.
  void InsertParityBit(unsigned short& value, int mode, int position);
  void InsertParityBit(uint32_t& value, int mode, int position);

  uint32_t m_rba_start = 0;                           // first reserved block, B - R
  uint32_t m_rba_size = 0;                            // R
  uint32_t m_uba_start = 0;                           // first block of the image area, 0
  uint32_t m_data_blks = 0;                           // D
  uint32_t m_page_bytes = 0;                          // main + spare bytes of a page
  unsigned char* m_bmp_page[MAX_SOCKET_NUM][2] = {};  // per DUT and copy, heap
  unsigned char* m_ff_page = nullptr;                 // one page of 0xFF, heap
  unsigned short* m_spec_bbmark = nullptr;            // 9 words of host memory, 16-bit devices
  uint32_t m_last_blk = 0;                            // B - 1
  uint32_t m_bmp_blk[MAX_SOCKET_NUM] = {};            // per DUT the lower map block

 protected:
  // Empties the bad-block lists, sets up the page buffers and a reserve of r
  // blocks, and checks that the image lies on the device and holds the
  // reserve and at least minData blocks in front of it. False after a raise.
  bool ReservedAreaInit(uint32_t r, uint32_t minData);
  // Sets D and enables the two map blocks.
  void MapBlocksEnable();
  // The mark table of a 16-bit device: no code at positions 1 and 3-5.
  void SpecialMarkAlloc();
  // "Max user data size = %d bytes" to the event log.
  void UserDataSizeLog();
  // Both map pages of every DUT with the map appended from the top (see
  // dlbmp::AppendedMapBuild; at most appendLimit entries are appended), each
  // finished by MapPageFinish. Non-zero when the host answered stop.
  int AppendedMapPagesBuild(const dlbmp::Header& header, uint32_t fsStart, bool relativeEntries,
                            uint32_t appendLimit);
  // Adds what a scheme puts into a built map page besides header and map.
  virtual void MapPageFinish(unsigned char* /*page*/) {}

  const char* m_file;
};
