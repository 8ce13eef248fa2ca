// Scheme 86 "BroadCom XOR Remapping".
//
// The address arithmetic is unsigned 32-bit, as the target does it. A
// placed block that would lie at or past the device's end (devices between
// 256 and 512 MiB, whose offset is 0), or past its partition's end, is left
// unmapped and never reaches the device; the DUT is reported once for the
// partition.
#include "schemes/partition/BBMgr_BH200_Broadcom.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_HarmanMPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_BH200_Broadcom, 86, "BroadCom XOR Remapping", "BBMgr_BH200_Broadcom");

namespace {

const char kFile[] = "BBMgr_BH200_Broadcom";
constexpr uint32_t kXor = 0x1FC00000u;
constexpr uint32_t kLowSpace = 0x20000000u;  // 512 MiB

}  // namespace

BBMgr_BH200_Broadcom::BBMgr_BH200_Broadcom(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                           FlashProgAPI* flashapi_p, unsigned char data_width,
                                           uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                           uint32_t value5, uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_gap{},
      m_dwStartOffset(0),
      m_remap_bad{nullptr, nullptr, nullptr, nullptr} {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on DUT%d \n";
}

BBMgr_BH200_Broadcom::~BBMgr_BH200_Broadcom() {
  plat::DebugPrintf("BBMgr_BH200_Broadcom: dtor\n");
  for (uint32_t*& r : m_remap_bad) {
    if (r != nullptr) m_api_p->MemFree(r);
    r = nullptr;
  }
}

void BBMgr_BH200_Broadcom::StartOffsetSet() {
  const uint32_t devBytes = BlockBytes() * m_dev_blocks;
  if (devBytes <= 0x08000000u) {
    m_dwStartOffset = 0x18000000u;
  } else if (devBytes <= 0x10000000u) {
    m_dwStartOffset = 0x10000000u;
  } else {
    m_dwStartOffset = 0;
  }
}

void BBMgr_BH200_Broadcom::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, true, true);
  StartOffsetSet();
  plat::DebugPrintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
                    static_cast<unsigned>(m_dwStartOffset));
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  for (uint32_t*& r : m_remap_bad) {
    if (r == nullptr) r = static_cast<uint32_t*>(m_api_p->MemAlloc((m_blk_bad_max + 1) * 4u));
  }
}

bool BBMgr_BH200_Broadcom::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  StartOffsetSet();
  const uint32_t bb = BlockBytes();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* r = m_remap_bad[d];
    if (r == nullptr || m_bad_blk_list[d] == nullptr) continue;
    const uint32_t n = m_bad_blk_cnt[d];
    for (uint32_t i = 0; i < n; ++i)
      r[i] = ((m_bad_blk_list[d][i].dwBadBlk * bb ^ kXor) - m_dwStartOffset) / bb;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = i + 1; j < n; ++j) {
        if (r[j] < r[i]) {
          const uint32_t t = r[i];
          r[i] = r[j];
          r[j] = t;
        }
      }
    }
  }
  MapBlocksXor();
  return false;
}

void BBMgr_BH200_Broadcom::MapBlocksXor() {
  const uint32_t bb = BlockBytes();
  const uint32_t lowBlocks = bb != 0 ? kLowSpace / bb : 0;

  // The partitions beyond the low 512 MiB first, through the template's map
  // (which also clears every map and count).
  uint32_t highStart[kParts];
  for (uint32_t j = 0; j < kParts; ++j)
    highStart[j] = m_part_start[j] < lowBlocks ? partmap::kUnusedPartition : m_part_start[j];
  partmap::Layout l{};
  l.count = kParts;
  l.stride = kParts;
  l.start = highStart;
  l.end = m_part_end;
  l.len = m_part_len;
  l.badCnt = &m_part_bad_cnt[0][0];
  l.startMarksUnused = true;
  l.shortMsg = m_short_fmt;
  l.file = kFile;
  partmap::MapBlocks(*this, m_blk_map, l);

  char line[96];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* m = m_blk_map[d];
    const uint32_t* r = m_remap_bad[d];
    const uint32_t cnt = (r != nullptr && m_bad_blk_list[d] != nullptr) ? m_bad_blk_cnt[d] : 0;
    auto reportShort = [&](uint32_t j) {
      snprintf(line, sizeof line, m_short_fmt, static_cast<int>(j), SocketNumChange(d + 1));
      DutUnusable(d, line);  // goes on whatever the host answers
    };
    for (uint32_t j = 0; j < kParts; ++j) {
      const uint32_t start = m_part_start[j];
      const uint32_t end = m_part_end[j];
      if (start == partmap::kUnusedPartition || start >= lowBlocks) continue;
      uint32_t bad = 0;
      for (uint32_t i = 0; i < cnt; ++i) bad += (start <= r[i] && r[i] <= end) ? 1 : 0;
      m_part_bad_cnt[d][j] = bad;
      bool reported = false;
      if (int64_t{bad} > int64_t{end} - int64_t{start} + 1 - int64_t{m_part_len[j]}) {
        reportShort(j);
        reported = true;
      }
      if (end >= m_dev_blocks) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
        return;
      }
      if (static_cast<int32_t>(start) < 0) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: logBlock>=0");
        return;
      }
      if (m == nullptr || static_cast<int32_t>(start) > static_cast<int32_t>(end)) continue;
      uint32_t k = 0;
      while (k < cnt && r[k] < start) ++k;
      uint32_t p = start;
      bool unplaced = false;
      for (uint32_t lb = start; lb <= end; ++lb) {
        while (k < cnt && r[k] == p) {
          ++p;
          ++k;
        }
        const uint32_t phys = ((p * bb + m_dwStartOffset) ^ kXor) / bb;
        // A place outside the partition or the device is not used.
        const bool inside = p <= end && phys < m_dev_blocks;
        m[lb] = inside ? phys : partmap::kUnmapped;
        if (!inside && uint64_t{lb} < uint64_t{start} + m_part_len[j]) unplaced = true;
        ++p;
      }
      if (unplaced && !reported) reportShort(j);
    }
  }
}
