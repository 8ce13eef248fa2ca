// Scheme 138 "Skip bad blocks MLC2". Logical block 0 is the first good
// block of each DUT (block 0 on every DUT that passes the base checks).
#include "schemes/skip/BBMgr_Skip_MLC2.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_MLC2, 138, "Skip bad blocks MLC2", "BBMgr_Skip_MLC2");

BBMgr_Skip_MLC2::BBMgr_Skip_MLC2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : MlcSkipScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                    data_width, value1, value2, value3, value4, value5, markOffset, "BBMgr_Skip_MLC2", 4, 9) {
}

BBMgr_Skip_MLC2::~BBMgr_Skip_MLC2() {
  plat::DebugPrintf("BBMgr_Skip_MLC2: dtor\n");
}
