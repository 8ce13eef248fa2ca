// Scheme 182 "NComputing L300 0.4".
//
// The mark table has the mark code at entry 0 (5 for 512-byte pages on an
// 8-bit bus) and at "BB Mark position" on either bus width.
#include "schemes/partition/BBMgr_NC_L300_04.h"

#include <cstdio>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_NC_L300_04, 182, "NComputing L300 0.4", "BBMgr_NC_L300_04");

namespace {

const char kFile[] = "BBMgr_NC_L300_04";
constexpr uint32_t kRequiredGoodBlock = 7;

}  // namespace

BBMgr_NC_L300_04::BBMgr_NC_L300_04(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset)
    : Qmp21PartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                           flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  m_file_name = kFile;
  m_mark_word_index = false;
}

BBMgr_NC_L300_04::~BBMgr_NC_L300_04() {
  plat::DebugPrintf("BBMgr_NC_L300_04: dtor\n");
}

void BBMgr_NC_L300_04::MapFirstPartition(int dut) {
  // Every block of the partition, End included, and the image blocks the
  // offset moves behind End; blocks outside the device are never written.
  uint32_t* map = m_blk_map[dut];
  uint32_t first = 0, last = 0;
  if (map == nullptr || m_part_start[0] == partmap::kUnusedPartition || !WalkRange(0, first, last)) return;
  for (uint32_t lb = first; lb <= last; ++lb) {
    const uint32_t p = lb - m_data_offset_blks;
    map[lb] = Listed(dut, p) ? partmap::kUnmapped : p;
  }
}

void BBMgr_NC_L300_04::MapBlocks() {
  if (m_part_start == nullptr) return;
  std::vector<unsigned char> reported(m_max_parts, 0);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] != nullptr) {
      for (uint32_t b = 0; b < m_dev_blocks; ++b) m_blk_map[d][b] = partmap::kUnmapped;
    }
    MapFirstPartition(d);
    for (uint32_t j = 0; j < m_max_parts; ++j) m_part_bad_cnt[d][j] = 0;
    for (uint32_t j = 0; j < m_max_parts; ++j) reported[j] = 0;

    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
    for (uint32_t j = 1; j < m_max_parts; ++j) {
      const uint32_t start = m_part_start[j];
      const uint32_t end = m_part_end[j];
      if (start == partmap::kUnusedPartition) continue;
      uint32_t bad = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        if (start <= list[i].dwBadBlk && list[i].dwBadBlk <= end) ++bad;
      }
      m_part_bad_cnt[d][j] = bad;
      if (bad > m_part_size[j] - m_part_len[j]) {
        ReportShort(j, d);
        reported[j] = 1;
      }
      if (Listed(d, kRequiredGoodBlock)) {
        char msg[64];
        snprintf(msg, sizeof msg, "Block#7 is bad on DUT%d \n", SocketNumChange(d + 1));
        DutUnusable(d, msg);  // goes on whatever the host answers
      }
      if (end >= m_dev_blocks) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
        return;
      }
      if (static_cast<int32_t>(start) < 0) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: logBlock>=0");
        return;
      }
      if (static_cast<int32_t>(start) > static_cast<int32_t>(end)) continue;
      WalkPartition(d, j, true);
    }
    // Image blocks that found no good block inside their partition are
    // unmapped; the DUT is reported when the count did not already do so.
    for (uint32_t j = 1; j < m_max_parts; ++j) {
      if (m_part_start[j] == partmap::kUnusedPartition ||
          static_cast<int32_t>(m_part_start[j]) > static_cast<int32_t>(m_part_end[j]))
        continue;
      if (UnmapOutside(d, j) && reported[j] == 0) ReportShort(j, d);
    }
  }
}
