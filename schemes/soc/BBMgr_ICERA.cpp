// Scheme 152 "BBM ICERA": the layout an ICERA modem's boot code expects
// (IceraLayout.h), with a 16-bit code per 528-byte chunk in the spare area
// of the header record and bitmap pages.
#include "schemes/soc/BBMgr_ICERA.h"

#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_ICERA, 152, "BBM ICERA", "BBMgr_ICERA");

namespace {

const IceraLayout::RaiseSites kSites = {"BBMgr_ICERA", 311, 361, 376, 433, 442, 468};

constexpr uint32_t kChunkBytes = 528;

}  // namespace

BBMgr_ICERA::BBMgr_ICERA(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : IceraLayout(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset, kSites) {}

uint32_t BBMgr_ICERA::mphalnand_ECCCalculate(const unsigned char* data, uint32_t len) {
  uint32_t b = 0;
  uint32_t x = 0;
  for (uint32_t i = 0; i < len; ++i) {
    x ^= data[i];
    if (__builtin_parity(data[i]) != 0) b ^= i;
  }
  auto bit = [x](int k) { return (x >> k) & 1u; };
  const uint32_t low =
      (bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7)) | (bit(1) ^ bit(3) ^ bit(4) ^ bit(7)) << 1 |
      (bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6)) << 2 | (bit(0) ^ bit(2) ^ bit(3) ^ bit(5)) << 3;
  return (low | b << 4) & 0xFFFFu;
}

void BBMgr_ICERA::Initialize() {
  plat::DebugPrintf("BBMgr_ICERA::Initialize ()\n");
  IceraLayout::Initialize();
}

void BBMgr_ICERA::EccPage(int dut, const unsigned char* src) {
  unsigned char* w = m_work_page[dut];
  memcpy(w, src, m_page_sz_bytes);
  BBMgr_SwapEndian(w, 0, nullptr, 0);
  for (uint32_t c = 0; c < m_page_sz_bytes / kChunkBytes; ++c) {
    const uint32_t at = m_mainarea_sz_bytes + 8 + 16 * c;
    if (at + 2 > m_page_sz_bytes) break;
    w[at] = 0;
    w[at + 1] = 0;
    plat::PutLE16(w + at, static_cast<uint16_t>(mphalnand_ECCCalculate(w + kChunkBytes * c, kChunkBytes)));
  }
  BBMgr_SwapEndian(w, 0, nullptr, 0);
}

int BBMgr_ICERA::BB_TableAnalyzeResult(int index, unsigned short** data) {
  if (index < 0 || static_cast<uint32_t>(index) >= m_dwNumHeaderCpy) return 0;
  const uint16_t active = ActiveDUTMaskGet();
  const auto width = static_cast<unsigned char>(m_data_width);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0 || data == nullptr || data[d] == nullptr) continue;
    unsigned char* w = m_work_page[d];
    auto* src = reinterpret_cast<unsigned char*>(data[d]);
    BBTable_Flexmemcpy(w, src, m_page_sz, width);
    BBMgr_SwapEndian(w, 0, nullptr, 0);
    bool checks = true;
    for (uint32_t c = 0; c < m_page_sz_bytes / kChunkBytes; ++c) {
      const uint32_t at = m_mainarea_sz_bytes + 8 + 16 * c;
      if (at + 2 > m_page_sz_bytes) break;
      const uint32_t stored = plat::GetLE16(w + at);
      w[at] = 0;
      w[at + 1] = 0;
      const uint32_t code = mphalnand_ECCCalculate(w + kChunkBytes * c, kChunkBytes);
      if (code != stored) {
        plat::DebugPrintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", index);
        plat::DebugPrintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", d,
                          static_cast<unsigned>(c), static_cast<int>(at), static_cast<int>(kChunkBytes * c));
        plat::DebugPrintf("ecc = 0x%X, realecc = 0x%X\n", static_cast<unsigned>(code),
                          static_cast<unsigned>(stored));
        // This copy on this DUT only: the other DUTs and copies still count.
        m_api_p->EvtLogWrite("BB_TableAnalyzeResult ECC mismatch!\n");
        CopyFailed(d, index, src);
        checks = false;
        break;
      }
      plat::PutLE16(w + at, static_cast<uint16_t>(code));
    }
    if (checks) BitmapPageMerge(d, src);
  }
  m_last_table_page = index;
  return 1;
}

BBMgr_ICERA::~BBMgr_ICERA() {
  plat::DebugPrintf("BBMgr_ICERA: dtor\n");
}
