// Scheme 88 "Skip_Inventec": the skip layout of Skip Bad Blocks on large-page
// devices (64 spare words) with blocks 0 to 9 that must hold no bad block:
// a bad block there fails the socket as soon as it is reported (address
// block x 4096 + 2048, value 0) and is not listed. A special bad-block mark
// table is built for the algorithm, but the scheme does not ask for it to be
// used.
#include "schemes/skip/BBMgr_Skip_Inventec.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_Inventec, 88, "Skip_Inventec", "BBMgr_Skip_Inventec");

namespace {

const char kFile[] = "BBMgr_Skip_Inventec";

}  // namespace

BBMgr_Skip_Inventec::BBMgr_Skip_Inventec(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                         uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                         uint32_t markOffset)
    : GoodAreaSkipScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset, kFile) {}

void BBMgr_Skip_Inventec::GoodAreaSet() {
  m_good_area_start = 0;  // blocks 0 to 9 must be good
  m_good_area_size = 10;
}

void BBMgr_Skip_Inventec::ByteMarksSet(unsigned short* t) {
  t[5] = t[21] = t[37] = t[53] = 4;
}

BBMgr_Skip_Inventec::~BBMgr_Skip_Inventec() {
  plat::DebugPrintf("BBMgr_Skip_Inventec: dtor\n");
}
