// Scheme 208 "FlashFX Pro 3.3 with BCM5892": header pages with spare tags
// and software codes.
#include "schemes/ftl/BBMgr_Datalight_v33_BCM5892.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming512.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/ftl/DatalightHeaderScheme.h"

BB_REGISTER_SCHEME(BBMgrDatalight_v33_BCM5892, 208, "FlashFX Pro 3.3 with BCM5892",
                   "BBMgr_Datalight_v33_BCM5892");

namespace {

const char kFile[] = "BBMgr_Datalight_v33_BCM5892";

}  // namespace

BBMgrDatalight_v33_BCM5892::BBMgrDatalight_v33_BCM5892(uint32_t dev_blocks, uint32_t img_blocks,
                                                       uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                       uint32_t mainarea_sz, uint32_t spare_sz,
                                                       FlashProgAPI* flashapi_p, unsigned char data_width,
                                                       uint32_t value1, uint32_t value2, uint32_t value3,
                                                       uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgrDatalight_v33(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgrDatalight_v33_BCM5892 construct\n");
}

void BBMgrDatalight_v33_BCM5892::Initialize() {
  plat::DebugPrintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
  BBMgrDatalight_v33::Initialize();
  m_ecc_pos = m_mainarea_sz_bytes == 512 ? 8 : 32;
  m_ecc_pos = dlhdr::EccStoreFromGet(m_api_p, m_spare_sz_bytes, m_mainarea_sz_bytes, m_ecc_pos);
  char line[128];
  snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n", m_ecc_pos);
  m_api_p->EvtLogWrite(line);
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                             unsigned char* data[4], ImagePageInfo& info) {
  if (!dlhdr::SchemePageGet(*this, block, page, mode, data, info)) return;
  const uint32_t m = m_mainarea_sz_bytes, spareBytes = m_spare_sz_bytes;
  static const unsigned char kTag[5] = {0x42, 0x64, 0xD9, 0x12, 0x0F};
  uint32_t tagLen = 0;
  if (m == 512) {
    tagLen = 8;
  } else if (m == 2048) {
    tagLen = 32;
  } else {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Page size note supported yet!\n");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_page_buf[d];
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    unsigned char* spare = buf + m;
    auto put = [&](uint32_t at, unsigned char v) {
      if (at < spareBytes) spare[at] = v;
    };
    if (m == 512) {
      for (uint32_t i = 0; i < 5; ++i) put(i, kTag[i]);
    } else {
      put(1, 0x0F);
      for (uint32_t i = 0; i < 4; ++i) put(2 + i, kTag[i]);
    }
    dlhdr::SectorCodesPut(buf, m, spare, spareBytes, m_ecc_pos);

    unsigned char block512[512];
    memset(block512, 0xFF, sizeof block512);
    memcpy(block512, spare, tagLen < spareBytes ? tagLen : spareBytes);
    const uint32_t t = ~NANDCalcSwEcc(block512, 512);
    // Both bytes stay inside the spare area even with the highest position
    // the setting accepts.
    const uint32_t j = m_ecc_pos + 3 * (m / 512);
    put(j, static_cast<unsigned char>(t));
    put(j + 1, static_cast<unsigned char>(((t >> 12) & 0xF) | (((t >> 16) & 0xF) << 4)));
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
  }
}

bool BBMgrDatalight_v33_BCM5892::BadBlocksReadNotify() {
  return BBMgrDatalight_v33::BadBlocksReadNotify();
}

BBMgrDatalight_v33_BCM5892::~BBMgrDatalight_v33_BCM5892() {
  plat::DebugPrintf("BBMgrDatalight_v33_BCM5892 Destruct()\n");
}
