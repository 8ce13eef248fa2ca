// Scheme 185 "MTK WCT/SE2/CS5 Style V306": the WCT engine of scheme 178 run
// with its V306 rules.
#include "schemes/ftl/BBMgr_MTK_WCT_V306.h"

#include <cstring>

// Runs scheme 178's engine with its V306 switch on. The constructor hands its arguments to the
// base and adds the flag, and the one method with work of its own blanks the FS replacement
// records when new devices arrive, so that none carries over from the devices before.
BB_REGISTER_SCHEME(BBMgr_MTK_WCT_V306, 185, "MTK WCT/SE2/CS5 Style V306", "BBMgr_MTK_WCT_V306");

namespace {

constexpr uint32_t kRecBytes = 10;

}  // namespace

BBMgr_MTK_WCT_V306::BBMgr_MTK_WCT_V306(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BBMgr_MTK_WCT(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                    data_width, value1, value2, value3, value4, value5, markOffset, true) {}

BBMgr_MTK_WCT_V306::~BBMgr_MTK_WCT_V306() {}

void BBMgr_MTK_WCT_V306::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_FMDVersion != 0x500) return;
  for (unsigned char* rec : m_FSRemapRec) {
    // Room for one record per block of the bad-block limit: a limit of 80 clears 800 bytes for
    // each DUT.
    if (rec != nullptr) memset(rec, 0xFF, size_t{m_blk_bad_max} * kRecBytes);
  }
}
