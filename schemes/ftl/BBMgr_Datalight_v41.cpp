// Scheme 210 "Datalight FlashFX Pro 4.1": the FlashFX 3.0 map pages with a
// block status byte and the header code in their spare area.
#include "schemes/ftl/BBMgr_Datalight_v41.h"

#include <cstdio>
#include <cstdlib>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgrDatalight_v41, 210, "Datalight FlashFX Pro 4.1", "BBMgr_Datalight_v41");

namespace {

const char kFile[] = "BBMgr_Datalight_v41";

}  // namespace

BBMgrDatalight_v41::BBMgrDatalight_v41(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BBMgrDatalight_v3(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                        data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgrDatalight_v41 construct\n");
}

void BBMgrDatalight_v41::Initialize() {
  plat::DebugPrintf("BBMgrDatalight_v41 Initialize()\n");
  BBMgrDatalight_v3::Initialize();

  const int64_t room = int64_t{m_spare_sz_bytes} - 3;
  m_ecc1_pos = 12;
  m_ecc2_pos = 8;
  uint32_t v = 0;
  if (m_api_p->SFValueGet("ECC1 store from", &v) && int64_t{v} <= room) m_ecc1_pos = static_cast<uint16_t>(v);
  v = 0;
  if (m_api_p->SFValueGet("ECC2 store from", &v) && int64_t{v} <= room) m_ecc2_pos = static_cast<uint16_t>(v);
  m_blk_status_pos = static_cast<uint16_t>(m_ecc2_pos - 1);
  v = 0;
  if (m_api_p->SFValueGet("Hardware ECC", &v) && v == 1) {
    m_hw_ecc = 1;
    m_blk_status_pos = 3;
  }
  v = 0;
  if (m_api_p->SFValueGet("Block Status Position", &v)) m_blk_status_pos = static_cast<uint16_t>(v);

  char line[128];
  if (m_hw_ecc != 0) {
    m_api_p->EvtLogWrite("HW ECC will be used for the header.");
  } else {
    snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
             m_ecc1_pos, m_ecc2_pos);
    m_api_p->EvtLogWrite(line);
  }
  if (m_blk_status_pos < m_spare_sz_bytes) {
    snprintf(line, sizeof line,
             "Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
             m_blk_status_pos);
    m_api_p->EvtLogWrite(line);
  }
  v = 1;
  if (m_api_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0) m_header_ecc = 0;
}

void BBMgrDatalight_v41::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                     ImagePageInfo& info) {
  BBMgrDatalight_v3::PageDataGet(block, page, mode, data, info);
  if (block < m_data_blks || page != 0 || m_header_ecc == 0) return;
  const uint32_t copy = block - m_data_blks;
  if (copy >= 2) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: bmp_copy<2 && bmp_copy>=0");
    return;
  }
  const uint32_t m = m_mainarea_sz_bytes;
  const int64_t last = int64_t{m_spare_sz_bytes} - 3;
  const uint32_t gap = static_cast<uint32_t>(abs(int{m_ecc1_pos} - int{m_ecc2_pos}));
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_bmp_page[d][copy];
    // Taken in the buffer as it stands: on a 16-bit device the target sees
    // it at the neighbouring position of its pair.
    if (m_blk_status_pos < m_spare_sz_bytes) buf[m + m_blk_status_pos] = 0x0F;
    if (m_hw_ecc != 0) continue;
    BBMgr_SwapEndian(buf, m_page_bytes, nullptr, 0);
    for (uint32_t s = 0; s < m / 512 && 3 * s + 3 <= gap; ++s) {
      const uint32_t e = DclEccGenerate(buf + 512 * s, 512);
      const unsigned char code[3] = {static_cast<unsigned char>(e >> 14), static_cast<unsigned char>(e >> 6),
                                     static_cast<unsigned char>((e << 2) | 3)};
      for (const uint32_t at : {uint32_t{m_ecc1_pos} + 3 * s, uint32_t{m_ecc2_pos} + 3 * s}) {
        if (int64_t{at} > last) continue;
        for (int i = 0; i < 3; ++i) buf[m + at + i] = code[i];
      }
    }
    BBMgr_SwapEndian(buf, m_page_bytes, nullptr, 0);
  }
}

bool BBMgrDatalight_v41::BadBlocksReadNotify() {
  return BBMgrDatalight_v3::BadBlocksReadNotify();
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() {
  plat::DebugPrintf("BBMgrDatalight_v41 Destruct()\n");
}
