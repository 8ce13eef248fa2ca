// Scheme 112 "AMAX GBBM v2.2" (see the header).
#include "schemes/gbbm/BBMgr_GBBM22_AMAX.h"

#include "frame/LM_Phapi.h"

BB_REGISTER_SCHEME(BBMgr_GBBM22_AMAX, 112, "AMAX GBBM v2.2", "BBMgr_GBBM22_AMAX");

namespace {

const char kFile[] = "BBMgr_GBBM22_AMAX";

}  // namespace

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset)
    : BBMgr_GBBM22_SMDImageFormat(kFile, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz,
                                  spare_sz, flashapi_p, data_width, value1, value2, value3, value4, value5,
                                  markOffset) {}

void BBMgr_GBBM22_AMAX::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                    ImagePageInfo& info) {
  if (block > NumBlocksProgGet() || page >= m_pages_per_blk) {
    return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
  }
  // A pass starts at the image's first page: the pages are built again
  // from the lists of the last power-up; the result does not stop the pass.
  if (block == 0 && page == 0) PCBBufferGenerate();
  BBMgr_GBBM22_SMDImageFormat::PageDataGet(block, page, mode, data, info);
}
