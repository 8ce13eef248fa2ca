// Scheme 54 "1000 Logical Block Skip 2.0": zones of 1024 physical blocks,
// each holding 1000 logical blocks (zone k: logical 1000k to 1000k + 999 from
// physical block 1024k on). Within a zone each DUT skips its own bad blocks.
// A zone has 24 spare blocks: a DUT with more bad blocks than that in one
// zone would push the zone's last blocks onto the next zone's first ones,
// so it fails at power-up.
#include "schemes/skip/BBMgr_1000_Logical_Block_Skip_2.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/skip/ZoneCheck.h"

BB_REGISTER_SCHEME(BBMgr_2_1000_LogBlock_Skip, 54, "1000 Logical Block Skip 2.0",
                   "BBMgr_1000_Logical_Block_Skip_2");

namespace {

const char kFile[] = "BBMgr_1000_Logical_Block_Skip_2";

constexpr uint32_t kZoneLogical = 1000;  // logical blocks per zone (zone 0 of version 1: 1001)

}  // namespace

void BBMgr_2_1000_LogBlock_Skip::Initialize() {
  m_zone_cnt = static_cast<unsigned short>(m_dev_blocks / 1024u);
  if (m_zone_cnt == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile,
          "Device does not contain the correct number of blocks for this method");
    return;
  }
  BadBlockMgr::Initialize();
}

void BBMgr_2_1000_LogBlock_Skip::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  const uint32_t z = logical / kZoneLogical;
  const uint32_t first = logical + 24 * z;
  // A socket that failed the zone check keeps all its bad blocks and may run
  // off the device; once switched off it no longer counts.
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint64_t p = SkipTranslate(d, first, zones::kZoneBlocks * z);
    physical[d] = p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
    if (p >= m_dev_blocks && (active & (1u << d)) != 0) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
    }
  }
}

uint32_t BBMgr_2_1000_LogBlock_Skip::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - 24u * m_zone_cnt;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_2_1000_LogBlock_Skip::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

bool BBMgr_2_1000_LogBlock_Skip::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (stop) return true;
  // More than 24 bad blocks in a zone would lay two logical blocks onto one
  // physical block.
  if (zones::TooManyInAZone(*this, m_zone_cnt, 24)) stop = true;
  return stop;
}

BBMgr_2_1000_LogBlock_Skip::~BBMgr_2_1000_LogBlock_Skip() {
  plat::DebugPrintf("BBMgr_2_1000_LogBlock_Skip: dtor\n");
}
