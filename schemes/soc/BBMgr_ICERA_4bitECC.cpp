// Scheme 240 "BBM ICERA 4bit ECC": the ICERA layout of scheme 152 with a
// 52-bit BCH (t = 4) parity per 528-byte chunk in spare bytes 8-15 of each
// chunk's spare, and the header record also naming the physical block of
// the last block of boot-code copy 3 (bytes 56-59).
#include "schemes/soc/BBMgr_ICERA_4bitECC.h"

#include <cstring>

#include "ecc/BchM13Alt.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_ICERA_4bitECC, 240, "BBM ICERA 4bit ECC", "BBMgr_ICERA_4bitECC");

namespace {

const char kFile[] = "BBMgr_ICERA_4bitECC";

const IceraLayout::RaiseSites kSites = {kFile, 316, 366, 381, 438, 447, 473};

}  // namespace

BBMgr_ICERA_4bitECC::BBMgr_ICERA_4bitECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                         uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                         uint32_t markOffset)
    : IceraLayout(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset, kSites) {}

void BBMgr_ICERA_4bitECC::Calculate4bitECC(unsigned char* page) {
  BchM13Alt::Calculate4bitECC(page, m_page_sz_bytes, m_mainarea_sz_bytes, m_dev_word_size == 2);
}

void BBMgr_ICERA_4bitECC::Initialize() {
  plat::DebugPrintf("BBMgr_ICERA_4bitECC::Initialize ()\n");
  IceraLayout::Initialize();
}

void BBMgr_ICERA_4bitECC::EccPage(int dut, const unsigned char* src) {
  memcpy(m_work_page[dut], src, m_page_sz_bytes);
  Calculate4bitECC(m_work_page[dut]);
}

void BBMgr_ICERA_4bitECC::HeaderFieldsAdd(unsigned char* record, int dut) {
  plat::PutLE32(record + 56, BootBlockPhysical(m_dwNumHeaderCpy + 4 * m_dwBootCodeBlocks - 1, dut));
}

int BBMgr_ICERA_4bitECC::BB_TableAnalyzeResult(int index, unsigned short** data) {
  if (index < 0 || static_cast<uint32_t>(index) >= m_dwNumHeaderCpy) return 0;
  const uint16_t active = ActiveDUTMaskGet();
  const auto width = static_cast<unsigned char>(m_data_width);
  auto* saved = static_cast<unsigned char*>(m_api_p->MemAlloc(m_spare_sz_bytes));
  if (saved == nullptr) ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: spare buffer");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0 || data == nullptr || data[d] == nullptr) continue;
    unsigned char* w = m_work_page[d];
    auto* src = reinterpret_cast<unsigned char*>(data[d]);
    BBTable_Flexmemcpy(w, src, m_page_sz, width);
    // The codec works on the buffer's byte order itself.
    memcpy(saved, w + m_mainarea_sz_bytes, m_spare_sz_bytes);
    Calculate4bitECC(w);
    if (memcmp(saved, w + m_mainarea_sz_bytes, m_spare_sz_bytes) != 0) {
      // This copy on this DUT only: the other DUTs and copies still count.
      m_api_p->EvtLogWrite("BB_TableAnalyzeResult ECC mismatch!\n");
      CopyFailed(d, index, src);
      continue;
    }
    BitmapPageMerge(d, src);
  }
  m_api_p->MemFree(saved);
  m_last_table_page = index;
  return 1;
}

BBMgr_ICERA_4bitECC::~BBMgr_ICERA_4bitECC() {
  plat::DebugPrintf("BBMgr_ICERA_4bitECC: dtor\n");
}
