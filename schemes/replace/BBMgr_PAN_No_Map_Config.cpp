// Scheme 169 "PAN No Map Config style": the image in a boot area at the start of the
// device whose size and reserve come from the page geometry; bad blocks of
// the logical range are replaced by the good blocks at the top of the boot
// area, counted downward. Nothing but the image is written.
#include "schemes/replace/BBMgr_PAN_No_Map_Config.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/replace/PanBootMap.h"

BB_REGISTER_SCHEME(BBMgrPAN_No_Map_Config, 169, "PAN No Map Config style", "BBMgr_PAN_No_Map_Config");

namespace {

const char kFile[] = "BBMgr_PAN_No_Map_Config";

}  // namespace

const uint32_t BBMgrPAN_No_Map_Config::findNumBootBlocks[3][4] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

BBMgrPAN_No_Map_Config::BBMgrPAN_No_Map_Config(uint32_t dev_blocks, uint32_t img_blocks,
                                               uint32_t pages_per_blk, uint32_t blk_bad_max,
                                               uint32_t mainarea_sz, uint32_t spare_sz,
                                               FlashProgAPI* flashapi_p, unsigned char data_width,
                                               uint32_t value1, uint32_t value2, uint32_t value3,
                                               uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {
  for (const auto& row : findNumBootBlocks) {
    if (row[0] == m_mainarea_sz && row[1] == m_pages_per_blk) {
      m_numBootBlocks = row[2];
      m_numReserveBlocks = row[3];
      break;
    }
  }
  // A device smaller than its boot area would take replacements from
  // blocks it does not have.
  if (m_numBootBlocks == 0 || m_dev_blocks < m_numBootBlocks) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, "Device with these parameters is not found in table");
    return;
  }
  m_numAllowedBad = m_numReserveBlocks;
  // One to one until the first power-up builds the maps.
  for (auto& map : m_blockMap_p) {
    map = new uint32_t[m_numBootBlocks];
    for (uint32_t k = 0; k < m_numBootBlocks; ++k) map[k] = k;
  }
}

void BBMgrPAN_No_Map_Config::Initialize() {
  BadBlockMgr::Initialize();
  m_api_p->SFValueGet("# of Allowable Bad Blocks in Boot Area", &m_numAllowedBad);
  for (uint32_t b = m_numBootBlocks - m_numReserveBlocks; b < m_dev_blocks; ++b) {
    m_api_p->SectorEnableSet(1, b, 0);
  }
}

void BBMgrPAN_No_Map_Config::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] = logical < m_numBootBlocks ? m_blockMap_p[d][logical] : logical;
  }
}

uint32_t BBMgrPAN_No_Map_Config::NumBlocksProgGet() {
  const uint32_t room = m_numBootBlocks - m_numReserveBlocks;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgrPAN_No_Map_Config::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

bool BBMgrPAN_No_Map_Config::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  const uint32_t a = m_numBootBlocks;
  const uint32_t logicalEnd = a - m_numReserveBlocks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];

    // Only the boot area's listed blocks count.
    uint32_t inBoot = 0;
    for (uint32_t i = 0; i < cnt; ++i) inBoot += list[i].dwBadBlk < a ? 1 : 0;
    char msg[96];
    const bool fails = inBoot > m_numAllowedBad;
    snprintf(msg, sizeof msg, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
             SocketNumChange(d + 1), static_cast<int>(inBoot));
    if (fails) {
      if (DutUnusable(d, msg)) stop = true;
    }

    if (!pan::BootMapBuild(list, cnt, a, logicalEnd, m_blockMap_p[d])) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, "Too many bad blocks in Device");
      return true;
    }
  }
  return stop;
}

BBMgrPAN_No_Map_Config::~BBMgrPAN_No_Map_Config() {
  plat::DebugPrintf("BBMgrPAN_No_Map_Config: dtor\n");
  for (auto& map : m_blockMap_p) {
    delete[] map;
    map = nullptr;
  }
}
