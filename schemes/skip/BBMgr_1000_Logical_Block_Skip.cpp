// Scheme 21 "1000 Logical Block Skip": the device is cut into zones of 1024
// physical blocks; zone 0 holds logical blocks 0 to 1000, zone k >= 1 the
// logical blocks 1000k + 1 to 1000k + 1000. Within a zone each DUT skips its
// own bad blocks; bad blocks of earlier zones never move a later zone. A DUT
// with more than 22 bad blocks in one zone fails.
#include "schemes/skip/BBMgr_1000_Logical_Block_Skip.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/skip/ZoneCheck.h"

BB_REGISTER_SCHEME(BBMgr_1000_Logical_Block_Skip, 21, "1000 Logical Block Skip",
                   "BBMgr_1000_Logical_Block_Skip");

namespace {

const char kFile[] = "BBMgr_1000_Logical_Block_Skip";

constexpr uint32_t kZoneLogical = 1000;  // logical blocks per zone (zone 0 of version 1: 1001)

}  // namespace

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {
  m_zone_cnt = static_cast<unsigned short>(m_dev_blocks / 1024u);
  uint32_t value = 0;
  if (m_api_p != nullptr && m_api_p->SFValueGet("Bad Block Marker Offset", &value) != 0 && value == 1) {
    if (m_mainarea_sz == 2048) {
      m_bbmark_offset = 53;
    } else {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
    }
  }
}

void BBMgr_1000_Logical_Block_Skip::Initialize() {
  if (m_zone_cnt == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile,
          "Device does not contain the correct number of blocks for this method");
    return;
  }
  BadBlockMgr::Initialize();
}

void BBMgr_1000_Logical_Block_Skip::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  const uint32_t z = logical == 0 ? 0 : (logical - 1) / kZoneLogical;
  // The zone's first logical block lands on the zone's first physical block.
  const uint32_t first = z == 0 ? logical : logical + 24 * z - 1;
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

uint32_t BBMgr_1000_Logical_Block_Skip::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - (24u * m_zone_cnt - 1);
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_1000_Logical_Block_Skip::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

bool BBMgr_1000_Logical_Block_Skip::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (stop) return true;
  if (zones::TooManyInAZone(*this, m_zone_cnt, 22)) stop = true;
  return stop;
}

BBMgr_1000_Logical_Block_Skip::~BBMgr_1000_Logical_Block_Skip() {
  plat::DebugPrintf("BBMgr_1000_Logical_Block_Skip: dtor\n");
}
