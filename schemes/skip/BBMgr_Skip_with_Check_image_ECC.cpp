// Scheme 254 "Skip with Check image ECC": Skip Bad Blocks, except that
// logical block 0 always goes to physical block 0 and a bad block 0 does not
// fail the socket. Erase goes block by block through the scheme.
#include "schemes/skip/BBMgr_Skip_with_Check_image_ECC.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_with_Check_image_ECC, 254, "Skip with Check image ECC",
                   "BBMgr_Skip_with_Check_image_ECC");

namespace {

const char kFile[] = "BBMgr_Skip_with_Check_image_ECC";

}  // namespace

BBMgr_Skip_with_Check_image_ECC::BBMgr_Skip_with_Check_image_ECC(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Skip_with_Check_image_ECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4],
                                                        uint32_t start) {
  if (logical == 0) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = 0;
    return;
  }
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

bool BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify() {
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const int skt = SocketNumChange(d + 1);
    char msg[96];
    msg[0] = '\0';
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", skt,
               static_cast<int>(m_bad_blk_cnt[d] + 1));
      m_bad_blk_cnt[d] = m_blk_bad_max;
    } else {
      for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
        const uint32_t b = m_bad_blk_list[d][i].dwBadBlk;
        if (b != 0 && b >= m_needed_good_blk_start && b - m_needed_good_blk_start < m_needed_good_blk_size) {
          snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%d", skt);
          break;
        }
      }
    }
    if (msg[0] == '\0') continue;
    if (DutUnusable(d, msg)) stop = true;
  }
  return stop;
}

bool BBMgr_Skip_with_Check_image_ECC::NeedBBMStyleErase() {
  return true;
}

BBMgr_Skip_with_Check_image_ECC::~BBMgr_Skip_with_Check_image_ECC() {
  plat::DebugPrintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
}
