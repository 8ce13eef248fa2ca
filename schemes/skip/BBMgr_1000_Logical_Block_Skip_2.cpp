// Scheme 54 "1000 Logical Block Skip 2.0": zones of 1024 physical blocks,
// each holding 1000 logical blocks (zone k: logical 1000k to 1000k + 999 from
// physical block 1024k on). Within a zone each DUT skips its own bad blocks.
// A zone has 24 spare blocks: a DUT with more bad blocks than that in one
// zone would push the zone's last blocks onto the next zone's first ones,
// so it fails at power-up.
#include "schemes/skip/BBMgr_1000_Logical_Block_Skip_2.h"

#include <cstdio>

#include "schemes/skip/ZoneCheck.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_1000_Logical_Block_Skip_2";

constexpr uint32_t kZoneLogical = 1000;  // logical blocks per zone (zone 0 of version 1: 1001)

}  // namespace

BBMgr_2_1000_LogBlock_Skip::BBMgr_2_1000_LogBlock_Skip(uint32_t dev_blocks, uint32_t img_blocks,
                                                       uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                       uint32_t mainarea_sz, uint32_t spare_sz,
                                                       FlashProgAPI* flashapi_p, unsigned char data_width,
                                                       uint32_t value1, uint32_t value2, uint32_t value3,
                                                       uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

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

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "1000 Logical Block Skip 2.0";
static const char* _BBFileName = "BBMgr_1000_Logical_Block_Skip_2";
static uint32_t _BBUniqueID = 54;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_2_1000_LogBlock_Skip::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_2_1000_LogBlock_Skip::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_2_1000_LogBlock_Skip>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
