// Scheme 206 "Datalight FlashFX Pro 3.3": one-to-one image, replacements
// from the reserve, the "dBBM5.00" header.
#include "schemes/ftl/BBMgr_Datalight_v33.h"

#include "platform/DebugPort.h"
#include "schemes/ftl/DatalightHeaderScheme.h"

BB_REGISTER_SCHEME(BBMgrDatalight_v33, 206, "Datalight FlashFX Pro 3.3", "BBMgr_Datalight_v33");

namespace {

const char kFile[] = "BBMgr_Datalight_v33";

}  // namespace

BBMgrDatalight_v33::BBMgrDatalight_v33(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    m_HeaderPhyBlock[d] = dev_blocks - 2;
    m_HeaderPhyBlockNext[d] = dev_blocks - 1;
  }
}

void BBMgrDatalight_v33::Initialize() {
  dlhdr::SchemeInitialize(*this, 24, kFile, [] {});
}

void BBMgrDatalight_v33::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  dlhdr::SchemeTranslate(*this, logical, physical);
}

uint32_t BBMgrDatalight_v33::NumBlocksProgGet() {
  return m_img_blocks;
}

uint32_t BBMgrDatalight_v33::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgrDatalight_v33::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                     ImagePageInfo& info) {
  dlhdr::SchemePageGet(*this, block, page, mode, data, info);
}

bool BBMgrDatalight_v33::BadBlocksReadNotify() {
  return dlhdr::SchemeNotify(*this, false);
}

void BBMgrDatalight_v33::NewImageDataNotify() {}

int BBMgrDatalight_v33::BMPBufferGenerate() {
  return dlhdr::SchemeHeadersBuild(*this);
}

BBMgrDatalight_v33::~BBMgrDatalight_v33() {
  plat::DebugPrintf("BBMgrDatalight_v33: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_header_buf[d];
    delete[] m_page_buf[d];
    m_header_buf[d] = m_page_buf[d] = nullptr;
  }
}
