// Scheme 139 "Skip bad blocks MLC3". Whether a page is all 0xFF is judged
// over the whole page buffer, main and spare area.
#include "schemes/skip/BBMgr_Skip_MLC3.h"

#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_MLC3, 139, "Skip bad blocks MLC3", "BBMgr_Skip_MLC3");

namespace {

const char kFile[] = "BBMgr_Skip_MLC3";

// The host's operation code of a program run.
constexpr uint32_t kOpProgram = 3;

}  // namespace

// The base's fixed kept-erased pages do not apply (an empty run is given):
// PageDataGet has its own rule.
BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : MlcSkipScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                    data_width, value1, value2, value3, value4, value5, markOffset, kFile, 1, 0),
      m_ff_page(new unsigned char[m_pagebuf_sz_bytes]) {
  memset(m_ff_page, 0xFF, m_pagebuf_sz_bytes);
}

void BBMgr_Skip_MLC3::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (data[0] == nullptr) return;
  const CUR_OP_INFO* op = m_api_p->CurOpInfoGet();
  if (op == nullptr || op->opCode != kOpProgram) return;
  if (memcmp(data[0], m_ff_page, m_pagebuf_sz_bytes) != 0) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
  plat::DebugPrintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3() {
  delete[] m_ff_page;
  m_ff_page = nullptr;
  plat::DebugPrintf("BBMgr_Skip_MLC3: dtor\n");
}
