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

  // Page buffers, work space with the image's table blocks, block 65
  // selected and blocks 82-191 deselected for programming, the base last.
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // Fresh pages with the fixed entries, fresh table copies.
  void NewDevicesNotify() override;
  // The base check, then regions, management pages and table copies.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Voicemate2() override;

  // First block of area m.
  uint32_t AreaStart(uint32_t m) const { return m_dev_blocks - 1524 + 398 * m; }

  static constexpr uint32_t kAreas = 3;
  static constexpr uint32_t kSlots = 100;

  uint32_t m_region[MAX_SOCKET_NUM][8];             // P1..P7, T
  uint32_t m_area_pair[MAX_SOCKET_NUM][kAreas][2];  // D(m), E(m)

 private:
  int ImageSlot(uint32_t block) const override;
  uint32_t CopySlot(uint32_t imageSlot, int dut) const override;
  void BuildPage(int dut);
  void PatchTables();
};
