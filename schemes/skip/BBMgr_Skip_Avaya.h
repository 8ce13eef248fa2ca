// Scheme 267 "Skip Avaya": the skip layout of Skip Bad Blocks with a
// partition header written per socket into page 0 of block 0. The header
// (428 bytes, 32-bit values little-endian) is the magic 0xB005F1AD, the
// record count 9 and nine 28-byte records, one per partition "boot1" to
// "AvayaFS" from the QMP partition settings: start, length and span in bytes
// on that socket (a block is pages x main bytes), then the name. The page's
// spare area holds 0x85 0x19 at bytes 1-2 and the BCH code (t = 8) of each
// 512-byte quarter of the main area at bytes 3 + j x S/4. Blocks outside the
// partitions are kept out of programming, and the partitions must follow
// each other without a gap.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_Avaya : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  static constexpr int kParts = 16;
  static constexpr uint32_t kRecords = 9;
  static constexpr uint32_t kHeadBytes = 428;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_Skip_Avaya() override;

  // Builds the four headers from the partition settings and the sockets'
  // skip translation.
  void GenerateHead();

  uint32_t m_part_start[kParts] = {};               // "QMP Partition %d Start", -1 = not used
  uint32_t m_part_end[kParts] = {};                 // "QMP Partition %d End"
  uint32_t m_part_len[kParts] = {};                 // "QMP Partition %d Length"
  uint32_t m_part_gap[kParts] = {};                 // blocks deselected in front of each partition
  uint32_t m_blocksize = 0;                         // pages x main bytes
  unsigned char* m_head_page[MAX_SOCKET_NUM] = {};  // per DUT one page buffer, host memory
  unsigned char* m_head_buf = nullptr;              // the four headers, DUT d at 428d

 private:
  bool Used(int i) const { return m_part_start[i] != 0xFFFFFFFFu; }
  void Deselect(int64_t lo, int64_t hi);
  void DeselectOutsidePartitions();
};
