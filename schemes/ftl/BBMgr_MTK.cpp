// Scheme 99 "MTK File Trans format".
#include "schemes/ftl/BBMgr_MTK.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_MTK, 99, "MTK File Trans format", "BBMgr_MTK");

namespace {

const char kFile[] = "BBMgr_MTK";

}  // namespace

BBMgr_MTK::BBMgr_MTK(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset)
    : MtkFileTransScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset, kFile) {
  plat::DebugPrintf("BBMgr_MTK: ctor\n");
}

BBMgr_MTK::~BBMgr_MTK() {
  BuffersFree();
  plat::DebugPrintf("BBMgr_MTK: dtor\n");
}
