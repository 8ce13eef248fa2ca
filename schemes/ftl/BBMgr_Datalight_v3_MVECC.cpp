// Scheme 142 "FlashFX Pro 3.0 with MarvelECC": FlashFX 3.0 map pages with
// the map appended from the top and a 6-byte sector code in their spare.
#include "schemes/ftl/BBMgr_Datalight_v3_MVECC.h"

#include <cstdio>

#include "ecc/PxaParity6.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgrDatalight_v3MVECC, 142, "FlashFX Pro 3.0 with MarvelECC", "BBMgr_Datalight_v3_MVECC");

namespace {

const char kFile[] = "BBMgr_Datalight_v3_MVECC";

}  // namespace

BBMgrDatalight_v3MVECC::BBMgrDatalight_v3MVECC(uint32_t dev_blocks, uint32_t img_blocks,
                                               uint32_t pages_per_blk, uint32_t blk_bad_max,
                                               uint32_t mainarea_sz, uint32_t spare_sz,
                                               FlashProgAPI* flashapi_p, unsigned char data_width,
                                               uint32_t value1, uint32_t value2, uint32_t value3,
                                               uint32_t value4, uint32_t value5, uint32_t markOffset)
    : DatalightV3Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                        data_width, value1, value2, value3, value4, value5, markOffset, kFile) {}

void BBMgrDatalight_v3MVECC::Initialize() {
  const uint32_t r = dlbmp::ReserveSize(m_dev_blocks);
  m_blk_bad_max = r;
  BadBlockMgr::Initialize();
  if (!ReservedAreaInit(r, 0)) return;
  MapBlocksEnable();
  SpecialMarkAlloc();
  UserDataSizeLog();
}

bool BBMgrDatalight_v3MVECC::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate() != 0;
}

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC() {
  plat::DebugPrintf("BBMgrDatalight_v3MVECC: dtor\n");
}

int BBMgrDatalight_v3MVECC::BMPBufferGenerate() {
  const dlbmp::Header header =
      dlbmp::StandardHeader(m_dev_blocks, m_rba_size, m_mainarea_sz_bytes, m_pages_per_blk);
  return AppendedMapPagesBuild(header, 0, false, dlbmp::MapEntries(m_mainarea_sz_bytes));
}

void BBMgrDatalight_v3MVECC::MapPageFinish(unsigned char* buf) {
  const uint32_t m = m_mainarea_sz_bytes;
  const bool wide = m_dev_word_size == 2;
  // Over the buffer as it goes to the device; a sector whose six code bytes
  // do not fit in the spare area gets none.
  for (uint32_t s = 0; s < m / 512; ++s) {
    const uint32_t at = m + 40 + 6 * s;
    if (at + 6 > m_page_bytes) break;
    unsigned char ecc[6];
    ECC_Monahans_6BYTE(buf + 512 * s, ecc, static_cast<uint8_t>(m_dev_word_size));
    for (int i = 0; i < 6; ++i) buf[at + i] = ecc[wide ? (i ^ 1) : i];
  }
}
