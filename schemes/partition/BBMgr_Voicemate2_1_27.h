// Scheme 65 "Voicemate2", the layout with 4 or 5 language areas: a
// whole-device image on the fixed region map of its target system, the
// setting "Voicemate2 - language cnt" giving the number L of 398-block areas
// that end at the device's end. Bad blocks are skipped inside each region; a
// single block, seven pairs and two quadruples of consecutive good blocks
// float from block 65; each area starts with two good pairs. Page 0 of
// logical blocks 0 and 65 carries a per-DUT management page recording where
// each region landed and the DUT's bad blocks, and the address tables of the
// image (blocks 80, 84 and A(m)+0, +1, +68) are rewritten per DUT to point at
// the blocks actually used, each entry with its 4-byte check code.
//
// Logical blocks 88-127 have no place of their own in the map (they all
// translate to block 128): they are taken out of the program job so that
// block 128 holds image block 128 only. An image block that its region has
// no good block left for on a DUT is left out there.
#pragma once

#include <cstdint>

#include "schemes/partition/Voicemate2Scheme.h"

class BBMgr_Voicemate2_1 : public Voicemate2Scheme {
 public:
  BBMgr_Voicemate2_1(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  // The area count, page buffers, work space with the image's table blocks,
  // block 65 selected and blocks 88-127 deselected, the base last.
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // Fresh pages with the fixed entries, fresh table copies.
  void NewDevicesNotify() override;
  // The base check, then regions, management pages and table copies.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Voicemate2_1() override;

  // First block of area m.
  uint32_t AreaStart(uint32_t m) const { return m_dev_blocks - 398 * m_language_cnt + 398 * m; }

  static constexpr uint32_t kAreasMax = 5;
  // Indices of the region starts.
  enum : uint32_t { kX0 = 0, kP1 = 1, kQ = 8, kR = 9 };

  uint32_t m_region[MAX_SOCKET_NUM][10];               // X0, P1..P7, Q, R
  uint32_t m_area_pair[MAX_SOCKET_NUM][kAreasMax][2];  // D(m), E(m)
  uint32_t m_language_cnt;

 private:
  int ImageSlot(uint32_t block) const override;
  uint32_t CopySlot(uint32_t imageSlot, int dut) const override;
  void BuildPage(int dut);
  void PatchTables();
};
