#include "schemes/partition/BBMgr_PhoenixSkipType.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_PhoenixSkipType, 203, "Mixed style Multiple Partition", "BBMgr_PhoenixSkipType");

namespace {

const char kFile[] = "BBMgr_PhoenixSkipType";

// The boot partition: blocks 0-7 holding image blocks 0-3.
constexpr uint32_t kBootBlocks = 8;
constexpr uint32_t kBootImage = 4;
// Below this many spare blocks the file-system partition allows exactly its
// spare count; otherwise the device's bad-block limit.
constexpr uint32_t kSmallSpare = 20;

}  // namespace

BBMgr_PhoenixSkipType::BBMgr_PhoenixSkipType(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                             FlashProgAPI* flashapi_p, unsigned char data_width,
                                             uint32_t value1, uint32_t value2, uint32_t value3,
                                             uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_first{},
      m_part_last{},
      m_part_len{},
      m_part_allowed{},
      m_part_bad{},
      m_blk_map{nullptr, nullptr, nullptr, nullptr} {
  plat::DebugPrintf("BBMgr_PhoenixSkipType: construct\n");
}

BBMgr_PhoenixSkipType::~BBMgr_PhoenixSkipType() {
  plat::DebugPrintf("BBMgr_PhoenixSkipType: dtor\n");
  partmap::FreeMaps(*this, m_blk_map);
}

void BBMgr_PhoenixSkipType::Initialize() {
  plat::DebugPrintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();

  uint32_t len = m_dev_blocks - m_blk_bad_max - kBootBlocks;
  m_api_p->SFValueGet("Phoenix FileSystem Partition Length", &len);

  m_part_first[0] = 0;
  m_part_last[0] = kBootBlocks - 1;
  m_part_len[0] = kBootImage;
  m_part_allowed[0] = kBootBlocks - kBootImage;
  m_part_first[1] = kBootBlocks;
  m_part_last[1] = m_dev_blocks - 1;
  m_part_len[1] = len;
  const uint32_t spare = m_dev_blocks - kBootBlocks - len;
  m_part_allowed[1] = spare < kSmallSpare ? spare : m_blk_bad_max;

  // Image blocks 0 .. len + 3 are programmed. The boundary is clipped to the
  // device, so a length beyond it neither selects blocks that do not exist
  // nor wraps to deselect everything.
  const uint64_t selEnd64 = uint64_t{len} + kBootImage;
  const uint32_t selEnd = selEnd64 < m_dev_blocks ? static_cast<uint32_t>(selEnd64) : m_dev_blocks;
  for (uint32_t b = 0; b < selEnd; ++b) m_api_p->SectorEnableSet(1, b, 1);
  for (uint32_t b = selEnd; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();

  partmap::AllocMaps(*this, m_blk_map);

  if (m_data_width == 16)
    m_api_p->EvtLogWrite(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
        "under 16bit mode.\n");
}

void BBMgr_PhoenixSkipType::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  partmap::Translate(*this, m_blk_map, logical, physical);
}

uint32_t BBMgr_PhoenixSkipType::NumBlocksProgGet() {
  return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

uint32_t BBMgr_PhoenixSkipType::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_PhoenixSkipType::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                        unsigned char* data[4], ImagePageInfo& info) {
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
}

void BBMgr_PhoenixSkipType::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                            ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

bool BBMgr_PhoenixSkipType::BadBlocksReadNotify() {
  if (BBMgr_Skip::BadBlocksReadNotify()) return true;

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_blk_map[d];
    if (map != nullptr) {
      for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = partmap::kUnmapped;
    }
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;

    for (int p = 0; p < kParts; ++p) {
      const uint32_t first = m_part_first[p];
      const uint32_t last = m_part_last[p];
      uint32_t bad = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        if (first <= list[i].dwBadBlk && list[i].dwBadBlk <= last) ++bad;
      }
      m_part_bad[d][p] = bad;
      auto reportShort = [&]() {
        char msg[96];
        snprintf(msg, sizeof msg, "Not enough blocks in partition %d on skt %d \n", p,
                 SocketNumChange(d + 1));
        DutUnusable(d, msg);  // goes on whatever the host answers
      };
      const bool reported = bad > m_part_allowed[p];
      if (reported) reportShort();
      if (last >= m_dev_blocks) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: endPart < m_dev_blocks");
        return false;
      }
      // Partition 1 begins at logical block 4 and overwrites the entries
      // 4-7 of partition 0.
      const int64_t firstLogical = p == 0 ? 0 : int64_t{first} - kBootImage;
      if (firstLogical < 0) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: logBlock >= 0");
        return false;
      }
      if (map == nullptr) continue;
      uint32_t k = 0;
      while (k < cnt && list[k].dwBadBlk < first) ++k;
      uint64_t phys = first;
      for (uint32_t lb = static_cast<uint32_t>(firstLogical); lb <= last; ++lb) {
        while (k < cnt && list[k].dwBadBlk == phys) {
          ++phys;
          ++k;
        }
        // A block with no good block left inside its partition stays
        // unmapped: it neither lands on the next partition nor past the
        // device.
        map[lb] = phys <= last ? static_cast<uint32_t>(phys) : partmap::kUnmapped;
        ++phys;
      }
      // The allowance of a file-system partition with 20 or more spare blocks
      // is the device limit, which may exceed its spare blocks: a socket whose
      // last programmed image block found no block would lose that data
      // silently, so it fails like one over the allowance.
      // Image blocks are selected up to the partition's last block at most.
      uint64_t lastImage = static_cast<uint64_t>(firstLogical) + m_part_len[p] - 1;
      if (lastImage > last) lastImage = last;
      if (!reported && m_part_len[p] != 0 && map[lastImage] == partmap::kUnmapped) reportShort();
    }
  }
  return false;
}
