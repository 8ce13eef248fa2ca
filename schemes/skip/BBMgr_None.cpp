// Scheme 0 "None": every DUT takes logical block n in physical block n. The
// lists are kept for the power-up report, but nothing is judged: a socket
// with any number of bad blocks, block 0 included, passes.
#include "schemes/skip/BBMgr_None.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_None, 0, "None", "BBMgr_None");

namespace {

const char kFile[] = "BBMgr_None";

// Main area, in bus words, of the pages whose mark sits at word 48 when
// "Bad Block Marker Offset" is 1.
constexpr uint32_t kMarkOffsetMainWords = 2048;
constexpr uint32_t kMarkOffsetWord = 48;

}  // namespace

BBMgr_None::BBMgr_None(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                       unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                       uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {
  uint32_t value = 0;
  if (m_api_p->SFValueGet("Bad Block Marker Offset", &value) && value == 1) {
    if (m_mainarea_sz != kMarkOffsetMainWords) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
      return;
    }
    m_bbmark_offset = kMarkOffsetWord;
  }
}

void BBMgr_None::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
}

uint32_t BBMgr_None::NumBlocksProgGet() {
  return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
}

uint32_t BBMgr_None::NumBlocksReadGet() {
  return m_img_blocks;
}

bool BBMgr_None::BadBlocksReadNotify() {
  return false;
}

BBMgr_None::~BBMgr_None() {
  plat::DebugPrintf("BBMgr_None: dtor\n");
}
