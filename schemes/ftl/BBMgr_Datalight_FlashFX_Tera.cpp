// Scheme 263 "Datalight FlashFX Tera": the "dBBM5.00" header in the upper
// header block, with spare tags and sector codes.
#include "schemes/ftl/BBMgr_Datalight_FlashFX_Tera.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/ftl/DatalightHeaderScheme.h"

BB_REGISTER_SCHEME(BBMgr_Datalight_FlashFX_Tera, 263, "Datalight FlashFX Tera",
                   "BBMgr_Datalight_FlashFX_Tera");

namespace {

const char kFile[] = "BBMgr_Datalight_FlashFX_Tera";

}  // namespace

BBMgr_Datalight_FlashFX_Tera::BBMgr_Datalight_FlashFX_Tera(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    m_HeaderPhyBlock[d] = dev_blocks - 1;
    m_HeaderPhyBlockNext[d] = dev_blocks - 2;
  }
}

void BBMgr_Datalight_FlashFX_Tera::Initialize() {
  dlhdr::SchemeInitialize(*this, 20, kFile, [this] {
    m_ECCStoreFrom_Byte = m_mainarea_sz_bytes == 512 ? 8 : 32;
    if (!m_api_p->SFValueGet("ECC store from", &m_ECCStoreFrom_Byte)) {
      Raise(ALG_ERR_WORKSPACE, __LINE__, kFile, "<<ECC store from>> missed, check Database !!!");
      return;
    }
    plat::DebugPrintf("m_ECCStoreFrom_Byte = %x\n", static_cast<unsigned>(m_ECCStoreFrom_Byte));
  });
}

void BBMgr_Datalight_FlashFX_Tera::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  dlhdr::SchemeTranslate(*this, logical, physical);
}

uint32_t BBMgr_Datalight_FlashFX_Tera::NumBlocksProgGet() {
  return m_img_blocks;
}

uint32_t BBMgr_Datalight_FlashFX_Tera::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Datalight_FlashFX_Tera::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                               unsigned char* data[4], ImagePageInfo& info) {
  if (!dlhdr::SchemePageGet(*this, block, page, mode, data, info)) return;
  const uint32_t m = m_mainarea_sz_bytes, spareBytes = m_spare_sz_bytes;
  static const unsigned char kTag512[6] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
  static const unsigned char kTag2048[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
  if (m != 512 && m != 2048) {
    Raise(ALG_ERR_WORKSPACE, __LINE__, kFile, nullptr);
    return;
  }
  const unsigned char* tag = m == 512 ? kTag512 : kTag2048;
  const uint32_t constAt = m == 512 ? 11 : 44;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_page_buf[d];
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    unsigned char* spare = buf + m;
    auto put = [&](uint32_t at, unsigned char v) {
      if (at < spareBytes) spare[at] = v;
    };
    for (uint32_t i = 0; i < 6; ++i) put(i, tag[i]);
    put(constAt, 0xC2);
    put(constAt + 1, 0xC2);
    // Any position is taken; code bytes past the spare area are left out.
    dlhdr::SectorCodesPut(buf, m, spare, spareBytes, m_ECCStoreFrom_Byte);
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
  }
}

bool BBMgr_Datalight_FlashFX_Tera::BadBlocksReadNotify() {
  return dlhdr::SchemeNotify(*this, true);
}

void BBMgr_Datalight_FlashFX_Tera::NewImageDataNotify() {}

int BBMgr_Datalight_FlashFX_Tera::BMPBufferGenerate() {
  return dlhdr::SchemeHeadersBuild(*this);
}

BBMgr_Datalight_FlashFX_Tera::~BBMgr_Datalight_FlashFX_Tera() {
  plat::DebugPrintf("BBMgr_Datalight_FlashFX_Tera: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_header_buf[d];
    delete[] m_page_buf[d];
    m_header_buf[d] = m_page_buf[d] = nullptr;
  }
}
