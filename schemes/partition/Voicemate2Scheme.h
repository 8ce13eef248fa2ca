// Common base of the two Voicemate2 schemes: the per-DUT management pages,
// the work space that holds the image's table blocks and their per-DUT
// copies, the buffer checks of Initialize, and the entry and check-code
// writers of the management page.
#pragma once

#include <cstdint>

#include "badblock/BBMgr_Skip.h"

class Voicemate2Scheme : public BBMgr_Skip {
 public:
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
  // The page size check, the management pages and a work space of at least
  // slots blocks; false after a raise.
  bool BuffersGet(uint32_t slots);
  // Block mgmtBlock selected and blocks gapFirst up to gapBlock deselected
  // for programming.
  void ProgramSelect(uint32_t mgmtBlock, uint32_t gapFirst, uint32_t gapBlock);

 private:
  const char* m_file;
};
