// Scheme 56 "Qualcomm MSM6280 EFS style".
#include "schemes/partition/BBMgr_Qualcomm6280EFS.h"

#include <cstdio>

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Qualcomm6280EFS, 56, "Qualcomm MSM6280 EFS style", "BBMgr_Qualcomm6280EFS");

BBMgr_Qualcomm6280EFS::~BBMgr_Qualcomm6280EFS() {
  plat::DebugPrintf("BBMgr_Qualcomm6280EFS: dtor\n");
}

bool BBMgr_Qualcomm6280EFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  char line[128];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const int skt = SocketNumChange(d + 1);
    const uint32_t all = m_bad_blk_list[d] != nullptr ? m_bad_blk_cnt[d] : 0;
    if (all > m_efs_padding) {
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(all), skt);
      stop |= efs::FailDut(*this, d, line);
    } else if (m_efs_padding < efs::BadUpTo(*this, d, m_efs_dev_start)) {
      stop |= PaddingFail(d);
    }
  }
  if (!stop) MapBlocks();
  return stop;
}
