// Scheme 94 "Skip with Required Good Blocks": the skip layout of Skip Bad Blocks on large-page
// devices (64 spare words) with an area, set by the settings "Required
// good block area: Start block" and "... Number of blocks", that must hold no bad block:
// a bad block there fails the socket as soon as it is reported (address
// block x 4096 + 2048, value 0) and is not listed. A special bad-block mark
// table is built for the algorithm, but the scheme does not ask for it to be
// used.
#include "schemes/skip/BBMgr_Skip_RGB.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_RGB, 94, "Skip with Required Good Blocks", "BBMgr_Skip_RGB");

namespace {

const char kFile[] = "BBMgr_Skip_RGB";

}  // namespace

BBMgr_Skip_RGB::BBMgr_Skip_RGB(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : GoodAreaSkipScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset, kFile) {}

void BBMgr_Skip_RGB::SFValueGetArea(const char* name, uint32_t* value, const char* missing,
                                    unsigned short line) {
  if (m_api_p->SFValueGet(name, value) == 0) Raise(ALG_ERR_PARAMETER, line, kFile, missing);
}

void BBMgr_Skip_RGB::GoodAreaSet() {
  SFValueGetArea(m_spec_func_needed_good_blk_start, &m_good_area_start,
                 "Missed Special Feature 'Required good block area: Start block'", __LINE__);
  SFValueGetArea(m_spec_func_needed_good_blk_size, &m_good_area_size,
                 "Missed Special Feature 'Required good block area: Number of blocks'", __LINE__);
  plat::DebugPrintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                    static_cast<int>(m_good_area_start), static_cast<int>(m_good_area_size));
}

void BBMgr_Skip_RGB::ByteMarksSet(unsigned short* t) {
  t[5] = 3;
}

BBMgr_Skip_RGB::~BBMgr_Skip_RGB() {
  plat::DebugPrintf("BBMgr_Skip_RGB: dtor\n");
}
