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
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    // Sockets the base check already refused are left alone.
    if (m_bad_blk_found[d] > m_blk_bad_max) continue;
    if (m_bad_blk_cnt[d] != 0 && m_bad_blk_list[d][0].dwBadBlk == 0) continue;
    if (SkipTranslate(d, lastLogical, 0) < limit) continue;
    char msg[96];
    snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", SocketNumChange(d + 1),
             static_cast<int>(m_bad_blk_cnt[d] + 2));
    if (DutUnusable(d, msg)) stop = true;
  }
  return stop;
}

BBMgr_Skip::~BBMgr_Skip() {
  plat::DebugPrintf("BBMgr_Skip: dtor\n");
}
