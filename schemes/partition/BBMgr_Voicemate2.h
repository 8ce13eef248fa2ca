// Scheme 51 "Voicemate2": a whole-device image on the fixed region map of
// its target system. Bad blocks are skipped inside each region; seven pairs
// and a triple of consecutive good blocks float from block 65; three areas
// of 398 blocks below a 330-block tail each start with two good pairs. Page 0
// of logical blocks 0 and 65 carries a per-DUT management page recording
// where each region landed and the DUT's bad blocks, and the address tables
// of the image (blocks 79 and A(m)+0, +1, +68) are rewritten per DUT to point
// at the blocks actually used, each entry with its 4-byte check code.
//
// Logical blocks 82-191 have no place of their own in the map (they all
// translate to block 192): they are taken out of the program job so that
// block 192 holds image block 192 only. An image block that its region has
// no good block left for on a DUT is left out there.
#pragma once

#include <cstdint>

#include "schemes/partition/Voicemate2Scheme.h"

class BBMgr_Voicemate2 : public Voicemate2Scheme {
 public:
  BBMgr_Voicemate2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                   unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                   uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  // Page buffers, work space with the image's table blocks, block 65
  // selected and blocks 82-191 deselected for programming, the base last.
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The device blocks.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // Management page on page 0 of logical blocks 0 and 65; the DUT's table
  // copies for the blocks held in the work space; elsewhere the image.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // Fresh pages with the fixed entries, fresh table copies.
  void NewDevicesNotify() override;
  // The base check, then regions, management pages and table copies.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Voicemate2() override;

  // First block of area m.
  uint32_t AreaStart(uint32_t m) const { return m_dev_blocks - 1524 + 398 * m; }

  static constexpr uint32_t kAreas = 3;
  static constexpr uint32_t kSlots = 100;
  // Image blocks of an area held in the work space, as offsets from A(m).
  static constexpr uint32_t kAreaSlotBlocks[6] = {0, 1, 2, 3, 68, 69};

  uint32_t m_region[MAX_SOCKET_NUM][8];             // P1..P7, T
  uint32_t m_area_pair[MAX_SOCKET_NUM][kAreas][2];  // D(m), E(m)

 private:
  // Work-space slot of a logical block's image copy; -1 when not held.
  int ImageSlot(uint32_t block) const;
  // DUT d's copy slot of an image slot.
  uint32_t CopySlot(uint32_t imageSlot, int dut) const;
  void BuildPage(int dut);
  void PatchTables();
};
