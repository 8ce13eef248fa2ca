// Scheme 1 "Skip Bad Blocks". The translation is the base's skip rule
// (BadBlockMgr::SkipTranslate) over the lists the power-up fills; the lists
// are in ascending block order but the rule does not depend on it.
#include "schemes/skip/BBMgr_Skip.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip, 1, "Skip Bad Blocks", "BBMgr_Skip");

namespace {

const char kFile[] = "BBMgr_Skip";

}  // namespace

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
