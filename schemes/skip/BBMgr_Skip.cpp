// Scheme 1 "Skip Bad Blocks". The translation is the base's skip rule
// (BadBlockMgr::SkipTranslate) over the lists the power-up fills; the lists
// are in ascending block order but the rule does not depend on it.
#include "schemes/skip/BBMgr_Skip.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_Skip";

}  // namespace

BBMgr_Skip::BBMgr_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                       unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                       uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

uint32_t BBMgr_Skip::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Skip::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) {
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

bool BBMgr_Skip::LastBlockCheck(uint32_t lastLogical, uint32_t limit) {
  // An image that ends earlier leaves the block unprogrammed: nothing can
  // meet the scheme's own block, whatever the bad-block count.
  if (m_api_p->SectorEnableGet(1, lastLogical) == 0) return false;
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    // Sockets the base check already refused are left alone.
    if (m_bad_blk_found[d] > m_blk_bad_max) continue;
    if (m_bad_blk_cnt[d] != 0 && m_bad_blk_list[d][0].dwBadBlk == 0) continue;
    if (SkipTranslate(d, lastLogical, 0) < limit) continue;
    // The count may be within the limit: the scheme's own block takes the
    // place the last image block needs.
    char msg[128];
    snprintf(msg, sizeof msg, "Image block %u does not fit below block %u on Skt%d (%u bad blocks)",
             static_cast<unsigned>(lastLogical), static_cast<unsigned>(limit), SocketNumChange(d + 1),
             static_cast<unsigned>(m_bad_blk_cnt[d]));
    if (DutUnusable(d, msg)) stop = true;
  }
  return stop;
}

BBMgr_Skip::~BBMgr_Skip() {
  plat::DebugPrintf("BBMgr_Skip: dtor\n");
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Skip Bad Blocks";
static const char* _BBFileName = "BBMgr_Skip";
static uint32_t _BBUniqueID = 1;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Skip::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Skip>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
