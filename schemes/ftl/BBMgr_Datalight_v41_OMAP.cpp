// Scheme 212 "FlashFX Pro 4.1 with OMAP": FlashFX 3.0 map pages with spare
// byte 3 cleared; on-chip ECC from "OMAP ECC Block Cnt" upward.
#include "schemes/ftl/BBMgr_Datalight_v41_OMAP.h"

#include <cstdio>

#include "platform/DebugPort.h"
#include "schemes/ftl/DatalightHeader.h"

BB_REGISTER_SCHEME(BBMgrDatalight_v41_OMAP, 212, "FlashFX Pro 4.1 with OMAP", "BBMgr_Datalight_v41_OMAP");

BBMgrDatalight_v41_OMAP::BBMgrDatalight_v41_OMAP(uint32_t dev_blocks, uint32_t img_blocks,
                                                 uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                 uint32_t mainarea_sz, uint32_t spare_sz,
                                                 FlashProgAPI* flashapi_p, unsigned char data_width,
                                                 uint32_t value1, uint32_t value2, uint32_t value3,
                                                 uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgrDatalight_v3(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                        data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgrDatalight_v41_OMAP construct\n");
}

void BBMgrDatalight_v41_OMAP::Initialize() {
  plat::DebugPrintf("BBMgrDatalight_v41_OMAP Initialize()\n");
  BBMgrDatalight_v3::Initialize();

  uint32_t v = 4;
  m_api_p->SFValueGet("OMAP ECC Block Cnt", &v);
  m_omap_ecc_blk_cnt = static_cast<int32_t>(v);

  m_ecc_pos = 2;
  m_ecc_pos = dlhdr::EccStoreFromGet(m_api_p, m_spare_sz_bytes, m_mainarea_sz_bytes, m_ecc_pos);
  char line[128];
  snprintf(line, sizeof line, "OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_ecc_pos);
  m_api_p->EvtLogWrite(line);
}

void BBMgrDatalight_v41_OMAP::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  BBMgrDatalight_v3::PageDataGet(block, page, mode, data, info);
  if (block < m_data_blks || block >= m_data_blks + 2 || page != 0) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_bmp_page[d][block - m_data_blks];
    BBMgr_SwapEndian(buf, m_page_bytes, nullptr, 0);
    buf[m_mainarea_sz_bytes + 3] = 0x00;
    BBMgr_SwapEndian(buf, m_page_bytes, nullptr, 0);
  }
}

bool BBMgrDatalight_v41_OMAP::BadBlocksReadNotify() {
  return BBMgrDatalight_v3::BadBlocksReadNotify();
}

int BBMgrDatalight_v41_OMAP::QueryExpOnChipECCState(int block) {
  return block < m_omap_ecc_blk_cnt ? 0 : 15;
}

BBMgrDatalight_v41_OMAP::~BBMgrDatalight_v41_OMAP() {
  plat::DebugPrintf("BBMgrDatalight_v41_OMAP Destruct()\n");
}
