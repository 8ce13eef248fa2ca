// Scheme 190 "Harman Multiple Partition style": the QMP partition layout
// (16 partitions in blocks, per-DUT maps, skipping inside each partition)
// with a special bad-block mark table of a fixed 64 entries.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

// The QMP layout's selection, shared by the schemes that copy it.
namespace qmpcopy {

// Deselects, from partition index 15 down to 0, the blocks outside the
// partitions' image ranges [Start, Start + Length): behind the last used
// partition and in front of each used one. tail16 = false keeps the blocks
// behind a used partition 16 as the host has them; commit = false makes no
// SectorEnableCommit. gap[i] receives the blocks deselected at index i.
void DeselectOutsidePartitions(QmpPartitionScheme& s, uint32_t gap[QmpPartitionScheme::kParts], bool tail16,
                               bool commit);

}  // namespace qmpcopy

class BBMgr_HarmanMPF : public QmpPartitionScheme {
 public:
  BBMgr_HarmanMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);

  // Settings, deselection outside the image ranges, the maps and, once, the
  // 64-entry mark table.
  void Initialize() override;
  int HasSpecialBBmark() override;
  ~BBMgr_HarmanMPF() override;

  uint32_t m_part_gap[kParts];

 protected:
  void InitializeLayout();
  void BuildMarkTableOnce();
};
