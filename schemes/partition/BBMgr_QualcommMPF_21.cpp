// Scheme 115 "Qualcomm Multiple Partition v2.1".
//
// The map of a partition skips the runs of listed bad blocks from Start on;
// bad blocks below Start never shift it. The mark table has the mark code
// at entry 0 (5 for 512-byte pages on an 8-bit bus) and at "BB Mark
// position", counted in bytes, so halved on a 16-bit bus.
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF_21, 115, "Qualcomm Multiple Partition v2.1", "BBMgr_QualcommMPF_21");

namespace {

const char kFile[] = "BBMgr_QualcommMPF_21";

}  // namespace

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                           FlashProgAPI* flashapi_p, unsigned char data_width,
                                           uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                           uint32_t value5, uint32_t markOffset)
    : Qmp21PartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                           flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  m_file_name = kFile;
  m_mark_word_index = true;
}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() {
  plat::DebugPrintf("BBMgr_QualcommMPF_21: dtor\n");
}

void BBMgr_QualcommMPF_21::MapBlocks() {
  if (m_part_start == nullptr) return;
  std::vector<unsigned char> reported(m_max_parts, 0);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] != nullptr) {
      for (uint32_t b = 0; b < m_dev_blocks; ++b) m_blk_map[d][b] = partmap::kUnmapped;
    }
    for (uint32_t j = 0; j < m_max_parts; ++j) m_part_bad_cnt[d][j] = 0;
    for (uint32_t j = 0; j < m_max_parts; ++j) reported[j] = 0;

    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
    for (uint32_t j = 0; j < m_max_parts; ++j) {
      const uint32_t start = m_part_start[j];
      const uint32_t end = m_part_end[j];
      if (start == partmap::kUnusedPartition) continue;
      uint32_t bad = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        if (start <= list[i].dwBadBlk && list[i].dwBadBlk <= end) ++bad;
      }
      m_part_bad_cnt[d][j] = bad;
      // Signed: a Length beyond the partition's size fails every DUT.
      if (static_cast<int32_t>(bad - (m_part_size[j] - m_part_len[j])) > 0) {
        ReportShort(j, d);
        reported[j] = 1;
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
      WalkPartition(d, j, false);
    }
    // Image blocks that found no good block inside their partition are
    // unmapped; the DUT is reported when the count did not already do so.
    for (uint32_t j = 0; j < m_max_parts; ++j) {
      if (m_part_start[j] == partmap::kUnusedPartition ||
          static_cast<int32_t>(m_part_start[j]) > static_cast<int32_t>(m_part_end[j]))
        continue;
      if (UnmapOutside(d, j) && reported[j] == 0) ReportShort(j, d);
    }
  }
}
