#include "schemes/partition/BBMgr_MTK_MTD_MP.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_MTK_MTD_MP, 213, "MTK_MTD_MP", "BBMgr_MTK_MTD_MP");

namespace {

const char kFile[] = "BBMgr_MTK_MTD_MP";
constexpr uint32_t kNotUsed = 0xFFFFFFFFu;

}  // namespace

BBMgr_MTK_MTD_MP::BBMgr_MTK_MTD_MP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_phy_start{},
      m_data_start{},
      m_data_blocks{} {
  for (uint32_t& s : m_phy_start) s = kNotUsed;
  plat::DebugPrintf("BBMgr_MTK_MTD_MP: ctor\n");
}

BBMgr_MTK_MTD_MP::~BBMgr_MTK_MTD_MP() {
  plat::DebugPrintf("BBMgr_MTK_MTD_MP: dtor\n");
}

bool BBMgr_MTK_MTD_MP::IsPartitionUsed(uint32_t partition) const {
  return partition < kParts && m_phy_start[partition] != kNotUsed;
}

void BBMgr_MTK_MTD_MP::Initialize() {
  BadBlockMgr::Initialize();
  plat::DebugPrintf("BBMgr_MTK_MTD_MP::Initialize()\n");

  // Bytes of one block's main area: the settings count main-area bytes only.
  const uint32_t blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
  for (uint32_t n = 0; n < kParts; ++n) {
    char name[48];
    uint32_t value = 0;
    m_phy_start[n] = kNotUsed;
    snprintf(name, sizeof name, "Partition %d Physical Start", static_cast<int>(n));
    if (m_api_p->SFValueGet(name, &value) && blockBytes != 0) m_phy_start[n] = value / blockBytes;
    m_data_blocks[n] = 0;
    snprintf(name, sizeof name, "Partition %d Data Size", static_cast<int>(n));
    if (m_api_p->SFValueGet(name, &value) && blockBytes != 0) m_data_blocks[n] = value / blockBytes;
    m_data_start[n] = n == 0 ? 0 : m_data_start[n - 1] + m_data_blocks[n - 1];
    if (!IsPartitionUsed(n)) continue;
    char msg[128];
    snprintf(msg, sizeof msg, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
             static_cast<int>(n), static_cast<int>(m_phy_start[n]), static_cast<int>(m_data_start[n]),
             static_cast<int>(m_data_blocks[n]));
    m_api_p->EvtLogWrite(msg);
  }

  const uint32_t blocks = NumBlocksProgGet();
  for (uint32_t b = 0; b < blocks; ++b) {
    if (m_api_p->SectorEnableGet(1, b) != 0 && FindPartition(b) == kParts) m_api_p->SectorEnableSet(1, b, 0);
  }
  m_api_p->SectorEnableCommit();
  m_api_p->EvtLogWrite("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
  m_api_p->EvtLogWrite("Please note FW >= 5.35.00 required!!!!\n");
}

uint32_t BBMgr_MTK_MTD_MP::FindPartition(uint32_t logical) const {
  for (uint32_t n = 0; n < kParts; ++n) {
    if (!IsPartitionUsed(n)) continue;
    // In 64 bits: a data range that reaches past 2^32 does not wrap round.
    if (m_data_start[n] <= logical && uint64_t{logical} < uint64_t{m_data_start[n]} + m_data_blocks[n])
      return n;
  }
  return kParts;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  const uint32_t n = FindPartition(logical);
  if (n == kParts) {
    plat::DebugPrintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(logical));
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  const uint64_t nominal = uint64_t{m_phy_start[n]} + (logical - m_data_start[n]);
  if (nominal >= m_dev_blocks) {
    // The partition's block lies beyond the device on every DUT.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = kNotUsed;
    plat::DebugPrintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      static_cast<int>(logical), 0, static_cast<int>(kNotUsed),
                      static_cast<int>(m_dev_blocks));
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  BlockNumTranslate_Skip(static_cast<uint32_t>(nominal), physical, 0);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (physical[d] < m_dev_blocks) continue;
    plat::DebugPrintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      static_cast<int>(logical), d, static_cast<int>(physical[d]),
                      static_cast<int>(m_dev_blocks));
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
}

uint32_t BBMgr_MTK_MTD_MP::NumBlocksProgGet() {
  return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

uint32_t BBMgr_MTK_MTD_MP::NumBlocksReadGet() {
  return NumBlocksProgGet();
}
