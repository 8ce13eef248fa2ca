// Common base of the two Voicemate2 schemes: the per-DUT management pages,
// the work space that holds the image's table blocks and their per-DUT
// copies, the buffer checks of Initialize, the entry and check-code writers
// of the management page, the area entries and area tables, and the page
// source. Each scheme places its own image and copy slots.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class Voicemate2Scheme : public BBMgr_Skip {
 public:
  // The device blocks.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Management page on page 0 of logical blocks 0 and 65; the DUT's table
  // copies for the blocks held in the work space; elsewhere the image.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~Voicemate2Scheme() override;

  // Entry index of the DUT's management page: the address of block.
  void Store_Address_Into_Managment_Block(int dut, uint32_t index, uint32_t block);
  // Check code of half 0 (bytes 0-127) or 1 (128-255) into its last 4 bytes.
  void Store_ECC_Into_Managment_Block(int dut, int half, uint32_t code);
  uint32_t tools_calculate_ecc(const unsigned char* data, uint32_t n);
  uint32_t Search_Valid_Block(int dut, uint32_t start);
  uint32_t Assign_Dynamic_Region(int dut, uint32_t start, uint32_t n);
  static uint8_t SwapByte(uint8_t v);

  // Address block size: main bytes of one block.
  uint32_t AddressBlockSize() const { return m_main_bytes * m_pages_per_blk; }
  uint32_t BlockBytes() const { return m_page_bytes * m_pages_per_blk; }

  // The block that carries the second management page.
  static constexpr uint32_t kMgmtBlock = 65;
  // Image blocks of an area held in the work space, as offsets from A(m).
  static constexpr uint32_t kAreaSlotBlocks[6] = {0, 1, 2, 3, 68, 69};

  unsigned char* m_mgmt_page[MAX_SOCKET_NUM];
  unsigned char* m_workspace_p;
  uint32_t m_main_bytes;
  uint32_t m_spare_bytes;
  uint32_t m_page_bytes;

 protected:
  // file names the scheme in raises.
  Voicemate2Scheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                   unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                   uint32_t value4, uint32_t value5, uint32_t markOffset, const char* file);

  unsigned char* Slot(uint32_t slot) const { return m_workspace_p + size_t{slot} * BlockBytes(); }
  // Work-space slot of a logical block's image copy; -1 when not held.
  virtual int ImageSlot(uint32_t block) const = 0;
  // DUT d's copy slot of an image slot.
  virtual uint32_t CopySlot(uint32_t imageSlot, int dut) const = 0;
  // The page size check, the management pages and a work space of at least
  // slots blocks; false after a raise.
  bool BuffersGet(uint32_t slots);
  // Block 65 selected and blocks gapFirst up to gapBlock deselected for
  // programming.
  void ProgramSelect(uint32_t gapFirst, uint32_t gapBlock);
  // Image block into work-space slot.
  void ImageRead(uint32_t block, uint32_t slot);
  // Reports each DUT on which an image block that holds data found no block
  // in its region; true when the host stops the job.
  bool DroppedBlocksReport();
  // The six held blocks of the area from block areaStart into slots slot on.
  void AreaImagesRead(uint32_t areaStart, uint32_t slot);
  // Every DUT's copy of an image slot made fresh from it.
  void CopiesReset(uint32_t imageSlot);
  // The DUT's two good pairs at the start of the area from block a.
  void AreaPairsAssign(int dut, uint32_t a, uint32_t pair[2]);
  // Block c of the area from block a; pairs[d] are DUT d's pair starts.
  void AreaTranslate(uint32_t c, uint32_t a, const uint32_t* const pairs[4], uint32_t physical[4]);
  // The six management entries of area m, first block a, pair starts pair.
  void AreaEntriesStore(int dut, uint32_t m, uint32_t a, const uint32_t pair[2]);
  // The DUT's bad blocks into the management page.
  void BadEntriesStore(int dut);
  // The three tables of the area held from slot on (pair table A(m)+0 / +2,
  // +1 / +3, +68 / +69 with its code block): every entry follows its
  // block's translation on each DUT.
  void AreaTablesPatch(uint32_t slot);
  // The table in slot (its code block in slot + 1): every entry moves into
  // block target[d] on DUT d.
  void TableMove(uint32_t slot, const uint32_t target[4]);

 private:
  const char* m_file;
};
